/*
 * Finds a song's lyrics on the sites a service file lists. The file's JSON becomes TLyricsService
 * entries. A look-up expands the chosen entry's URL mask with the trimmed artist and title,
 * fetches that page without following redirects, decodes it by its declared charset and cuts out
 * the element the entry's rule names. A failed request with a nonzero code becomes a reason text
 * in lyricsErrorMsg_ instead of an exception. The found lyrics and the address stay in members
 * until the next look-up.
 */
#include "online/LyricsSearch.h"

#include "base/Base64.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "online/HttpClient.h"
#include "online/HttpText.h"
#include "online/JsonText.h"
#include "online/LyricsHtml.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace bd {
namespace {

constexpr std::string_view kServiceName = "Lyrics";
constexpr std::string_view kServiceFileName = "lyrics.js";
// Far above any song's page; a larger answer is no lyrics page.
constexpr size_t kMaxPageBytes = 8u << 20;

std::string PageText(const THttpResponse& response) {
  // The Content-Type header's charset wins; the page's own meta declaration is consulted only when
  // the header names none.
  std::string charSet = CharSetOfContentType(response.ContentType);
  if (charSet.empty()) charSet = CharSetOfHtmlMeta(response.Body);
  return DecodeDeclaredBody(response.Body, charSet);
}

}  // namespace

std::string LyricsServiceFile(const std::string& factorySettingsFolder) {
  const std::filesystem::path own = std::filesystem::path(SettingsFolder()) / kServiceFileName;
  std::error_code error;
  // The user's copy is used only when a settings folder is set and a regular file exists there;
  // the error_code overload turns a filesystem failure into "no own file" instead of an exception.
  if (!SettingsFolder().empty() && std::filesystem::is_regular_file(own, error)) return own.string();
  return (std::filesystem::path(factorySettingsFolder) / kServiceFileName).string();
}

std::string LyricsErrorText(int errorCode) {
  switch (errorCode) {
    case 301: return std::string(kLyricsMoved);
    case 404: return std::string(kLyricsNotFound);
    case kErrorConnectionReset: return std::string(kLyricsConnectionReset);
    case kErrorHostNotFound: return std::string(kLyricsHostNotFound);
    // Any code other than the four handled above, such as a 500 status, is shown as the number
    // after the error prefix.
    default: return std::string(kLyricsErrorNumber) + std::to_string(errorCode);
  }
}

std::vector<TLyricsService> ReadLyricsServices(std::string_view text) {
  const nlohmann::json file = nlohmann::json::parse(text, nullptr, false);
  const nlohmann::json& data = json::Member(file, "data");
  // Any file whose "data" member is not an array stops here; an empty array is accepted and gives
  // zero services.
  if (!data.is_array()) throw EOnlineError("Файл сервисов слов песен не содержит списка \"data\"");
  std::vector<TLyricsService> services;
  // Entries keep their file order, so a service's index is its position in "data".
  for (const nlohmann::json& item : data)
    services.push_back({json::Text(item, "name"), json::Text(item, "url"), json::Text(item, "lyricsblock"),
                        json::Text(item, "image")});
  return services;
}

bool TLyricsSearch::LoadFromFile(const std::string& fileName) {
  // Emptied first, so a missing file or a throw leaves no services rather than the old list.
  services_.clear();
  std::error_code error;
  if (!std::filesystem::is_regular_file(fileName, error)) return false;
  std::string bytes;
  if (!ReadFileBytes(fileName, bytes)) throw EOnlineError("Не удалось прочитать " + fileName);
  services_ = ReadLyricsServices(text::DecodeTextFile(bytes));
  return true;
}

std::string TLyricsSearch::GetIcon(int index) const {
  // Checked here because Service() uses at(), which would throw std::out_of_range.
  if (index < 0 || index >= ServiceCount()) return {};
  return base64::Decode(Service(index).Image);
}

bool TLyricsSearch::LyricsLookup(int serviceIndex, std::string_view artist, std::string_view title) {
  // lyrics_ is not cleared, so after a failed look-up Lyrics() still returns the previous song's
  // text.
  lyricsErrorMsg_.clear();
  TSong song;
  song.Artist = text::Trim(artist);
  song.Title = text::Trim(title);
  // A bad serviceIndex throws std::out_of_range from Service() before any request is made.
  lyricsURL_ = addressMask_(Service(serviceIndex).URL, song);
  THttpRequest request = SiteRequest(text::FromCodePage(text::ToCodePage(lyricsURL_)));
  request.FollowRedirects = false;
  request.MaxBodyBytes = kMaxPageBytes;
  THttpResponse response;
  try {
    response = Fetch(request, kServiceName);
  } catch (const EOnlineCancelled&) {
    throw;
  } catch (const EOnlineError& failure) {
    // Code 0 means the failure is not the request's (for example a missing setting), so it
    // propagates; an HTTP status or socket error becomes a reason and a false result.
    if (failure.Code() == 0) throw;
    lyricsErrorMsg_ = LyricsErrorText(failure.Code());
    return false;
  }
  std::string found = ExtractLyrics(PageText(response), Service(serviceIndex).LyricsBlock);
  // A page without the named element, or with an element that renders to no text, counts as a
  // failure with the empty-text reason.
  if (found.empty()) {
    lyricsErrorMsg_ = kLyricsEmpty;
    return false;
  }
  lyrics_ = std::move(found);
  return true;
}

}  // namespace bd
