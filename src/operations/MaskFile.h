#pragma once
// The saved masks that every mask entry offers, kept in the settings as one comma
// text so that a mask saved in one entry appears in all.

#include <string>
#include <string_view>
#include <vector>

namespace bd {

// The masks separated by commas; a mask holding a blank, a comma or a double quote is
// written in double quotes with its double quotes doubled.
std::string MasksToCommaText(const std::vector<std::string>& masks);
// The masks of such a text.
std::vector<std::string> CommaTextToMasks(std::string_view text);

class TMaskFile {
 public:
  // Loads the list.
  TMaskFile();

  // Reads the list again, as when it is opened: another entry may have changed it.
  void ReloadMasks();
  // Sorted in the user's locale order.
  const std::vector<std::string>& Masks() const { return masks_; }
  // "Сохранить", "Удалить" and "Очистить" act only on a text that is not blank.
  static bool CanEdit(std::string_view mask);

  // "Сохранить": adds a mask that is not listed and writes the list back.
  void Save(std::string_view mask);
  // "Удалить": removes a listed mask and writes the list back.
  void Delete(std::string_view mask);

 private:
  void StoreMasks() const;

  std::vector<std::string> masks_;
};

}  // namespace bd
