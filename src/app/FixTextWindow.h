#pragma once
// "Исправить кодировку" of the tag editor's first page: the fields of the selected songs
// whose text was stored in the wrong 8-bit encoding, each with its repair, ticked; the
// ticked ones become the editor's edits, previewed in the rows and written by its save.

#include "app/TagEditorFrame.h"
#include "operations/FixText.h"

#include <string>
#include <vector>

namespace bd {

class TfFixText {
 public:
  struct TRow {
    TTextFix Fix;
    const TSong* Song = nullptr;
    bool Checked = true;
  };

  // The repairs proposed for the editor's selected songs; the songs of one folder (or
  // of one CUE sheet) are one album.
  explicit TfFixText(const TfrTagEditor& editor);

  // "Файл", "Поле", "Было", "Стало", "Кодировка", "Уверенность".
  static const std::vector<std::string>& Columns();
  const std::vector<TRow>& Rows() const { return rows_; }
  std::vector<std::string> Cells(int row) const;
  void SetChecked(int row, bool checked);
  int CheckedCount() const;
  // Shown instead of the list when nothing needs repair.
  static constexpr const char* kNothingToRepair = "Текст полей выбранных песен не нуждается в исправлении";

  // "Исправить": the ticked repairs become the editor's edits.
  void Apply(TfrTagEditor& editor) const;

 private:
  std::vector<TRow> rows_;
};

}  // namespace bd
