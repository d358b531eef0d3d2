#pragma once
// The editor of the replacement tables: the sorted list of tables, the pairs of the
// selected one as the rows of a grid, and the commands of its buttons. Questions and
// errors go through UI(); every change is written to the tables file at once.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Told after the editor added, deleted or renamed a table, so that every list of
// table names can be reloaded.
size_t AddReplaceTablesListener(std::function<void()> listener);
void RemoveReplaceTablesListener(size_t id);

// One grid row as the file stores it, quotes included.
struct TReplacePair {
  std::string Search;
  std::string Replacement;

  bool operator==(const TReplacePair&) const = default;
};

class TfReplaceText {
 public:
  // Lists the tables and selects the one at `index` of the list; -1 selects none.
  explicit TfReplaceText(int index = -1);

  const std::vector<std::string>& Names() const { return names_; }
  int SelectedIndex() const { return selected_; }
  // The table's pairs become the rows, in file order.
  void SelectTable(int index);
  // The buttons that act on a table or its pairs are enabled only then.
  bool TableSelected() const { return selected_ >= 0; }

  const std::vector<TReplacePair>& Rows() const { return rows_; }
  // Cells may be edited only while the grid holds a row.
  bool GridEditable() const { return !rows_.empty(); }
  void SetRow(size_t row, TReplacePair pair);

  void AddTable();
  void DeleteTable();
  void RenameTable();

  void AddRow();
  void DeleteRow(size_t row);
  // Writes the rows as the table, dropping those whose search text or replacement is
  // blank: a pair that deletes its search text has the replacement "" (two quotes).
  void SaveChanges();

 private:
  const std::string& SelectedName() const { return names_[static_cast<size_t>(selected_)]; }
  // Reloads the list, selecting the table of that name (none when it is gone).
  void ListTables(std::string_view selectedName);
  void LoadRows();
  bool ValidNewName(std::string_view name) const;
  // Writes the file; when the list of tables changed, the listeners are told.
  void Commit(bool tablesChanged);

  std::vector<std::string> names_;
  int selected_ = -1;
  std::vector<TReplacePair> rows_;
};

}  // namespace bd
