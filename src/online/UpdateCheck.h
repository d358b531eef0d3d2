#pragma once
// Whether a newer version of the program exists: asked of the update service by hand
// from the menu (with the progress dialog and messages) and silently about once a week.

#include "base/IniFile.h"

#include <optional>
#include <string>
#include <string_view>

namespace bd {

// The program's version as the update service counts: the digits are the parts.
inline constexpr int kProgramVersion = 203;

// At least four digits with leading zeros, a dot after the second and the third, one
// leading zero dropped: 203 gives "2.0.3", 1234 "12.3.4".
std::string FormatVersion(int version);

struct TUpdateInfo {
  int Version = 0;
  std::string Url;  // where the new version is downloaded
  std::string Change;
};
// The service's answer, a JSON object with "version", "url" and "change"; empty when
// it is not one.
std::optional<TUpdateInfo> ParseUpdateAnswer(std::string_view text);

// The service's path and query; the automatic check adds "&autoupdate".
std::string UpdateQuery(bool automatic);

// The manual check of the menu: clears the notice of a newer version, asks the
// service under the progress dialog ("Проверка обновления") and says what it found;
// returns the newer version for the update window, nothing otherwise (also after a
// cancel, a failure or a message that the program is current).
std::optional<TUpdateInfo> ManualUpdateCheck();

// The automatic check, when its timer fires: unless one ran in the last seven days
// (and unless a newer version is already announced) asks the service silently and
// records the date. True when it found a newer version, which is then recorded in the
// settings. `stop` is read while waiting: the closing main window sets it.
bool AutomaticUpdateCheck(TDateTime today, const bool& stop);

// Start-up: a notice recorded by an older program is dropped. True when a newer
// version is announced (the main window shows its marker).
bool UpdateNoticeAtStart();

// The download address of the last answer.
const std::string& UpdateDownloadAddress();

// Today's date as a date serial (days since 1899-12-30), without time.
TDateTime TodayDate();

}  // namespace bd
