/*
 * Reads Discogs JSON answers into the header's plain structs and fetches them for TDiscogs. Every
 * request goes through FetchAnswer, which keeps only the path and query of the address and sends
 * them to the configured API host, with a token header when there is a token. ParseObject,
 * RequiredArray and the Read helpers turn the text into structs, and throw EOnlineError when the
 * answer is not an object or lacks a required array. A search replaces the stored result list; a
 * lookup stores both the raw answer text and the parsed release.
 */
#include "online/Discogs.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UrlUtils.h"
#include "online/JsonText.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <nlohmann/json.hpp>

namespace bd {
namespace {

constexpr std::string_view kServiceName = "Discogs";
constexpr std::string_view kWebSite = "https://www.discogs.com";

// The path and query of an address the service gave (absolute, or already a path):
// every request goes to the API host of the settings, so that the token is never
// sent anywhere else.
std::string ServicePath(std::string_view address) {
  if (address.starts_with("/")) return std::string(address);
  const size_t scheme = address.find("://");
  const size_t path = address.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
  return path == std::string_view::npos ? "/" : std::string(address.substr(path));
}

std::string FetchAnswer(std::string_view address, bool tokenRequired) {
  // A search passes true. A lookup passes false and reads the token with an empty default, and an
  // empty token sends no Authorization header.
  const std::string token = tokenRequired ? RequiredOnlineValue(kDiscogsTokenKey)
                                          : Settings().ReadString(kOnlineSection, kDiscogsTokenKey, "");
  THttpRequest request = ServiceRequest(TService::Discogs, ServicePath(address));
  if (!token.empty()) request.Headers.push_back("Authorization: Discogs token=" + token);
  return FetchText(request, kServiceName);
}

nlohmann::json ParseObject(std::string_view text) {
  // Parsing without exceptions gives a discarded value for malformed text, and that value is not
  // an object, so bad JSON and a non-object answer end in the same EOnlineError.
  nlohmann::json answer = nlohmann::json::parse(text, nullptr, false);
  if (!answer.is_object()) throw EOnlineError("ответ Discogs не является объектом JSON");
  return answer;
}

const nlohmann::json& RequiredArray(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json& value = json::Member(object, key);
  if (!value.is_array()) throw EOnlineError("в ответе Discogs нет \"" + std::string(key) + "\"");
  return value;
}

TDiscogsReleaseList ReadResult(const nlohmann::json& item) {
  TDiscogsReleaseList result;
  result.style = json::Strings(item, "style");
  result.thumb = json::Text(item, "thumb");
  result.format = json::Strings(item, "format");
  result.country = json::Text(item, "country");
  result.barcode = json::Strings(item, "barcode");
  result.uri = json::Text(item, "uri");
  result.ReleaseLabel = json::Strings(item, "label");
  result.catno = json::Text(item, "catno");
  result.year = json::Text(item, "year");
  result.genre = json::Strings(item, "genre");
  result.title = json::Text(item, "title");
  result.resource_url = json::Text(item, "resource_url");
  result.id = json::Int32(item, "id");
  return result;
}

TDiscogsArtist ReadArtist(const nlohmann::json& item) {
  TDiscogsArtist artist;
  artist.join = json::Text(item, "join");
  artist.name = json::Text(item, "name");
  artist.anv = json::Text(item, "anv");
  artist.tracks = json::Text(item, "tracks");
  artist.role = json::Text(item, "role");
  artist.resource_url = json::Text(item, "resource_url");
  artist.id = json::Int32(item, "id");
  return artist;
}

TDiscogsTrack ReadTrack(const nlohmann::json& item) {
  TDiscogsTrack track;
  track.duration = json::Text(item, "duration");
  track.position = json::Text(item, "position");
  track.title = json::Text(item, "title");
  track.artist = ReadArtist(json::First(item, "artists"));
  return track;
}

TDiscogsImage ReadImage(const nlohmann::json& item) {
  TDiscogsImage image;
  image.uri = json::Text(item, "uri");
  image.height = json::Int32(item, "height");
  image.width = json::Int32(item, "width");
  image.resource_url = json::Text(item, "resource_url");
  image.type_ = json::Text(item, "type");
  image.uri150 = json::Text(item, "uri150");
  return image;
}

}  // namespace

std::vector<TDiscogsReleaseList> ReadDiscogsSearch(std::string_view text) {
  const nlohmann::json answer = ParseObject(text);
  std::vector<TDiscogsReleaseList> results;
  for (const nlohmann::json& item : RequiredArray(answer, "results")) results.push_back(ReadResult(item));
  return results;
}

TDiscogsRelease ReadDiscogsRelease(std::string_view text) {
  const nlohmann::json answer = ParseObject(text);
  TDiscogsRelease release;
  release.Title = json::Text(answer, "title");
  release.URL = json::Text(answer, "uri");
  const nlohmann::json& artists = RequiredArray(answer, "artists");
  // An empty array gives ReadArtist a null value instead of calling front() on no element.
  release.Artist = ReadArtist(artists.empty() ? nlohmann::json() : artists.front());
  for (const nlohmann::json& item : RequiredArray(answer, "tracklist")) release.Tracks.push_back(ReadTrack(item));
  const nlohmann::json& images = json::Member(answer, "images");
  // Images are optional: when the member is not an array, the list stays empty and no error is
  // raised.
  if (images.is_array())
    for (const nlohmann::json& item : images) release.Images.push_back(ReadImage(item));
  return release;
}

std::string DiscogsPageURL(const TDiscogsReleaseList& result) { return std::string(kWebSite) + result.uri; }

std::string DiscogsResultCaption(const TDiscogsReleaseList& result) {
  // Example: title "Kind of Blue" with year "1959" gives "Kind of Blue (1959)"; an empty year
  // gives the bare title.
  return result.year.empty() ? result.title : result.title + " (" + result.year + ")";
}

void TDiscogs::ReleasesSearch(std::string_view query) {
  ReleasesSearchCustom("/database/search?q=" + URLEncode(query) + "&type=release");
}

void TDiscogs::ReleasesSearchCustom(const std::string& url) {
  // Cleared before the request, so that when fetching or parsing throws, no results of an earlier
  // search remain.
  releases_.clear();
  releases_ = ReadDiscogsSearch(FetchAnswer(url, true));
}

void TDiscogs::ReleaseLookup(const std::string& resourceUrl) {
  // The text is stored before parsing. When parsing throws, JSONRelease() already holds the new
  // answer while release_ still holds the previous release.
  jsonRelease_ = FetchAnswer(resourceUrl, false);
  release_ = ReadDiscogsRelease(jsonRelease_);
}

}  // namespace bd
