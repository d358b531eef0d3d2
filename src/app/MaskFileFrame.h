#pragma once
// One mask entry: the mask typed or chosen among the saved masks, the buttons that
// save, delete and clear it, and the token buttons that put a token at the caret.

#include "operations/MaskFile.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// A selection in one line of text, in characters; an empty one is the caret.
struct TTextSelection {
  size_t Start = 0;
  size_t Length = 0;
};

class TfrMaskFile {
 public:
  // Loads the saved masks.
  explicit TfrMaskFile(std::string label = "Маска файла");

  const std::string& Label() const { return label_; }
  const std::string& Text() const { return text_; }
  // Typed, chosen from the list or given by the program.
  void SetText(std::string text);

  // The saved masks, sorted. Read again whenever the list is opened: a mask saved in
  // another entry appears in this one.
  const std::vector<std::string>& Masks() const { return masks_.Masks(); }
  void ReloadMasks() { masks_.ReloadMasks(); }

  // "Сохранить", "Удалить" and "Очистить" are enabled only while the text is not blank.
  bool ButtonsEnabled() const { return TMaskFile::CanEdit(text_); }
  void Save();
  // Takes the text off the list; its selected part goes with it.
  void Delete(TTextSelection selection);
  void Clear();

  // The captions of the token buttons.
  static const std::vector<std::string>& TokenButtons();
  // Puts the token in place of the selection; returns the caret after it.
  size_t InsertToken(std::string_view token, TTextSelection selection);

  // Raised after every change of the text.
  std::function<void()> OnChange;

 private:
  std::string label_;
  std::string text_;
  TMaskFile masks_;
};

}  // namespace bd
