#pragma once
// Reports: texts built from the selected songs of a list by a named template of three
// masks (a header, a body for each song, a footer), kept in Reports.ini in the settings
// folder, and the files they are written to.

#include "base/IniFile.h"
#include "base/Result.h"
#include "model/ListView.h"
#include "model/MetaData.h"

#include <string>
#include <string_view>
#include <vector>

namespace bd {

inline constexpr std::string_view kReportsFileName = "Reports.ini";

struct TReportTemplate {
  std::string Header;
  std::string Body;
  std::string Footer;

  bool operator==(const TReportTemplate&) const = default;
};

// A template text as one INI value and back. A line break is stored as the four
// characters "\r\n" and a backslash as "\\", so that every text reads back as it was
// written; a blank at either end, which the file would trim, is stored as "\xHH".
// Texts in memory break lines with "\n"; CR LF and a lone CR are stored as breaks too.
std::string EncodeTemplateText(std::string_view text);
std::string DecodeTemplateText(std::string_view stored);

// The templates of Reports.ini; names are compared without regard to letter case.
class TReportTemplates {
 public:
  // Reads Reports.ini of the settings folder; a missing file gives no templates.
  void Load();
  // False when the file could not be written.
  bool Save() const;

  // In the user's locale order, letter case ignored.
  std::vector<std::string> Names() const;
  bool Exists(std::string_view name) const;
  TReportTemplate Read(std::string_view name) const;
  void Write(std::string_view name, const TReportTemplate& reportTemplate);
  void Erase(std::string_view name);

 private:
  TIniFile file_;
};

// Set initially and by every change of the templates, so that lists of template
// names know to reload; taking it clears it.
void MarkReportTemplatesChanged();
bool TakeReportTemplatesChanged();

// The file extension of a template's reports: the text in the parentheses that end its
// name, lower-cased ("Альбом (html)" gives "html"); "txt" for any other name.
std::string ReportExtension(std::string_view templateName);
// Markup reports (HTML, XML) have their song values escaped and are always UTF-8.
bool IsMarkupExtension(std::string_view extension);

// The song the header and footer describe: the artist, album, year and genre the
// selected songs share (empty where two differ), their total duration and size.
TSong AggregateSong(const TListView& view, const TSongs& songs);

// The report over the view's selected songs, in list order: the body for each song,
// between the header and the footer expanded for the aggregate song, in which
// "<count>" (any letter case) is the number of those songs. For a markup extension
// the values of tokens are escaped.
std::string BuildReport(const TReportTemplate& reportTemplate, const TListView& view, const TSongs& songs,
                        std::string_view extension = "txt");

// The bytes of a report file: plain text in the 8-bit code page when it holds every
// character, else (and for markup, which declares UTF-8) UTF-8 with a byte-order mark.
std::string ReportFileBytes(std::string_view report, std::string_view extension);
// Writes the file through a replacement, so a failed write keeps an old file whole.
TWriteResult WriteReportFile(const std::string& path, std::string_view report, std::string_view extension);

// Makes a folder the process's current folder for its lifetime, so that the token
// "<filename relative>" gives paths relative to the report; the old one comes back after.
class TCurrentFolderScope {
 public:
  explicit TCurrentFolderScope(const std::string& folder);
  ~TCurrentFolderScope();
  TCurrentFolderScope(const TCurrentFolderScope&) = delete;
  TCurrentFolderScope& operator=(const TCurrentFolderScope&) = delete;

 private:
  std::string previous_;
};

}  // namespace bd
