#pragma once
// The Discogs database: release search by text and the track list of one release.
// Answers are JSON; a failure of the request or of the answer is thrown as
// EOnlineError with a message the album window shows after its prefix.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// One search result; names as in the answer.
struct TDiscogsReleaseList {
  std::vector<std::string> style;
  std::string thumb;
  std::vector<std::string> format;
  std::string country;
  std::vector<std::string> barcode;
  std::string uri;  // the release's page path on the web site
  std::vector<std::string> ReleaseLabel;  // the answer's "label"
  std::string catno;
  std::string year;  // empty when the answer has none
  std::vector<std::string> genre;
  std::string title;
  std::string resource_url;  // the API address of the whole release
  int32_t id = 0;
};

struct TDiscogsArtist {
  std::string join, name, anv, tracks, role, resource_url;
  int32_t id = 0;
};

struct TDiscogsTrack {
  std::string duration, position, title;
  TDiscogsArtist artist;  // the first credited artist; all empty when none
};

struct TDiscogsImage {
  std::string uri;
  int32_t height = 0;
  int32_t width = 0;
  std::string resource_url;
  std::string type_;  // the answer's "type"
  std::string uri150;
};

struct TDiscogsRelease {
  std::string Title;
  std::string URL;  // the release's "uri"
  TDiscogsArtist Artist;  // the release's first artist
  std::vector<TDiscogsTrack> Tracks;
  std::vector<TDiscogsImage> Images;
};

// The results of a search answer, in order. Throws EOnlineError for an answer that is
// not a JSON object with a "results" array.
std::vector<TDiscogsReleaseList> ReadDiscogsSearch(std::string_view json);
// A release answer. Throws EOnlineError when it is no JSON object or lacks "artists" or
// "tracklist".
TDiscogsRelease ReadDiscogsRelease(std::string_view json);

// The album window's line for a result: the title, with " (year)" when there is one.
std::string DiscogsResultCaption(const TDiscogsReleaseList& result);
// The web page of a result on the Discogs site.
std::string DiscogsPageURL(const TDiscogsReleaseList& result);

// The client. Its requests go to the API host of the settings; the search needs the
// personal token of the settings ("DiscogsToken"), the release lookup does not.
class TDiscogs {
 public:
  // GET /database/search?q=<query>&type=release.
  void ReleasesSearch(std::string_view query);
  // GET `url` (on the API host) and read it as a search answer.
  void ReleasesSearchCustom(const std::string& url);
  int ReleasesCount() const { return static_cast<int>(releases_.size()); }
  const TDiscogsReleaseList& GetReleases(int index) const { return releases_.at(static_cast<size_t>(index)); }

  // GET a result's resource_url and read the release.
  void ReleaseLookup(const std::string& resourceUrl);
  const std::string& JSONRelease() const { return jsonRelease_; }
  const std::string& ReleaseTitle() const { return release_.Title; }
  const std::string& ReleaseURL() const { return release_.URL; }
  const TDiscogsArtist& ReleaseArtist() const { return release_.Artist; }
  int ReleaseTrackCount() const { return static_cast<int>(release_.Tracks.size()); }
  const TDiscogsTrack& GetReleaseTrack(int index) const { return release_.Tracks.at(static_cast<size_t>(index)); }
  int ReleaseImageCount() const { return static_cast<int>(release_.Images.size()); }
  const TDiscogsImage& GetReleaseImage(int index) const { return release_.Images.at(static_cast<size_t>(index)); }

 private:
  std::vector<TDiscogsReleaseList> releases_;
  std::string jsonRelease_;
  TDiscogsRelease release_;
};

}  // namespace bd
