/*
 * Edits the replacement tables kept in one ini-style store, where each section is a table and each
 * key is a search text whose value is its replacement. The dialog holds the table names and the
 * selected table's rows in memory. Table operations write the store directly, while row edits stay
 * in rows_ until SaveChanges rewrites the whole section. Every change ends in Commit, which saves
 * the store and, when tables were added, removed or renamed, tells the registered listeners.
 */
#include "app/ReplaceTextWindow.h"

#include "base/UserInterface.h"
#include "base/Text.h"
#include "operations/ReplaceText.h"

#include <algorithm>
#include <utility>

namespace bd {
namespace {

constexpr std::string_view kConfirmCaption = "Подтверждение";
constexpr std::string_view kErrorCaption = "Ошибка";
constexpr std::string_view kNamePrompt = "Имя";

struct TListener {
  size_t Id;
  std::function<void()> Notify;
};

struct TListeners {
  // Ids start at 1 and only grow, so a removed id is never handed out again.
  size_t nextId = 1;
  std::vector<TListener> items;
};

TListeners& Listeners() {
  static TListeners listeners;
  return listeners;
}

void NotifyReplaceTablesChanged() {
  // A listener may remove itself while being told.
  const std::vector<TListener> items = Listeners().items;
  for (const TListener& listener : items) listener.Notify();
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

bool ConfirmDeletion(std::string_view what) {
  return UI().Ask("Вы действительно хотите удалить " + Quoted(what), kConfirmCaption);
}

bool IsBlank(std::string_view s) { return text::Trim(s).empty(); }

// A line starting with ";" reads back as a comment, so such a search text is kept
// in quotes, which applying the table removes again.
std::string StorableSearch(std::string_view search) {
  std::string stored(text::Trim(search));
  // Only a search text starting with ";" is quoted, with its quotes doubled: `;a"b` is stored as
  // `";a""b"`.
  if (!stored.starts_with(';')) return stored;
  text::ReplaceAll(stored, "\"", "\"\"");
  return Quoted(stored);
}

void WritePair(std::string_view table, const TReplacePair& pair) {
  ReplaceTables().WriteString(table, StorableSearch(pair.Search), pair.Replacement);
}

}  // namespace

size_t AddReplaceTablesListener(std::function<void()> listener) {
  TListeners& listeners = Listeners();
  listeners.items.push_back({listeners.nextId, std::move(listener)});
  // The id just stored is returned and the counter moves on for the next listener.
  return listeners.nextId++;
}

void RemoveReplaceTablesListener(size_t id) {
  // An unknown id removes nothing.
  std::erase_if(Listeners().items, [id](const TListener& listener) { return listener.Id == id; });
}

TfReplaceText::TfReplaceText(int index) : names_(ReplaceTableNames()) { SelectTable(index); }

void TfReplaceText::SelectTable(int index) {
  // An index outside the list clears the selection: with three names, index 3 gives -1 and no
  // rows.
  selected_ = index >= 0 && static_cast<size_t>(index) < names_.size() ? index : -1;
  LoadRows();
}

void TfReplaceText::SetRow(size_t row, TReplacePair pair) {
  // A row index past the end is ignored.
  if (row < rows_.size()) rows_[row] = std::move(pair);
}

void TfReplaceText::AddTable() {
  const auto answer = UI().InputBox("Новый", kNamePrompt, "");
  const std::string name(text::Trim(answer.value_or("")));
  // A cancelled or blank answer leaves the tables unchanged.
  if (name.empty() || !ValidNewName(name)) return;
  ReplaceTables().AddSection(name);
  // The current table stays selected after the list is read again.
  const std::string selected = TableSelected() ? SelectedName() : "";
  ListTables(selected);
  Commit(true);
}

void TfReplaceText::DeleteTable() {
  if (!TableSelected() || !ConfirmDeletion(SelectedName())) return;
  ReplaceTables().EraseSection(SelectedName());
  ListTables("");
  Commit(true);
}

void TfReplaceText::RenameTable() {
  if (!TableSelected()) return;
  const auto answer = UI().InputBox("Переименовать", kNamePrompt, SelectedName());
  const std::string name(text::Trim(answer.value_or("")));
  if (name.empty() || name == SelectedName() || !ValidNewName(name)) return;
  // A rename is done as erase, add and rewrite from the rows in memory, so unsaved edits land in
  // the renamed table.
  ReplaceTables().EraseSection(SelectedName());
  ReplaceTables().AddSection(name);
  // The rows as they stand, edits included; a row without a search text has no line.
  for (const TReplacePair& pair : rows_) {
    if (!IsBlank(pair.Search)) WritePair(name, pair);
  }
  ListTables(name);
  Commit(true);
}

void TfReplaceText::AddRow() {
  // The new empty row exists only in memory until SaveChanges.
  if (TableSelected()) rows_.emplace_back();
}

void TfReplaceText::DeleteRow(size_t row) {
  if (!TableSelected() || row >= rows_.size() || !ConfirmDeletion(rows_[row].Search)) return;
  // The key is matched by its trimmed search text; reloading the rows afterwards drops unsaved
  // edits of the other rows.
  ReplaceTables().DeleteKey(SelectedName(), text::Trim(rows_[row].Search));
  LoadRows();
  Commit(false);
}

void TfReplaceText::SaveChanges() {
  if (!TableSelected()) return;
  const std::string& table = SelectedName();
  ReplaceTables().EraseSection(table);
  ReplaceTables().AddSection(table);  // the table stays listed even when every row is dropped
  for (const TReplacePair& pair : rows_) {
    // Saving keeps only rows where both sides are non-blank, whereas a rename also keeps rows with
    // an empty replacement.
    if (!IsBlank(pair.Search) && !IsBlank(pair.Replacement)) WritePair(table, pair);
  }
  LoadRows();
  Commit(false);
}

void TfReplaceText::ListTables(std::string_view selectedName) {
  names_ = ReplaceTableNames();
  const auto found = std::find(names_.begin(), names_.end(), selectedName);
  // A name no longer listed leaves no table selected.
  SelectTable(found == names_.end() ? -1 : static_cast<int>(found - names_.begin()));
}

void TfReplaceText::LoadRows() {
  rows_.clear();
  if (!TableSelected()) return;
  const TIniFile& tables = ReplaceTables();
  // Rows follow the order of the keys in the section.
  for (const std::string& key : tables.ReadSection(SelectedName()))
    rows_.push_back({key, tables.ReadString(SelectedName(), key, "")});
}

bool TfReplaceText::ValidNewName(std::string_view name) const {
  // "[a=b]" would read back as a pair of the table above it.
  if (name.find('=') != std::string_view::npos) {
    UI().ShowMessage("Имя замены " + Quoted(name) + " не может содержать \"=\"", kErrorCaption, TMessageKind::Error);
    return false;
  }
  // A name that is already taken is refused, so two tables never share a section.
  if (ReplaceTables().SectionExists(name)) {
    UI().ShowMessage("Имя замены " + Quoted(name) + " уже существует", kErrorCaption, TMessageKind::Error);
    return false;
  }
  return true;
}

void TfReplaceText::Commit(bool tablesChanged) {
  // A failed save is reported, but listeners are still told of the change.
  if (!SaveReplaceTables())
    UI().ShowMessage("Не удалось сохранить " + std::string(kReplaceTextFileName), kErrorCaption, TMessageKind::Error);
  if (tablesChanged) NotifyReplaceTablesChanged();
}

}  // namespace bd
