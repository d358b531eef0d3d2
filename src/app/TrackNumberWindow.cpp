/*
 * Each setter stores one choice and calls Rebuild, which pushes the newly composed mask into the
 * Number field through setField_, so the field always shows the mask of the current choices. Close
 * puts the text kept at opening back unless the window was finished with "Готово".
 */
#include "app/TrackNumberWindow.h"

#include "operations/TagNameGen.h"
#include "operations/TrackNumber.h"

#include <algorithm>
#include <utility>

namespace bd {

TfTrackNumber::TfTrackNumber(std::string_view fieldText, int rowCount,
                             std::function<void(const std::string&)> setField)
    : texDef_(fieldText), countGlobal_(rowCount), setField_(std::move(setField)) {
  Rebuild();
}

void TfTrackNumber::SetWidth(int width) {
  // A width outside 1 to kMaxTrackWidth is ignored, and the field keeps its mask.
  if (width < 1 || width > kMaxTrackWidth) return;
  width_ = width;
  Rebuild();
}

void TfTrackNumber::SetTotal(bool total) {
  total_ = total;
  Rebuild();
}

void TfTrackNumber::SetStartChecked(bool checked) {
  startChecked_ = checked;
  Rebuild();
}

void TfTrackNumber::SetStart(int start) {
  // An out-of-range start is clamped rather than ignored: 0 becomes 1.
  start_ = std::clamp(start, 1, kMaxNumberingStart);
  Rebuild();
}

std::string TfTrackNumber::Mask() const {
  return TrackNumberMask(width_, startChecked_ ? std::optional(start_) : std::nullopt,
                         total_ ? std::optional(countGlobal_) : std::nullopt);
}

void TfTrackNumber::Close(bool done) {
  if (!done) setField_(texDef_);
}

void TfTrackNumber::Rebuild() { setField_(Mask()); }

}  // namespace bd
