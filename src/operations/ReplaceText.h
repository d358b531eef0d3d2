#pragma once
// Replacement tables: named, ordered lists of search texts and their replacements,
// kept in ReplaceText.ini in the settings folder, and the choice of tables and letter
// case that the batch operations apply to the texts they produce.

#include "base/IniFile.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

inline constexpr std::string_view kReplaceTextFileName = "ReplaceText.ini";

// The tables of the process; section and key names are case-sensitive.
TIniFile& ReplaceTables();
// Loads ReplaceText.ini from the settings folder; a missing file gives no tables.
void LoadReplaceTables();
// Writes the tables back at once; false when the file could not be written.
bool SaveReplaceTables();
// Table names in the user's locale order, letter case ignored.
std::vector<std::string> ReplaceTableNames();

// Each pair of the table, in file order, replaces every occurrence (letter case must
// match) in the running text. A missing table leaves the text unchanged.
std::string ApplyReplaceTable(std::string_view text, std::string_view table);

// The tables checked in one batch operation and its case choice.
class TRegRep {
 public:
  TRegRep();

  // Reloads the table names from the tables; every check is cleared.
  void UpdateReplaceText();
  const std::vector<std::string>& Names() const { return names_; }
  bool Checked(int index) const;
  void SetChecked(int index, bool checked);
  // Checks the table of that name; false when there is none.
  bool CheckByName(std::string_view name);
  void UncheckAll();

  // 0 as is, 1 lower, 2 upper, 3 sentence, 4 every word (the modes of ChangeCase).
  int RegIndex() const { return regIndex_; }
  void SetRegIndex(int regIndex);

  // The checked tables applied one after the other, in list order.
  std::string RepText(std::string_view text) const;
  // RepText, then the case choice.
  std::string Apply(std::string_view text) const;

  // Raised after every change of checks, case choice or tables.
  std::function<void()> OnChange;

 private:
  void Changed();

  std::vector<std::string> names_;
  std::vector<bool> checked_;
  int regIndex_ = 0;
};

}  // namespace bd
