#pragma once
// The track-numbering window "Номер трека": its buttons compose the track mask that
// the tag editor's Number field then evaluates for every selected song.

#include <functional>
#include <string>
#include <string_view>

namespace bd {

class TfTrackNumber {
 public:
  // Opening: keeps the Number field's text and the number of selected rows, and puts
  // the mask of width 1 into the field. The caller ticks the field's check box, so
  // that the field will be written.
  TfTrackNumber(std::string_view fieldText, int rowCount, std::function<void(const std::string&)> setField);

  // The format buttons "x", "0x", "00x": 1 to 3 digits.
  void SetWidth(int width);
  // "Формат номера трека xx/xx": the number of rows after a "/".
  void SetTotal(bool total);
  // "Начать с:" numbers the rows from `start` (1 to kMaxNumberingStart) in list order.
  void SetStartChecked(bool checked);
  void SetStart(int start);

  std::string Mask() const;
  // The field's text when the window was opened.
  const std::string& TexDef() const { return texDef_; }
  // "Готово" keeps the mask; closing any other way puts the old text back.
  void Close(bool done);

 private:
  void Rebuild();

  std::string texDef_;
  int countGlobal_;
  std::function<void(const std::string&)> setField_;
  int width_ = 1;
  bool total_ = false;
  bool startChecked_ = false;
  int start_ = 1;
};

}  // namespace bd
