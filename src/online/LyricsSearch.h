#pragma once
// Song lyrics from ordinary lyrics sites. The sites are data: "lyrics.js" lists them,
// each with an address mask that makes a song's page address from its artist and
// title, and a rule naming the page element that holds the lyrics (LyricsHtml.h).
//
// lyrics.js is one JSON object: {"data": [SERVICE, ...]} where each SERVICE has the
// strings "name" (the menu caption), "url" (a mask such as
// "https://site/<artist urlclear url>/<title url>.html"), "lyricsblock" ("class=VALUE"
// or "id=VALUE") and "image" (the site's icon file in Base64, may be empty). Other
// members are ignored. The file is UTF-8 (with or without a byte-order mark) or UTF-16
// with its mark; without a mark, text that is not UTF-8 is read in the 8-bit code page.

#include "model/Song.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TLyricsService {
  std::string Name;
  std::string URL;  // an address mask
  std::string LyricsBlock;
  std::string Image;  // Base64 of an icon file
};

// Expands an address mask for a song (the mask language lives above this floor).
using TAddressMask = std::function<std::string(std::string_view mask, const TSong& song)>;

// The reasons a look-up gives for failing.
inline constexpr std::string_view kLyricsEmpty = "Пустый текст";
inline constexpr std::string_view kLyricsMoved = "Эта песня не найдена";
inline constexpr std::string_view kLyricsNotFound = "Не найдено";
inline constexpr std::string_view kLyricsConnectionReset = "Соединение разорвано";
inline constexpr std::string_view kLyricsHostNotFound = "Сервер не найден";
inline constexpr std::string_view kLyricsErrorNumber = "Ошибка №";

// The service file: the user's "lyrics.js" in the settings folder, else the factory one.
std::string LyricsServiceFile(const std::string& factorySettingsFolder);

// The reason for a failed request's error code (an HTTP status or a socket error).
std::string LyricsErrorText(int errorCode);

// The services of a service file's text. Throws EOnlineError when it is not such a
// JSON object.
std::vector<TLyricsService> ReadLyricsServices(std::string_view text);

class TLyricsSearch {
 public:
  explicit TLyricsSearch(TAddressMask addressMask) : addressMask_(std::move(addressMask)) {}

  // Empties the list and reads the file; false when it does not exist. Throws
  // EOnlineError for a file that cannot be read as a service file.
  bool LoadFromFile(const std::string& fileName);
  int ServiceCount() const { return static_cast<int>(services_.size()); }
  const TLyricsService& Service(int index) const { return services_.at(static_cast<size_t>(index)); }
  // The icon file's bytes of a service; empty for an invalid index.
  std::string GetIcon(int index) const;

  // Looks one song up on one service: true with Lyrics set, or false with
  // LyricsErrorMsg set. Network failures are reasons, never exceptions; only a
  // missing setting (the project address of the User-Agent) and the user's cancel
  // in the progress dialog (EOnlineCancelled) are thrown. A 301 answer is not
  // followed: the sites answer so for songs they do not have.
  bool LyricsLookup(int serviceIndex, std::string_view artist, std::string_view title);

  const std::string& Lyrics() const { return lyrics_; }
  const std::string& LyricsURL() const { return lyricsURL_; }
  const std::string& LyricsErrorMsg() const { return lyricsErrorMsg_; }

 private:
  TAddressMask addressMask_;
  std::vector<TLyricsService> services_;
  std::string lyrics_;
  std::string lyricsURL_;
  std::string lyricsErrorMsg_;
};

}  // namespace bd
