// bdtag report: the report of a template of Reports.ini over songs, to standard output
// or into a file, as the window's report menu writes it.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/SongRows.h"
#include "operations/Reports.h"

#include <cstdio>
#include <filesystem>
#include <optional>

namespace bd::cli {
namespace {

struct TReportOptions {
  std::optional<std::string> Template;
  std::optional<std::string> Output;
  std::vector<std::string> Paths;
};

TOptionKind ReportOptionKind(std::string_view name) {
  const bool known = name == "--template" || name == "-o" || name == "--output";
  return known ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ParseReportOptions(const std::vector<std::string>& args, TReportOptions& options) {
  const TOptionRules rules{ReportOptionKind, [&options](const std::string& name, const std::string& value) {
                             (name == "--template" ? options.Template : options.Output) = value;
                             return std::string();
                           }};
  if (std::string error = ScanArguments(args, rules, options.Paths); !error.empty()) return error;
  if (!options.Template) return "не указан шаблон отчета (--template)";
  if (options.Paths.empty()) return "не указан ни один файл или папка";
  return "";
}

std::string JoinedNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ", ") + name;
  return joined.empty() ? "нет ни одного" : joined;
}

// The file's folder is current while the report is built, so that relative file
// names are relative to the report, as the window writes them.
bool WriteToFile(const std::string& output, const TReportTemplate& reportTemplate, const std::string& extension,
                 TSongRows& rows) {
  const std::string path = std::filesystem::absolute(output).string();
  TWriteResult written = TWriteResult::Success();
  {
    const TCurrentFolderScope folder(std::filesystem::path(path).parent_path().string());
    written = WriteReportFile(path, BuildReport(reportTemplate, rows.View(), rows.Songs(), extension), extension);
  }
  if (!written) std::fprintf(stderr, "bdtag: не удалось сохранить %s: %s\n", path.c_str(), written.Reason().c_str());
  return written.Ok();
}

}  // namespace

int ReportCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TReportOptions options;
  if (const std::string error = ParseReportOptions(args, options); !error.empty()) return UsageError(error);
  TReportTemplates store;
  store.Load();
  if (!store.Exists(*options.Template))
    return UsageError("нет шаблона отчета \"" + *options.Template + "\" в Reports.ini (шаблоны: " +
                      JoinedNames(store.Names()) + ")");
  const TReportTemplate reportTemplate = store.Read(*options.Template);
  // The extension the window would give the file, whatever name it is written under.
  const std::string extension = ReportExtension(*options.Template);

  TSongRows rows;
  for (const std::string& path : options.Paths) rows.AddFileOrFolder(path);
  rows.ReportFailures(ui);
  bool written = true;
  if (options.Output) {
    written = WriteToFile(*options.Output, reportTemplate, extension, rows);
  } else {
    const std::string report = BuildReport(reportTemplate, rows.View(), rows.Songs(), extension);
    std::fwrite(report.data(), 1, report.size(), stdout);
  }
  return written && rows.AllRead() ? kExitOk : kExitFailed;
}

}  // namespace bd::cli
