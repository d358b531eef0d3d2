/*
 * Runs the report designer's commands over a TReportTemplates store. Each add, save, rename or
 * delete changes the store, then writes the templates file and marks the templates changed through
 * Commit, relists names_ and reselects by name. Every change of the editors' texts or of the
 * chosen template rebuilds preview_ with BuildReport over the view's songs. SaveReportFile is
 * shared by the designer's SaveResult and the panel's SaveReport: it asks for a path, then builds
 * and writes the report with that path's folder current. FillReportMenu reloads the names only
 * after Commit has marked the templates changed.
 */
#include "app/ReportDesignerWindow.h"

#include "base/Text.h"
#include "base/UserInterface.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>

namespace bd {
namespace {

// Shown by both name dialogs, the one for a new template and the one for a rename.
constexpr std::string_view kNamePrompt = "Имя";
constexpr std::string_view kDuplicateName = "Шаблон с таким именем уже существует";
constexpr std::string_view kErrorCaption = "Ошибка";

// Asks for the report's file (a name of the template's type), then builds the report
// with that file's folder current, so relative file names are relative to the report.
bool SaveReportFile(std::string_view extension, const std::function<std::string()>& build) {
  // The extension gives both the dialog's mask, "*.html" for "html", and its default extension.
  const std::string ext(extension);
  const auto path = UI().SaveFile("Сохранить отчет", "*." + ext, "", ext);
  // A cancelled dialog returns false without building anything, the same answer as a failed write.
  if (!path) return false;
  // Declared outside the block below so the result outlives the folder scope and can be reported
  // after it.
  TWriteResult written = TWriteResult::Success();
  {
    // Only the build and the write run while this scope is alive; the error message below comes
    // after it has ended.
    const TCurrentFolderScope folder(std::filesystem::path(*path).parent_path().string());
    written = WriteReportFile(*path, build(), extension);
  }
  if (!written)
    UI().ShowMessage("Не удалось сохранить \"" + *path + "\": " + written.Reason(), kErrorCaption,
                     TMessageKind::Error);
  return written.Ok();
}

}  // namespace

std::optional<std::vector<std::string>> FillReportMenu() {
  // Nothing is loaded unless the templates are reported changed since the menu was last filled.
  if (!TakeReportTemplatesChanged()) return std::nullopt;
  TReportTemplates store;
  store.Load();
  return store.Names();
}

bool SaveReport(const TListView& view, const TSongs& songs, std::string_view templateName) {
  TReportTemplates store;
  store.Load();
  // A name the store no longer has, e.g. one deleted since the menu was filled, gives false
  // without any dialog.
  if (!store.Exists(templateName)) return false;
  const TReportTemplate reportTemplate = store.Read(templateName);
  // The extension follows from the template's name and is passed to BuildReport as well as to the
  // file dialog.
  const std::string extension = ReportExtension(templateName);
  // The lambda captures locals by reference; SaveReportFile calls it only while they are alive and
  // only after a path was chosen.
  return SaveReportFile(extension, [&] { return BuildReport(reportTemplate, view, songs, extension); });
}

// --- TfReportDesigner ---

TfReportDesigner::TfReportDesigner(const TListView& view, const TSongs& songs) : view_(view), songs_(songs) {
  store_.Load();
  names_ = store_.Names();
  // Nothing is chosen yet, so the first preview is of empty texts with the default extension.
  RebuildPreview();
}

void TfReportDesigner::SelectTemplate(int index) {
  // An index outside the list, -1 included, keeps the current choice and the editors' texts.
  if (index < 0 || static_cast<size_t>(index) >= names_.size()) return;
  selected_ = index;
  texts_ = store_.Read(names_[static_cast<size_t>(index)]);
  // The freshly read texts equal the stored ones, so there is nothing to save; the preview goes
  // back to text view.
  saveEnabled_ = false;
  htmlView_ = false;
  RebuildPreview();
}

void TfReportDesigner::SetEditorText(TEditor editor, std::string text) {
  EditorField(editor) = std::move(text);
  // Any edit enables save, even one that puts back the stored text.
  saveEnabled_ = true;
  htmlView_ = false;
  RebuildPreview();
}

// A preview of whitespace alone gives nothing to save.
bool TfReportDesigner::CanSaveResult() const { return !text::Trim(preview_).empty(); }

std::string TfReportDesigner::Extension() const {
  // With nothing chosen, the empty name gives the default extension.
  return TemplateSelected() ? ReportExtension(names_[static_cast<size_t>(selected_)]) : ReportExtension("");
}

void TfReportDesigner::Add() {
  const auto name = AskNewName();
  if (!name) return;
  // An empty template is written first, so the new name is in the store before the list is read
  // again.
  store_.Write(*name, {});
  Commit();
  names_ = store_.Names();
  SelectByName(*name);
  // The editors keep what the user typed, which is not the new template's yet.
  saveEnabled_ = texts_ != TReportTemplate{};
}

void TfReportDesigner::Save() {
  // With a template chosen its texts are overwritten; with none, the editors' texts become a new
  // template under a name asked for.
  if (TemplateSelected()) {
    SaveUnder(names_[static_cast<size_t>(selected_)]);
  } else if (const auto name = AskNewName()) {
    SaveUnder(*name);
  }
}

void TfReportDesigner::Rename() {
  if (!TemplateSelected()) return;
  const std::string current = names_[static_cast<size_t>(selected_)];
  const auto answer = UI().InputBox("Переименовать шаблон", kNamePrompt, current);
  // A cancelled dialog gives an empty name and so ends the rename below.
  const std::string name(text::Trim(answer.value_or("")));
  // An unchanged name does nothing; a change of letter case alone passes ValidNewName because the
  // existing template is the one being renamed.
  if (name.empty() || name == current || !ValidNewName(name, current)) return;
  // The old entry is erased and the editors' texts, which may hold unsaved edits, are written
  // under the new name.
  store_.Erase(current);
  SaveUnder(name);
}

void TfReportDesigner::Delete() {
  if (!TemplateSelected() || !UI().Ask("Вы действительно хотите удалить этот шаблон", "Подтверждение")) return;
  store_.Erase(names_[static_cast<size_t>(selected_)]);
  Commit();
  names_ = store_.Names();
  // Nothing is chosen afterwards, so the editors are emptied and the preview shows empty texts.
  selected_ = -1;
  saveEnabled_ = false;
  texts_ = {};
  RebuildPreview();
}

void TfReportDesigner::Clear() {
  texts_ = {};
  // The preview is emptied rather than rebuilt, so CanSaveResult is false until an editor changes.
  preview_.clear();
  // With a template chosen, save stays enabled so the emptied texts can be written over it.
  saveEnabled_ = TemplateSelected();
}

void TfReportDesigner::SaveResult() {
  if (!CanSaveResult()) return;
  const std::string extension = Extension();
  // The report is built again from the editors' texts here; preview_ is not reused.
  SaveReportFile(extension, [&] { return BuildReport(texts_, view_, songs_, extension); });
}

std::string& TfReportDesigner::EditorField(TEditor editor) {
  // Reuses the const overload's switch; the reference it returns points into texts_ of this
  // non-const object.
  return const_cast<std::string&>(std::as_const(*this).EditorField(editor));
}

const std::string& TfReportDesigner::EditorField(TEditor editor) const {
  switch (editor) {
    case edHeader: return texts_.Header;
    case edFooter: return texts_.Footer;
    // Every value other than header and footer, edBody included, gives the body.
    default: return texts_.Body;
  }
}

void TfReportDesigner::RebuildPreview() { preview_ = BuildReport(texts_, view_, songs_, Extension()); }

std::optional<std::string> TfReportDesigner::AskNewName() const {
  const auto answer = UI().InputBox("Новый шаблон", kNamePrompt, "");
  const std::string name(text::Trim(answer.value_or("")));
  // A cancelled or blank answer returns nothing without a message; a rejected name has already
  // been explained by ValidNewName.
  if (name.empty() || !ValidNewName(name, "")) return std::nullopt;
  return name;
}

bool TfReportDesigner::ValidNewName(std::string_view name, std::string_view current) const {
  // "[a=b]" would read back as a key, and the template would be gone.
  if (name.find('=') != std::string_view::npos) {
    UI().ShowMessage("Имя шаблона не может содержать \"=\"", kErrorCaption, TMessageKind::Error);
    return false;
  }
  // A change of letter case alone renames a template to itself.
  if (store_.Exists(name) && !text::EqualsNoCase(name, current)) {
    UI().ShowMessage(kDuplicateName, kErrorCaption, TMessageKind::Error);
    return false;
  }
  return true;
}

void TfReportDesigner::SelectByName(std::string_view name) {
  // Names are compared without letter case and the first match wins; a name not listed leaves
  // nothing chosen.
  const auto found = std::find_if(names_.begin(), names_.end(),
                                  [&](const std::string& listed) { return text::EqualsNoCase(listed, name); });
  selected_ = found == names_.end() ? -1 : static_cast<int>(found - names_.begin());
}

void TfReportDesigner::SaveUnder(std::string name) {
  store_.Write(name, texts_);
  Commit();
  names_ = store_.Names();
  SelectByName(name);
  // The store now holds the editors' texts, so there is nothing left to save.
  saveEnabled_ = false;
  RebuildPreview();  // the extension, and so the escaping, may have changed with the name
}

void TfReportDesigner::Commit() {
  // A failed write is reported, but the templates are marked changed either way, so the report
  // menu reloads them.
  if (!store_.Save())
    UI().ShowMessage("Не удалось сохранить " + std::string(kReportsFileName), kErrorCaption, TMessageKind::Error);
  MarkReportTemplatesChanged();
}

}  // namespace bd
