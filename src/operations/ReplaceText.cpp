/*
 * Keeps one process-wide set of replacement tables in an INI object, loads it from and saves it to
 * the settings folder, and applies the tables to texts. TRegRep holds a copy of the table names
 * with one check flag per name and a case mode. RepText runs the checked tables in name order,
 * each through ApplyReplaceTable, and Apply changes the case afterwards. Every change of checks,
 * mode or names goes through Changed, which calls OnChange when it is set. names_ and checked_
 * must keep the same length, so after the tables change the names are reloaded with
 * UpdateReplaceText.
 */
#include "operations/ReplaceText.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "operations/TagNameGen.h"

#include <filesystem>

namespace bd {
namespace {

// The highest mode SetRegIndex accepts; any larger value, like a negative one, leaves the mode as
// it was.
constexpr int kLastCaseMode = 4;

std::string ReplaceTablesPath() {
  return (std::filesystem::path(SettingsFolder()) / kReplaceTextFileName).string();
}

// The file trims what it reads, so a text that must keep blanks at its ends, or be
// empty, is written in double quotes; inner quotes are doubled then.
std::string Unquoted(std::string_view stored) {
  // A value shorter than two characters, or not wrapped in quotes at both ends, is taken as it
  // stands. For example `""` gives the empty text and `"a""b"` gives a"b.
  if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"') return std::string(stored);
  std::string inner(stored.substr(1, stored.size() - 2));
  text::ReplaceAll(inner, "\"\"", "\"");
  return inner;
}

}  // namespace

TIniFile& ReplaceTables() {
  static TIniFile tables(TNameCase::Sensitive);
  return tables;
}

void LoadReplaceTables() {
  // With no settings folder, or a file that cannot be loaded, the tables are loaded from an empty
  // text, so tables from an earlier load do not linger.
  if (SettingsFolder().empty() || !ReplaceTables().LoadFromFile(ReplaceTablesPath())) ReplaceTables().LoadFromText("");
}

bool SaveReplaceTables() { return !SettingsFolder().empty() && ReplaceTables().SaveToFile(ReplaceTablesPath()); }

std::vector<std::string> ReplaceTableNames() {
  std::vector<std::string> names = ReplaceTables().ReadSections();
  text::SortLocale(names);
  return names;
}

std::string ApplyReplaceTable(std::string_view text, std::string_view table) {
  const TIniFile& tables = ReplaceTables();
  std::string result(text);
  // Each pair works on the result of the pairs before it, so an earlier replacement's output can
  // be matched again by a later search text. A missing table yields no keys.
  for (const std::string& key : tables.ReadSection(table))
    text::ReplaceAll(result, Unquoted(key), Unquoted(tables.ReadString(table, key, "")));
  return result;
}

// --- TRegRep ---

TRegRep::TRegRep() : names_(ReplaceTableNames()), checked_(names_.size(), false) {}

void TRegRep::UpdateReplaceText() {
  names_ = ReplaceTableNames();
  checked_.assign(names_.size(), false);
  Changed();
}

bool TRegRep::Checked(int index) const {
  // An index out of range reads as unchecked rather than failing.
  return index >= 0 && static_cast<size_t>(index) < checked_.size() && checked_[static_cast<size_t>(index)];
}

void TRegRep::SetChecked(int index, bool checked) {
  // Out-of-range indexes and unchanged states return before Changed, so OnChange fires only on a
  // real change.
  if (index < 0 || static_cast<size_t>(index) >= checked_.size() || Checked(index) == checked) return;
  checked_[static_cast<size_t>(index)] = checked;
  Changed();
}

bool TRegRep::CheckByName(std::string_view name) {
  for (size_t i = 0; i < names_.size(); ++i) {
    // An exact, case-sensitive comparison; only the first table of that name is checked.
    if (names_[i] == name) {
      SetChecked(static_cast<int>(i), true);
      return true;
    }
  }
  return false;
}

void TRegRep::UncheckAll() {
  checked_.assign(names_.size(), false);
  Changed();
}

void TRegRep::SetRegIndex(int regIndex) {
  if (regIndex < 0 || regIndex > kLastCaseMode || regIndex == regIndex_) return;
  regIndex_ = regIndex;
  Changed();
}

std::string TRegRep::RepText(std::string_view text) const {
  std::string result(text);
  for (size_t i = 0; i < names_.size(); ++i) {
    // Relies on checked_ being as long as names_, which the constructor, UpdateReplaceText and
    // UncheckAll all keep.
    if (checked_[i]) result = ApplyReplaceTable(result, names_[i]);
  }
  return result;
}

std::string TRegRep::Apply(std::string_view text) const { return ChangeCase(RepText(text), regIndex_); }

void TRegRep::Changed() {
  if (OnChange) OnChange();
}

}  // namespace bd
