/*
 * Calls the VK audio API and keeps its answers in the old list layout that the windows read. Each
 * request goes through TVKConnection::Call, which builds the URL, fetches it, turns error answers
 * into exceptions and retries a rate-limit error after pushing back the shared limiter's next
 * turn. ListOf converts both answer layouts into one array; counted lists carry the total at index
 * 0, so every index into them is shifted by one. TVKTracks and TVKAlbums hold that array. Their
 * cursors (TVKTrack, TVKAlbum) point into it by Index, and edits made through the API are copied
 * into it so the held list matches the server.
 */
#include "online/VK.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "base/UrlUtils.h"
#include "online/HttpDownload.h"
#include "online/JsonText.h"
#include "online/OnlineRequest.h"
#include "online/RateLimiter.h"

#include <chrono>
#include <cmath>
#include <optional>

namespace bd {
namespace {

using Json = nlohmann::json;
namespace js = bd::json;
using namespace std::chrono_literals;

// The same string is the limiter key that Call defers after a code 6 and the prefix of
// unreadable-answer errors.
constexpr std::string_view kServiceName = "VK";
// VK answers three requests a second of one user.
constexpr auto kRequestInterval = 334ms;
// Code 6 makes the call wait this long, this many times, before it gives up.
constexpr auto kTooManyRequestsPause = 1000ms;
// Attempts 0 to 4 are retried, so one call makes at most six requests before code 6 is thrown.
constexpr int kTooManyRequestsRetries = 5;
constexpr int kAlbumPageSize = 100;
constexpr size_t kTrackPageSize = 1000;

std::string WithoutTrailingSlashes(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

std::string VKSetting(std::string_view key, std::string_view defaultValue) {
  return Settings().ReadString(kVKSection, key, defaultValue);
}

// Reads a bare JSON value by wrapping it as member "v" of a one-member object, so it is read by
// the same js::Int32 that reads members.
int32_t IntOf(const Json& value) { return js::Int32(Json::object({{"v", value}}), "v"); }

// The number a plain answer gives, or that of its member `key` when it is an object.
int32_t NumberAnswer(const Json& response, std::string_view key) {
  // Covers methods that answer either a bare number or an object holding it.
  return response.is_object() ? js::Int32(response, key) : IntOf(response);
}

[[noreturn]] void ThrowUnreadable() { throw EOnlineError(std::string(kServiceName) + ": ответ сервера не читается"); }

// Track fields of newer answers under the names the lists read.
Json OldTrackLayout(Json item) {
  // Each newer name is copied to its older one only when the older is absent, and both are kept.
  // For example, {"id":5} becomes {"id":5,"aid":5}.
  if (!item.is_object()) return item;
  for (auto [newer, older] : {std::pair{"id", "aid"}, std::pair{"album_id", "album"}, std::pair{"genre_id", "genre"}})
    if (item.contains(newer) && !item.contains(older)) item[older] = item[newer];
  return item;
}

Json OldAlbumLayout(Json item) {
  if (item.is_object() && item.contains("id") && !item.contains("album_id")) item["album_id"] = item["id"];
  return item;
}

enum class TListKind { Tracks, CountedTracks, Albums };

// Output for counted kinds is [total, items...], for plain tracks [items...]. For example,
// {"count":250,"items":[a,b]} read as albums becomes [250, a', b']. In the object layout a missing
// "count" defaults to the number of items.
Json ListOf(const Json& response, TListKind kind) {
  const bool counted = kind != TListKind::Tracks;
  Json items = Json::array();
  Json total = 0;
  if (response.is_array()) {
    // A counted old-layout array must at least hold its total at index 0.
    if (counted && response.empty()) ThrowUnreadable();
    // The old counted layout already leads with the total, so it is skipped here and re-added
    // below after IntOf.
    for (size_t i = counted ? 1 : 0; i < response.size(); ++i) items.push_back(response[i]);
    if (counted) total = response[0];
  } else if (response.is_object() && response.contains("items") && response["items"].is_array()) {
    items = response["items"];
    total = response.value("count", Json(items.size()));
  } else {
    ThrowUnreadable();
  }
  Json list = Json::array();
  if (counted) list.push_back(IntOf(total));
  for (Json& item : items) list.push_back(kind == TListKind::Albums ? OldAlbumLayout(std::move(item)) : OldTrackLayout(std::move(item)));
  return list;
}

// The token is URL-encoded, because it goes into the query unchanged otherwise.
std::string TokenParameter(const TVKConnection& connection) {
  return "access_token=" + URLEncode(connection.AccessToken);
}

// Adds a CR only before a bare LF: "a\nb\r\nc" becomes "a\r\nb\r\nc".
std::string CrLfLines(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) result += '\r';
    result += text[i];
  }
  return result;
}

// {1,2,3} gives "1,2,3", and an empty list gives an empty string.
std::string Joined(const std::vector<int32_t>& ids) {
  std::string text;
  for (int32_t id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
  return text;
}

}  // namespace

std::string VKApiHost() { return WithoutTrailingSlashes(VKSetting(kVKApiHostKey, "https://api.vk.com")); }

std::string VKOAuthHost() { return WithoutTrailingSlashes(VKSetting(kVKOAuthHostKey, "https://oauth.vk.com")); }

// The error names the key, the section and the settings file path, so the user knows what to fill
// in.
std::string VKClientID() {
  std::string id = VKSetting(kVKClientIDKey, "");
  if (id.empty())
    throw EOnlineError("Не задан параметр " + std::string(kVKClientIDKey) + " в разделе [" + std::string(kVKSection) +
                       "] файла настроек (" + SettingsFolder() + "/" + SettingsFileName(kProgramFileName) + ")");
  return id;
}

std::string VKStoredAccessToken() { return VKSetting(kVKAccessTokenKey, ""); }

// Returns whether the settings were saved to disk.
bool StoreVKAccessToken(std::string_view token) {
  Settings().WriteString(kVKSection, kVKAccessTokenKey, token);
  return SaveSettings();
}

// First hides literal copies of the token, then every value after "access_token=" up to the next
// delimiter or the end: "?access_token=abc&x=1" becomes "?access_token=***&x=1". An empty value
// stays empty.
std::string HideAccessToken(std::string text, std::string_view token) {
  if (!token.empty()) text::ReplaceAll(text, token, "***");
  constexpr std::string_view kKey = "access_token=";
  std::string result;
  result.reserve(text.size());
  size_t from = 0;
  // The search resumes after the value just hidden, so an inserted "***" is never scanned again.
  for (size_t at = text.find(kKey); at != std::string::npos; at = text.find(kKey, from)) {
    result.append(text, from, at + kKey.size() - from);
    size_t end = text.find_first_of("&#\"' \t\r\n", at + kKey.size());
    if (end == std::string::npos) end = text.size();
    if (end > at + kKey.size()) result += "***";
    from = end;
  }
  result.append(text, from, std::string::npos);
  return result;
}

Json TVKConnection::Call(std::string_view method, const std::string& query) const {
  const std::string url = VKApiHost() + "/method/" + std::string(method) + "?" + query;
  // A connection without its own dialog uses the process's dialog, whose cancel ends the wait.
  const TProgress& progress = Progress ? *Progress : bd::Progress();
  for (int attempt = 0;; ++attempt) {
    std::string text;
    try {
      text = FetchText(PrivateRequest(url, kServiceName, kRequestInterval), kServiceName, progress);
    } catch (const EOnlineCancelled&) {
      // A cancel leaves exactly as it came. Any other fetch error is rethrown with the token
      // hidden from its text and its code kept.
      throw;
    } catch (const EOnlineError& error) {
      throw EOnlineError(HideAccessToken(error.what(), AccessToken), error.Code());
    }
    const Json answer = Json::parse(text, nullptr, false);
    // Text that does not parse, or parses to something other than an object, is reported as
    // unreadable.
    if (!answer.is_object()) ThrowUnreadable();
    const Json& error = js::Member(answer, "error");
    if (error.is_null()) return js::Member(answer, "response");
    const int32_t code = js::Int32(error, "error_code");
    const std::string message = HideAccessToken(js::Text(error, "error_msg"), AccessToken);
    // On a rate-limit error the key's next turn is moved at least one second ahead, and the loop
    // repeats the same URL.
    if (code == kVKErrorTooManyRequests && attempt < kTooManyRequestsRetries) {
      // The next request waits for its turn, cancellably, behind this pause.
      TRateLimiter::Shared().Defer(std::string(kServiceName), TRateLimiter::TClock::now() + kTooManyRequestsPause);
      continue;
    }
    // The expired-token case gets its own type, so callers can ask the user to sign in again and
    // still catch the other API errors as EVKException.
    if (code == kVKErrorAuthorization) throw EVKTokenExpired(message, code);
    throw EVKException(message, code);
  }
}

Json VKListOf(const Json& response, bool counted) {
  return ListOf(response, counted ? TListKind::CountedTracks : TListKind::Tracks);
}

// --- TVKTrack ---

void TVKTrack::Load() {
  // Reads the held item under the old-layout names that ListOf guarantees. at() throws when Index
  // is outside the held array. Any lyrics set earlier are dropped, so they are not sent by a Save
  // that follows a new Load.
  const Json& item = owner_.held_.at(static_cast<size_t>(Index));
  id_ = js::Int32(item, "aid");
  ownerID_ = js::Int32(item, "owner_id");
  artist_ = js::Text(item, "artist");
  title_ = js::Text(item, "title");
  duration_ = js::Int32(item, "duration");
  url_ = js::Text(item, "url");
  lyricsID_ = js::Int32(item, "lyrics_id");
  albumID_ = js::Int32(item, "album");
  genre_ = js::Int32(item, "genre");
  lyricsFlag_ = false;
  lyricsText_.clear();
}

// Each call asks the server. Nothing is cached.
std::string TVKTrack::Lyrics() const {
  if (lyricsID_ == 0) return {};
  const TVKConnection& connection = *owner_.connection_;
  const Json response =
      connection.Call("audio.getLyrics", "lyrics_id=" + std::to_string(lyricsID_) + "&" + TokenParameter(connection));
  return CrLfLines(js::Text(response, "text"));
}

void TVKTrack::SetLyrics(std::string lyrics) {
  lyricsText_ = std::move(lyrics);
  lyricsFlag_ = true;
}

// The server answers with the lyrics id. After the edit it is stored in both the held item and the
// cursor, along with the edited artist, title and genre under their old names.
void TVKTrack::Save() {
  const TVKConnection& connection = *owner_.connection_;
  std::string query = "owner_id=" + std::to_string(ownerID_) + "&audio_id=" + std::to_string(id_) +
                      "&artist=" + URLEncode(artist_) + "&title=" + URLEncode(title_) +
                      "&genre_id=" + std::to_string(genre_) + "&" + TokenParameter(connection);
  // Text is sent only after SetLyrics since the last Load.
  if (lyricsFlag_) query += "&text=" + URLEncode(lyricsText_);
  const Json response = connection.Call("audio.edit", query);
  Json& item = owner_.held_.at(static_cast<size_t>(Index));
  item["artist"] = artist_;
  item["title"] = title_;
  item["genre"] = genre_;
  item["lyrics_id"] = IntOf(response);
  lyricsID_ = IntOf(response);
}

// --- TVKTracks ---

TVKTracks::TVKTracks(TVKConnectionPtr connection) : connection_(std::move(connection)), track_(*this) {}

// A search answer leads with the server's total: [120, a, b, c] gives count_ 3 and countResponse_
// 120. For the user's own list, both values equal the number of held items.
void TVKTracks::Hold(Json answer, bool search) {
  held_ = std::move(answer);
  search_ = search;
  count_ = static_cast<int>(held_.size()) - (search ? 1 : 0);
  countResponse_ = search ? IntOf(held_[0]) : count_;
}

// The user's tracks come a page at a time, until a short page or, in the newer
// layout, the total the answer gives.
void TVKTracks::Get() {
  // The offset is the number of tracks gathered so far. With a total of 2300, the pages are 1000,
  // 1000 and 300, and the loop stops once 2300 are held. In the old layout, a 300-track page is
  // shorter than 1000 and ends the loop the same way.
  Json all = Json::array();
  for (;;) {
    const Json response = connection_->Call("audio.get", "offset=" + std::to_string(all.size()) +
                                                             "&count=" + std::to_string(kTrackPageSize) + "&" +
                                                             TokenParameter(*connection_));
    const bool counted = response.is_object();
    const int32_t total = counted ? js::Int32(response, "count") : 0;
    Json page = VKListOf(response, false);
    // A server that ignores the offset sends the first page again.
    if (page.empty() || (!all.empty() && js::Int32(page[0], "aid") == js::Int32(all[0], "aid"))) break;
    const size_t received = page.size();
    for (Json& track : page) all.push_back(std::move(track));
    // A negative total is clamped to 0, which stops the loop after the first page.
    const bool more = counted ? all.size() < static_cast<size_t>(std::max(total, 0)) : received >= kTrackPageSize;
    if (!more) break;
  }
  Hold(std::move(all), false);
}

void TVKTracks::Search(std::string_view q, bool autoComplete, bool lyrics, bool performerOnly, TVKAudioSearchSort sort,
                       int offset, int count) {
  const auto flag = [](bool value) { return value ? "1" : "0"; };
  const std::string query = "q=" + URLEncode(q) + "&auto_complete=" + flag(autoComplete) + "&lyrics=" + flag(lyrics) +
                            "&performer_only=" + flag(performerOnly) + "&sort=" + std::to_string(static_cast<int>(sort)) +
                            "&offset=" + std::to_string(offset) + "&count=" + std::to_string(count) + "&" +
                            TokenParameter(*connection_);
  // Search answers are counted, so the held list leads with the server's total.
  Hold(VKListOf(connection_->Call("audio.search", query), true), true);
}

TVKTrack& TVKTracks::GetTrack(int index) {
  if (index < 0 || index >= count_) throw EOnlineError("VK: нет аудиозаписи номер " + std::to_string(index));
  // In a search list, index 0 is the total, so the cursor skips it.
  track_.Index = search_ ? index + 1 : index;
  return track_;
}

int32_t TVKTracks::Add(int32_t audioID, int32_t ownerID, int32_t groupID) {
  std::string query = "audio_id=" + std::to_string(audioID) + "&owner_id=" + std::to_string(ownerID) + "&" +
                      TokenParameter(*connection_);
  if (groupID > 0) query += "&group_id=" + std::to_string(groupID);
  // The new track id is the bare number of the answer.
  return IntOf(connection_->Call("audio.add", query));
}

int32_t TVKTracks::Add(int index, int32_t groupID) {
  TVKTrack& track = GetTrack(index);
  // Load must run before aid() and OwnerID() hold this track's values.
  track.Load();
  return Add(track.aid(), track.OwnerID(), groupID);
}

Json* TVKTracks::HeldTrackByID(int32_t audioID) {
  // Skips the total that leads a search list.
  for (size_t i = search_ ? 1 : 0; i < held_.size(); ++i)
    if (js::Int32(held_[i], "aid") == audioID) return &held_[i];
  return nullptr;
}

void TVKTracks::MoveToAlbum(int32_t albumID, const std::vector<int32_t>& audioIDs) {
  std::string query = "audio_ids=" + Joined(audioIDs) + "&" + TokenParameter(*connection_);
  if (albumID > 0) query += "&album_id=" + std::to_string(albumID);
  connection_->Call("audio.moveToAlbum", query);
  // Only tracks present in the held list are updated. The others are moved on the server only.
  for (int32_t id : audioIDs)
    if (Json* track = HeldTrackByID(id)) (*track)["album"] = albumID;
}

bool TVKTracks::ReorderAfter(int32_t audioID, int32_t after, int32_t ownerID) {
  std::string query = "audio_id=" + std::to_string(audioID) + "&after=" + std::to_string(after) + "&" +
                      TokenParameter(*connection_);
  // The owner is sent only when positive, and the call succeeds only when the API answers 1.
  if (ownerID > 0) query += "&owner_id=" + std::to_string(ownerID);
  return IntOf(connection_->Call("audio.reorder", query)) == 1;
}

bool TVKTracks::Download(int index, const std::string& fileName) {
  TVKTrack& track = GetTrack(index);
  track.Load();
  bool aborted = false;
  uint8_t percent = 0;
  const TDownloadResult result = DownloadToFile(
      PrivateRequest(track.URL(), "", 0ms), fileName, [this, &aborted, &percent](int64_t received, int64_t expected) {
        // Percent is computed only once the size is known and is capped at 100: 512 of 2048 bytes
        // gives 25. Returning false from the callback asks DownloadToFile to stop.
        if (expected > 0) percent = static_cast<uint8_t>(std::lround(100.0 * std::min(received, expected) / expected));
        if (OnDownload) OnDownload(*this, percent, aborted);
        return !aborted;
      });
  if (result.Cancelled) return false;
  if (!result.Ok()) throw EOnlineError(HideAccessToken(result.ErrorMessage, connection_->AccessToken), result.ErrorCode);
  // Sends a final 100 when the last report was lower, for example when the size was never known.
  if (OnDownload && percent < 100) OnDownload(*this, 100, aborted);
  return true;
}

// --- TVKAlbum, TVKAlbums ---

const Json& TVKAlbum::Item() const { return owner_.held_.at(static_cast<size_t>(Index)); }
// These accessors read the held item on each call, so later edits to held_ show through.
int32_t TVKAlbum::OwnerID() const { return js::Int32(Item(), "owner_id"); }
int32_t TVKAlbum::AlbumID() const { return js::Int32(Item(), "album_id"); }
std::string TVKAlbum::Title() const { return js::Text(Item(), "title"); }

TVKAlbums::TVKAlbums(TVKConnectionPtr connection) : connection_(std::move(connection)), album_(*this) {}

// Index 0 holds the total, so count_ excludes it.
void TVKAlbums::Rebuild(Json held) {
  held_ = std::move(held);
  count_ = static_cast<int>(held_.size()) - 1;
}

// Pages below 1 are read as page 1. A total of 250 gives 2 pages, then 200 < 250 raises it to 3. A
// total of 0 gives 1 and 200 gives 2.
void TVKAlbums::Get(int page) {
  const std::string query = "count=" + std::to_string(kAlbumPageSize) +
                            "&offset=" + std::to_string((std::max(page, 1) - 1) * kAlbumPageSize) + "&" +
                            TokenParameter(*connection_);
  Rebuild(ListOf(connection_->Call("audio.getAlbums", query), TListKind::Albums));
  const int total = IntOf(held_[0]);
  page_ = total / kAlbumPageSize;
  if (page_ == 0 || page_ * kAlbumPageSize < total) ++page_;
}

void TVKAlbums::GetAll() {
  Get(1);
  // Keeps the first page's total at index 0. The pages after it only contribute their albums.
  Json all = held_;
  // Each Get recomputes page_, so the bound is read again after every page.
  for (int page = 2; page <= page_; ++page) {
    Get(page);
    // An empty page, or the first one again from a server that ignores the offset, ends the list.
    if (count_ == 0 || (all.size() > 1 && js::Int32(held_[1], "album_id") == js::Int32(all[1], "album_id"))) break;
    for (size_t i = 1; i < held_.size(); ++i) all.push_back(std::move(held_[i]));
  }
  Rebuild(std::move(all));
}

TVKAlbum& TVKAlbums::GetAlbum(int index) {
  if (index < 0 || index >= count_) throw EOnlineError("VK: нет альбома номер " + std::to_string(index));
  // Index 0 holds the total, so the album cursor is shifted by one.
  album_.Index = index + 1;
  return album_;
}

std::string TVKAlbums::GetTitleByID(int32_t albumID) const {
  // Ids of 0 or below never match and give an empty title.
  if (albumID <= 0) return {};
  for (size_t i = 1; i < held_.size(); ++i)
    if (js::Int32(held_[i], "album_id") == albumID) return js::Text(held_[i], "title");
  return {};
}

// Returns the first match in held order.
int32_t TVKAlbums::GetIDByTitle(std::string_view title) const {
  if (title.empty()) return 0;
  for (size_t i = 1; i < held_.size(); ++i)
    if (text::EqualsNoCase(js::Text(held_[i], "title"), title)) return js::Int32(held_[i], "album_id");
  return 0;
}

int32_t TVKAlbums::Add(const std::string& title, int32_t groupID) {
  std::string query = "title=" + URLEncode(title) + "&" + TokenParameter(*connection_);
  if (groupID > 0) query += "&group_id=" + std::to_string(groupID);
  // The answer may be a bare number or an object holding "album_id".
  const int32_t albumID = NumberAnswer(connection_->Call("audio.addAlbum", query), "album_id");
  // Without a held album the owner is not known here: 0.
  const int32_t ownerID = held_.size() > 1 ? js::Int32(held_[1], "owner_id") : 0;
  // Raises the held total so that it matches the appended album.
  held_[0] = IntOf(held_[0]) + 1;
  held_.push_back({{"owner_id", ownerID}, {"album_id", albumID}, {"title", title}});
  ++count_;
  return albumID;
}

// --- TVKAudio ---

TVKAudio::TVKAudio()
    : connection_(std::make_shared<TVKConnection>()), tracks_(connection_), albums_(connection_) {}

void TVKAudio::DeleteAlbum(int32_t albumID) {
  const Json response =
      connection_->Call("audio.deleteAlbum", "album_id=" + std::to_string(albumID) + "&" + TokenParameter(*connection_));
  const int32_t answer = IntOf(response);
  // Anything but 1 is thrown as an API error carrying that number as its code, and the held lists
  // are left untouched.
  if (answer != 1) throw EVKException("response <> 1 :" + std::to_string(answer), answer);
  Json& tracks = tracks_.Held();
  // Held tracks of the deleted album are set to album 0, skipping the total that leads a search
  // list.
  for (size_t i = tracks_.FromSearch() ? 1 : 0; i < tracks.size(); ++i)
    if (js::Int32(tracks[i], "album") == albumID) tracks[i]["album"] = 0;
  // The new list starts from the old total minus one. Each remaining album keeps only its owner,
  // id and title.
  Json albums = Json::array({IntOf(albums_.held_[0]) - 1});
  for (size_t i = 1; i < albums_.held_.size(); ++i) {
    const Json& album = albums_.held_[i];
    if (js::Int32(album, "album_id") == albumID) continue;
    albums.push_back({{"owner_id", js::Int32(album, "owner_id")},
                      {"album_id", js::Int32(album, "album_id")},
                      {"title", js::Text(album, "title")}});
  }
  albums_.Rebuild(std::move(albums));
}

}  // namespace bd
