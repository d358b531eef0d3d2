/*
 * Runs the external fingerprint calculator on an audio file, parses its DURATION and FINGERPRINT
 * lines, builds the lookup address from them, fetches the service's JSON answer and keeps the
 * recordings that have both a title and an artist. TAcoustID chains the steps: Lookup calls
 * GetURL, which calls GetFingerPrint, and an empty file name skips the earlier steps so the held
 * print_ or url_ is reused. The decoded answer stays in jsonRespond_ beside the parsed tracks. A
 * missing calculator, a failed run, a failed request or a cancel throws; an unusable file or
 * output returns false.
 */
#include "online/AcoustID.h"

#include "base/ConsoleProcess.h"
#include "base/Text.h"
#include "base/UrlUtils.h"
#include "online/HttpText.h"
#include "online/JsonText.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <filesystem>

namespace bd {
namespace {

constexpr std::string_view kCalculator = "fpcalc";
constexpr std::string_view kCalculatorPackage = "libchromaprint-tools";
constexpr std::string_view kServiceName = "AcoustID";

// The value of "NAME=" found at or after `from`, up to the end of its line; `from`
// moves past it. No line end: the rest of the output, trimmed.
bool ValueAfter(std::string_view output, std::string_view name, size_t& from, std::string_view& value,
                bool lineEndRequired) {
  const size_t start = output.find(name, from);
  if (start == std::string_view::npos) return false;
  // Skips the name and the one character after it, the "="; std::min keeps the start inside the
  // output when the name ends it. For "DURATION=215\n" found at 0, the value starts at 9, the line
  // ends at 12 and the value is "215".
  const size_t valueStart = std::min(output.size(), start + name.size() + 1);
  const size_t lineEnd = output.find('\n', valueStart);
  if (lineEnd == std::string_view::npos) {
    if (lineEndRequired) return false;
    value = text::Trim(output.substr(valueStart));
    from = output.size();
    return true;
  }
  value = output.substr(valueStart, lineEnd - valueStart);
  // Drops the carriage return of output with CRLF line ends.
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  from = lineEnd + 1;
  return true;
}

TAcoustIDTrack ReadRecording(const nlohmann::json& recording) {
  return {json::Text(recording, "id"), json::Text(recording, "title"),
          json::Text(json::First(recording, "artists"), "name")};
}

// The service explains a refusal in its answer: {"status": "error", "error":
// {"code": 4, "message": "invalid API key"}}.
std::string FailureMessage(const THttpResponse& response, std::string_view body) {
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  const std::string reason = json::Text(json::Member(answer, "error"), "message");
  return std::string(kServiceName) + ": " + (reason.empty() ? response.ErrorMessage : reason);
}

}  // namespace

bool ReadFingerPrint(std::string_view output, TFingerPrint& result) {
  size_t at = 0;
  std::string_view duration, print;
  // The duration must end its line, because the fingerprint line follows it; `at` then points past
  // it, so the fingerprint is searched for only after the duration.
  if (!ValueAfter(output, "DURATION", at, duration, true)) return false;
  unsigned seconds = 0;
  const auto [end, error] = std::from_chars(duration.data(), duration.data() + duration.size(), seconds);
  // The whole value must be digits: "215s" leaves `end` short and fails, "0" fails, and 70000
  // fails for being above UINT16_MAX.
  if (error != std::errc() || end != duration.data() + duration.size() || seconds == 0 || seconds > UINT16_MAX)
    return false;
  // The fingerprint may be the last line with no line end; it is then the trimmed rest of the
  // output.
  if (!ValueAfter(output, "FINGERPRINT", at, print, false)) return false;
  // `result` is written only once both values have parsed, so a failed read leaves it as it was.
  result.Duration = static_cast<uint16_t>(seconds);
  result.FingerPrint = std::string(print);
  return true;
}

std::vector<TAcoustIDTrack> ReadAcoustIDTracks(std::string_view text) {
  // Parsing without exceptions turns text that is not JSON into a discarded value, whose status is
  // then not "ok".
  const nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  std::vector<TAcoustIDTrack> tracks;
  if (json::Text(answer, "status") != "ok") return tracks;
  // Only the first result's recordings are read.
  const nlohmann::json& recordings = json::Member(json::First(answer, "results"), "recordings");
  if (!recordings.is_array()) return tracks;
  for (const nlohmann::json& recording : recordings) {
    TAcoustIDTrack track = ReadRecording(recording);
    if (!track.Title.empty() && !track.Artist.empty()) tracks.push_back(std::move(track));
  }
  return tracks;
}

std::string AcoustIDLookupPath(std::string_view clientKey, const TFingerPrint& print) {
  return "/v2/lookup?client=" + URLEncode(clientKey) + "&duration=" + std::to_string(print.Duration) +
         "&meta=recordings&fingerprint=" + URLEncode(print.FingerPrint);
}

bool TAcoustID::GetFingerPrint(const std::string& fileName) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  // An absolute path: a name starting with "-" must not read as an option.
  const std::string path = std::filesystem::absolute(fileName, error).string();
  const TConsoleResult run = RunConsoleCapture({{std::string(kCalculator), path}, {}, {}}, &control_);
  if (run.Status == TConsoleStatus::NotFound)
    throw EOnlineError("Не найдена программа " + std::string(kCalculator) + ": установите пакет " +
                       std::string(kCalculatorPackage));
  if (run.Status == TConsoleStatus::Cancelled) throw EOnlineCancelled();
  if (run.Status != TConsoleStatus::Finished)
    throw EOnlineError("Не удалось запустить " + std::string(kCalculator) + ": " + run.Error);
  return ReadFingerPrint(run.Output, print_);
}

bool TAcoustID::GetURL(const std::string& fileName) {
  // An empty name keeps print_ as SetFingerPrint or an earlier call left it.
  if (!fileName.empty() && !GetFingerPrint(fileName)) return false;
  url_ = service_.Request.Url + AcoustIDLookupPath(service_.ClientKey, print_);
  return true;
}

bool TAcoustID::Lookup(const std::string& fileName) {
  tracks_.clear();
  // tracks_ is cleared first, so a call that returns false or throws leaves no tracks from an
  // earlier lookup.
  if (!fileName.empty() && !GetURL(fileName)) return false;
  if (url_.empty()) throw EOnlineError("Not URL");
  THttpRequest request = service_.Request;
  request.Url = url_;
  const THttpResponse response = HttpGet(request, control_);
  if (response.Cancelled) throw EOnlineCancelled();
  // The body is decoded before the error check so that FailureMessage can read the service's own
  // reason from it.
  jsonRespond_ = DecodeDeclaredBody(response.Body, CharSetOfContentType(response.ContentType));
  if (response.ErrorCode != 0) throw EOnlineError(FailureMessage(response, jsonRespond_), response.ErrorCode);
  tracks_ = ReadAcoustIDTracks(jsonRespond_);
  return !tracks_.empty();
}

TAcoustIDService TAcoustIDService::FromSettings() {
  return {ServiceRequest(TService::AcoustID, ""), RequiredOnlineValue(kAcoustIDClientKey)};
}

}  // namespace bd
