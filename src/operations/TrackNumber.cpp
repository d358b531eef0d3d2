#include "operations/TrackNumber.h"

#include <algorithm>
#include <utility>

namespace bd {
namespace {

constexpr int kMaxWidth = 3;

}  // namespace

TfTrackNumber::TfTrackNumber(std::string_view fieldText, int rowCount,
                             std::function<void(const std::string&)> setField)
    : texDef_(fieldText), countGlobal_(rowCount), setField_(std::move(setField)) {
  Rebuild();
}

void TfTrackNumber::SetWidth(int width) {
  if (width < 1 || width > kMaxWidth) return;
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
  start_ = std::clamp(start, 1, kMaxStart);
  Rebuild();
}

std::string TfTrackNumber::Mask() const {
  const std::string start = startChecked_ ? "|" + std::to_string(start_) + " " : "";
  const std::string total = total_ ? "/" + std::to_string(countGlobal_) : "";
  return "<track " + start + std::to_string(width_) + "d>" + total;
}

void TfTrackNumber::Close(bool done) {
  if (!done) setField_(texDef_);
}

void TfTrackNumber::Rebuild() { setField_(Mask()); }

}  // namespace bd
