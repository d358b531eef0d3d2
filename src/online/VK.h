#pragma once
// The VK audio API: the user's tracks and albums, the search over all of VK's audio,
// copying, moving, reordering and editing tracks, and downloading their files. Every
// call is a GET of "<API host>/method/<name>?..." with the access token, kept to the
// service's rate; the lists hold the last answer, and local edits change it in place so
// that the windows show the new state without asking again.
//
// The token is a secret of the user's account: it lives only in the settings file and
// never reaches an error text, a log or the terminal.

#include "base/Progress.h"
#include "online/OnlineError.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Section "VK" of the settings: the hosts (with their scheme), the program's client id
// and the token of the last sign-in.
inline constexpr std::string_view kVKSection = "VK";
inline constexpr std::string_view kVKApiHostKey = "APIHost";
inline constexpr std::string_view kVKOAuthHostKey = "OAuthHost";
inline constexpr std::string_view kVKClientIDKey = "ClientID";
inline constexpr std::string_view kVKAccessTokenKey = "AccessToken";

std::string VKApiHost();
std::string VKOAuthHost();
// Throws EOnlineError naming the setting when it is empty.
std::string VKClientID();
std::string VKStoredAccessToken();
// Writes the token to the settings file (readable by its owner only). False when the
// file could not be written.
bool StoreVKAccessToken(std::string_view token);

// An error the VK API reported, with its own message and code.
class EVKException : public EOnlineError {
 public:
  EVKException(const std::string& message, int32_t errorCode) : EOnlineError(message, errorCode) {}
  int32_t ErrorCode() const { return Code(); }
};

// Code 5: the token has expired or was revoked; the user has to sign in again.
inline constexpr int32_t kVKErrorAuthorization = 5;
// Code 6: too many requests per second; the call waits and is repeated.
inline constexpr int32_t kVKErrorTooManyRequests = 6;

class EVKTokenExpired : public EVKException {
 public:
  using EVKException::EVKException;
};

enum class TVKAudioSearchSort { vkasDate = 0, vkasDuration = 1, vkasPopularity = 2 };

// `text` with every occurrence of `token`, and the value of every "access_token=",
// replaced by "***".
std::string HideAccessToken(std::string text, std::string_view token);

// What the lists and cursors share: the token and the progress dialog whose cancel
// ends a wait.
class TVKConnection {
 public:
  std::string AccessToken;
  const TProgress* Progress = nullptr;  // null: the process's dialog

  // Calls the method with `query` ("name=value&..." already encoded) and returns the
  // answer's "response". Raises EVKException for an error the API reports (code 6
  // after a few waits), EOnlineError for a failed request or an unreadable answer,
  // EOnlineCancelled when the user cancelled.
  nlohmann::json Call(std::string_view method, const std::string& query) const;
};
using TVKConnectionPtr = std::shared_ptr<TVKConnection>;

class TVKTracks;

// A cursor over the held list: `Load` reads the track at its position.
class TVKTrack {
 public:
  explicit TVKTrack(TVKTracks& owner) : owner_(owner) {}

  int Index = 0;  // in the answer's "response" array
  void Load();

  int32_t aid() const { return id_; }
  int32_t OwnerID() const { return ownerID_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Title() const { return title_; }
  int32_t Duration() const { return duration_; }
  const std::string& URL() const { return url_; }
  int32_t LyricsID() const { return lyricsID_; }
  int32_t AlbumID() const { return albumID_; }
  int32_t Genre() const { return genre_; }

  // Empty without a lyrics id; else asked of the server, line feeds as CR LF.
  std::string Lyrics() const;
  void SetArtist(std::string artist) { artist_ = std::move(artist); }
  void SetTitle(std::string title) { title_ = std::move(title); }
  // Sent by the next Save.
  void SetLyrics(std::string lyrics);
  // Sends artist, title, genre (and the lyrics, when set) and updates the held answer.
  void Save();

 private:
  TVKTracks& owner_;
  int32_t id_ = 0, ownerID_ = 0, duration_ = 0, lyricsID_ = 0, albumID_ = 0, genre_ = 0;
  std::string artist_, title_, url_;
  bool lyricsFlag_ = false;
  std::string lyricsText_;
};

// The OnDownload notification: the percentage so far; setting `abort` stops the transfer.
using TOnDownload = std::function<void(TVKTracks& sender, uint8_t percent, bool& abort)>;

class TVKTracks {
 public:
  explicit TVKTracks(TVKConnectionPtr connection);
  TVKTracks(const TVKTracks&) = delete;
  TVKTracks& operator=(const TVKTracks&) = delete;

  // The user's own tracks, all of them, asked a page at a time.
  void Get();
  void Search(std::string_view q, bool autoComplete, bool lyrics, bool performerOnly, TVKAudioSearchSort sort,
              int offset, int count);
  int Count() const { return count_; }
  // For a search, all the matches the server has; for the user's list, Count.
  int CountResponse() const { return countResponse_; }
  bool FromSearch() const { return search_; }

  // Positions the cursor on track `index` (0-based); the caller then calls Load.
  TVKTrack& GetTrack(int index);
  // Copies a track into the user's (a group's, when groupID > 0) collection; the new id.
  int32_t Add(int32_t audioID, int32_t ownerID, int32_t groupID);
  int32_t Add(int index, int32_t groupID);
  // Album id 0 takes the tracks out of any album.
  void MoveToAlbum(int32_t albumID, const std::vector<int32_t>& audioIDs);
  bool ReorderAfter(int32_t audioID, int32_t after, int32_t ownerID);

  TOnDownload OnDownload;
  // Downloads track `index` to `fileName` through a replacement file. Throws
  // EOnlineError (code: the HTTP status or errno) on failure; an abort from
  // OnDownload returns false and leaves nothing under `fileName` but what was there.
  bool Download(int index, const std::string& fileName);

  // The held answer's "response" array, edited in place by the calls above.
  nlohmann::json& Held() { return held_; }
  const nlohmann::json& Held() const { return held_; }

 private:
  friend class TVKTrack;
  void Hold(nlohmann::json answer, bool search);
  nlohmann::json* HeldTrackByID(int32_t audioID);

  TVKConnectionPtr connection_;
  nlohmann::json held_ = nlohmann::json::array();
  int count_ = 0;
  int countResponse_ = 0;
  bool search_ = false;
  TVKTrack track_;
};

class TVKAlbums;

class TVKAlbum {
 public:
  explicit TVKAlbum(TVKAlbums& owner) : owner_(owner) {}
  int Index = 0;  // in the answer's "response" array
  int32_t OwnerID() const;
  int32_t AlbumID() const;
  std::string Title() const;

 private:
  const nlohmann::json& Item() const;
  TVKAlbums& owner_;
};

class TVKAlbums {
 public:
  explicit TVKAlbums(TVKConnectionPtr connection);
  TVKAlbums(const TVKAlbums&) = delete;
  TVKAlbums& operator=(const TVKAlbums&) = delete;

  // Albums 100 × (page − 1) onward, a hundred at most.
  void Get(int page);
  // Every page in turn; the list holds them all.
  void GetAll();
  int Count() const { return count_; }
  // How many pages of 100 the account has, at least 1.
  int Page() const { return page_; }
  TVKAlbum& GetAlbum(int index);
  std::string GetTitleByID(int32_t albumID) const;
  // Ignoring letter case; 0 when none.
  int32_t GetIDByTitle(std::string_view title) const;
  // Creates the album; the new album id. A held list gains it at its end.
  int32_t Add(const std::string& title, int32_t groupID);

  nlohmann::json& Held() { return held_; }
  const nlohmann::json& Held() const { return held_; }

 private:
  friend class TVKAlbum;
  friend class TVKAudio;
  void Rebuild(nlohmann::json held);

  TVKConnectionPtr connection_;
  nlohmann::json held_ = nlohmann::json::array({0});
  int count_ = 0;
  int page_ = 1;
  TVKAlbum album_;
};

class TVKAudio {
 public:
  TVKAudio();
  const std::string& AccessToken() const { return connection_->AccessToken; }
  // Also the token of the track and album lists.
  void SetAccessToken(std::string token) { connection_->AccessToken = std::move(token); }
  // The progress dialog whose cancel ends the waits (default: the process's).
  void SetProgress(const TProgress* progress) { connection_->Progress = progress; }

  TVKTracks& Tracks() { return tracks_; }
  const TVKTracks& Tracks() const { return tracks_; }
  TVKAlbums& Albums() { return albums_; }
  const TVKAlbums& Albums() const { return albums_; }

  // Deletes the album on the server; its held tracks lose their album, and the held
  // album list loses it.
  void DeleteAlbum(int32_t albumID);

 private:
  TVKConnectionPtr connection_;
  TVKTracks tracks_;
  TVKAlbums albums_;
};

// Reads an answer into the old list layout the lists hold: the "response" array (a
// search's and an album list's led by the total count), tracks with "aid", "album" and
// "genre". Newer answers ({"count", "items"}, "id", "album_id", "genre_id") are turned
// into it. `counted`: the layout begins with the count.
nlohmann::json VKListOf(const nlohmann::json& response, bool counted);

}  // namespace bd
