#pragma once
// The main window's side of the update check: whether its menu announces a newer
// version, the menu item's caption, and the hourly timer's weekly check.

#include "online/UpdateCheck.h"

#include <optional>
#include <string>

namespace bd {

class TUpdateCheckNotice {
 public:
  // The timer first fires this long after start, then every hour.
  static constexpr int kFirstCheckDelayMs = 10'000;
  static constexpr int kCheckIntervalMs = 3'600'000;

  // Reads the notice recorded by the last automatic check (a notice of an older
  // program is dropped).
  TUpdateCheckNotice();

  // A newer version is announced: the menu shows the marker instead of its picture.
  bool NewVersionAnnounced() const { return announced_; }
  std::string MenuCaption() const;

  // The menu item: drops the notice and asks the service under the progress dialog;
  // the newer version for the update window, nothing when a message said it all.
  std::optional<TUpdateInfo> CheckByHand();
  // The timer: the silent weekly check. True when it has just found a newer version
  // (the window shows its balloon). Skipped while a long operation runs.
  bool TimerFired(TDateTime today);
  // The main window closes: a silent check under way stops waiting for its answer.
  void StopChecking() { stop_ = true; }

 private:
  bool announced_;
  bool stop_ = false;
};

}  // namespace bd
