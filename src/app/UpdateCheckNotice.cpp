#include "app/UpdateCheckNotice.h"

#include "base/Progress.h"

namespace bd {

TUpdateCheckNotice::TUpdateCheckNotice() : announced_(UpdateNoticeAtStart()) {}

std::string TUpdateCheckNotice::MenuCaption() const {
  return announced_ ? "Доступна новая версия" : "Проверить обновление";
}

std::optional<TUpdateInfo> TUpdateCheckNotice::CheckByHand() {
  announced_ = false;
  return ManualUpdateCheck();
}

bool TUpdateCheckNotice::TimerFired(TDateTime today) {
  // A check waiting inside another operation's wait would hold that operation up.
  if (Progress().Running() || stop_) return false;
  if (!AutomaticUpdateCheck(today, stop_)) return false;
  announced_ = true;
  return true;
}

}  // namespace bd
