#pragma once
// The report designer ("Конструктор отчетов"): the templates of Reports.ini, the three
// editors of the chosen one, a live preview over the selected songs and the commands
// of its buttons; and the report menu of the local files panel. Questions, messages
// and file dialogs go through UI().

#include "model/ListView.h"
#include "model/MetaData.h"
#include "operations/Reports.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// The tokens the designer's menu inserts.
inline constexpr std::string_view kReportTokens[] = {
    "<artist>", "<title>",    "<album>",      "<track>",         "<year>",           "<genre>",
    "<lyrics>", "<bitrate>",  "<durat>",      "<filename>",      "<size>",           "<num>",
    "<count>",  "<track 2d>", "<durat sec>",  "<size bt>",       "<filename +ext>",  "<filename relative>",
};

// The template names when the templates changed since the menu was last filled;
// nothing when the menu is up to date.
std::optional<std::vector<std::string>> FillReportMenu();

// Asks where to save the template's report over the view's selected songs and writes
// it there; a cancelled dialog writes nothing. False when nothing was written.
bool SaveReport(const TListView& view, const TSongs& songs, std::string_view templateName);

class TfReportDesigner {
 public:
  enum TEditor { edHeader = 0, edBody = 1, edFooter = 2 };

  // Loads the templates; none is chosen.
  TfReportDesigner(const TListView& view, const TSongs& songs);

  const std::vector<std::string>& Names() const { return names_; }
  int SelectedIndex() const { return selected_; }
  bool TemplateSelected() const { return selected_ >= 0; }
  // Loads the template's three texts; save is disabled until they change.
  void SelectTemplate(int index);

  const std::string& EditorText(TEditor editor) const { return EditorField(editor); }
  // The user changed an editor's text.
  void SetEditorText(TEditor editor, std::string text);

  // The buttons' states.
  bool CanSave() const { return saveEnabled_; }
  bool CanDelete() const { return TemplateSelected(); }
  bool CanRename() const { return TemplateSelected(); }
  bool CanSaveResult() const;

  const std::string& Preview() const { return preview_; }
  // The extension of the chosen template's reports ("txt" with none chosen).
  std::string Extension() const;
  // The preview shown rendered as HTML rather than as text.
  bool HtmlView() const { return htmlView_; }
  void SetHtmlView(bool html) { htmlView_ = html; }

  void Add();
  void Save();
  void Rename();
  void Delete();
  void Clear();
  // Asks for a file and writes the report of the editors' texts to it.
  void SaveResult();

 private:
  std::string& EditorField(TEditor editor);
  const std::string& EditorField(TEditor editor) const;
  void RebuildPreview();
  // A name typed for a new template; nothing when it is empty or cannot be used.
  std::optional<std::string> AskNewName() const;
  // Says why a name cannot be used; `current` is the template being renamed, if any.
  bool ValidNewName(std::string_view name, std::string_view current) const;
  void SelectByName(std::string_view name);
  // By value: the name may be one of names_, which the save lists anew.
  void SaveUnder(std::string name);
  void Commit();

  const TListView& view_;
  const TSongs& songs_;
  TReportTemplates store_;
  std::vector<std::string> names_;
  int selected_ = -1;
  TReportTemplate texts_;
  std::string preview_;
  bool saveEnabled_ = false;
  bool htmlView_ = false;
};

}  // namespace bd
