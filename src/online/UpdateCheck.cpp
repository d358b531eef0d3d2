/*
 * Asks the update service whether a newer program version exists, reads its JSON answer and
 * compares the number with kProgramVersion. ManualUpdateCheck runs under the progress dialog and
 * reports every outcome in a message. AutomaticUpdateCheck runs at most once per seven days and
 * records in the "Update" section of the settings whether a newer version was found, the program's
 * version and the date. UpdateNoticeAtStart reads that record back. Every readable answer stores
 * its download address in one process-wide string, which UpdateDownloadAddress returns. TodayDate
 * gives the day serial that the automatic check compares.
 */
#include "online/UpdateCheck.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "online/HttpText.h"
#include "online/Lookup.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <ctime>

namespace bd {
namespace {

constexpr std::string_view kSection = "Update";
constexpr int kDaysBetweenChecks = 7;

// Set by both the manual and the silent check from each parsed answer, including one that names no
// newer version.
std::string& DownloadAddress() {
  static std::string address;
  return address;
}

// What one request to the service gave.
struct TAnswer {
  bool Cancelled = false;
  int ErrorCode = 0;
  std::string Text;
};

// A cancel makes Wait return false. The answer text is filled in only when the request was neither
// cancelled nor failed, so the callers test those two fields before parsing.
TAnswer AskService(bool automatic, const std::function<bool()>& cancelled) {
  THttpRequest request = ServiceRequest(TService::Update, UpdateQuery(automatic));
  request.Cache = {};  // every check asks the service
  TLookup lookup;
  lookup.Get(std::move(request));
  TAnswer answer;
  answer.Cancelled = !lookup.Wait(cancelled);
  answer.ErrorCode = lookup.ErrorCode();
  // JSON is UTF-8 unless the answer says otherwise; the fetch object's own decoding
  // would read an undeclared answer in the 8-bit code page and garble the change list.
  if (!answer.Cancelled && answer.ErrorCode == 0) answer.Text = DecodeDeclaredBody(lookup.Stream(), lookup.CharSet());
  return answer;
}

// The silent check: true only when the service named a newer version.
bool SilentUpdateCheck(const bool& stop) {
  // Only EOnlineError is swallowed, and it counts as "no newer version". Other exceptions reach
  // the caller.
  try {
    const TAnswer answer = AskService(true, [&stop] { return stop; });
    if (answer.Cancelled || answer.ErrorCode != 0) return false;
    const std::optional<TUpdateInfo> info = ParseUpdateAnswer(answer.Text);
    if (!info) return false;
    DownloadAddress() = info->Url;
    return info->Version > kProgramVersion;
  } catch (const EOnlineError&) {
    return false;
  }
}

}  // namespace

// Traced for 203: "203" is padded to "0203", becomes "020.3" and then "02.0.3", and the leading
// zero is dropped to give "2.0.3". For 5 the steps are "0005", "000.5", "00.0.5" and then "0.0.5".
std::string FormatVersion(int version) {
  std::string digits = std::to_string(version);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  digits.insert(digits.size() - 1, ".");
  digits.insert(digits.size() - 3, ".");
  if (digits.front() == '0') digits.erase(0, 1);
  return digits;
}

std::optional<TUpdateInfo> ParseUpdateAnswer(std::string_view text) {
  // With exceptions turned off, malformed text yields a discarded value. It is not an object, so
  // the answer is rejected without throwing.
  const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  if (!answer.is_object()) return std::nullopt;
  const auto version = answer.find("version");
  const auto url = answer.find("url");
  const auto change = answer.find("change");
  // A version sent as a string or a fraction fails is_number_integer, so the whole answer is
  // treated as unreadable.
  if (version == answer.end() || !version->is_number_integer() || url == answer.end() || !url->is_string() ||
      change == answer.end() || !change->is_string())
    return std::nullopt;
  return TUpdateInfo{version->get<int>(), url->get<std::string>(), change->get<std::string>()};
}

std::string UpdateQuery(bool automatic) {
  // The running version always goes into the query. Only the silent check adds the flag.
  return "/api/apps.php?id=3&ver=" + std::to_string(kProgramVersion) + "&lang=ru" + (automatic ? "&autoupdate" : "");
}

std::optional<TUpdateInfo> ManualUpdateCheck() {
  // The notice is cleared before the service is asked, so it is gone whatever the outcome of this
  // check.
  Settings().WriteBool(kSection, "New", false);
  TProgress& progress = Progress();
  progress.Init();
  progress.SetHandle("Проверка обновления");
  progress.SetMarquee(true);
  TAnswer answer;
  try {
    answer = AskService(false, [&progress] { return progress.Stop(); });
  } catch (const EOnlineError& error) {
    // The dialog is closed on every path before any message box appears.
    progress.Close();
    UI().ShowMessage(error.what(), "Ошибка", TMessageKind::Error);
    return std::nullopt;
  }
  progress.Close();
  if (answer.Cancelled) return std::nullopt;
  if (answer.ErrorCode != 0) {
    UI().ShowMessage("Не удалось проверить обновление. Ошибка №" + std::to_string(answer.ErrorCode), "Ошибка",
                     TMessageKind::Error);
    return std::nullopt;
  }
  const std::optional<TUpdateInfo> info = ParseUpdateAnswer(answer.Text);
  if (!info) {
    UI().ShowMessage("Некорректный ответ сервера", "Ошибка", TMessageKind::Error);
    return std::nullopt;
  }
  DownloadAddress() = info->Url;
  // An equal version counts as current, so only a strictly greater number is returned for the
  // update window.
  if (info->Version <= kProgramVersion) {
    UI().ShowMessage("Вы используете последнюю версию программы", "Актуальная версия", TMessageKind::Information);
    return std::nullopt;
  }
  return info;
}

bool AutomaticUpdateCheck(TDateTime today, const bool& stop) {
  // A missing date defaults to exactly seven days ago, so a first run passes the test below and
  // checks at once. A date 3 days old satisfies today−7 < today−3 and returns early.
  const TDateTime lastCheck = Settings().ReadDate(kSection, "LastCheck", today - kDaysBetweenChecks);
  if (today - kDaysBetweenChecks < lastCheck) return false;
  bool newer = false;
  // While a newer version is already announced, the service is not asked again, but the date below
  // is still written.
  if (!Settings().ReadBool(kSection, "New", false) && SilentUpdateCheck(stop)) {
    Settings().WriteBool(kSection, "New", true);
    // Recorded so that UpdateNoticeAtStart can tell a notice written by an older program.
    Settings().WriteInteger(kSection, "CurrentVersion", kProgramVersion);
    newer = true;
  }
  Settings().WriteDate(kSection, "LastCheck", today);
  SaveSettings();
  return newer;
}

bool UpdateNoticeAtStart() {
  // A missing value defaults to the running version, which keeps the notice. A stored version
  // lower than the running one means the program has been updated since, so the notice is cleared
  // in memory.
  if (Settings().ReadInteger(kSection, "CurrentVersion", kProgramVersion) < kProgramVersion) {
    Settings().WriteBool(kSection, "New", false);
    return false;
  }
  return Settings().ReadBool(kSection, "New", false);
}

const std::string& UpdateDownloadAddress() { return DownloadAddress(); }

TDateTime TodayDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the POSIX thread-safe form and fills `local` with the local calendar date.
  localtime_r(&now, &local);
  using namespace std::chrono;
  const sys_days date = year(local.tm_year + 1900) / month(static_cast<unsigned>(local.tm_mon + 1)) /
                        day(static_cast<unsigned>(local.tm_mday));
  // Day 0 is 1899-12-30, so 1900-01-01 gives 2.
  const sys_days epoch = year(1899) / December / day(30);
  return static_cast<TDateTime>((date - epoch).count());
}

}  // namespace bd
