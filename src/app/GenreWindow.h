#pragma once
// The user-genres window "Свои жанры": a memo with one user genre a line and the
// check box "Добавлять жанр при сохранение тега".

#include <string>
#include <utility>
#include <vector>

namespace bd {

class TfGenreCtr {
 public:
  // The memo holds the user's genres; the check box shows GenreSave.
  TfGenreCtr();

  const std::vector<std::string>& MemoLines() const { return memoLines_; }
  void SetMemoLines(std::vector<std::string> lines) { memoLines_ = std::move(lines); }
  bool GenreSaveChecked() const { return genreSaveChecked_; }
  void SetGenreSaveChecked(bool checked) { genreSaveChecked_ = checked; }

  // However the window is closed: the memo's lines, without blank ones and duplicates,
  // become the user's genres, and the check box is stored.
  void Close() const;

 private:
  std::vector<std::string> memoLines_;
  bool genreSaveChecked_;
};

}  // namespace bd
