#pragma once
// Cover pictures of a MusicBrainz release from the Cover Art Archive: the release's
// images with their kinds ("Front", "Back" ...), the original picture and the sizes
// the archive offers of it, and the download of one of them.

#include "model/CoverImage.h"

#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TCoverArtSize {
  std::string Name;  // "250", "500", "1200" (the longer side in pixels), or "original"
  std::string URL;
};

struct TCoverArtImage {
  bool Front = false;
  std::vector<std::string> Types;
  // The sizes offered, smallest first, the original picture last.
  std::vector<TCoverArtSize> Sizes;
};

// The images of a release answer, in answer order. Throws EOnlineError when it is not
// a JSON object with an "images" array.
std::vector<TCoverArtImage> ReadCoverArtImages(std::string_view json);

// A MusicBrainz identifier: 36 characters, hexadecimal digits and hyphens 8-4-4-4-12.
bool IsMusicBrainzId(std::string_view text);

class TCoverArtArchive {
 public:
  // GET /release/<mbid> of the archive. A release without pictures gives no images;
  // a malformed identifier, a failed request or answer throw EOnlineError.
  void LookupRelease(std::string_view releaseId);
  int ImageCount() const { return static_cast<int>(images_.size()); }
  const TCoverArtImage& Image(int index) const { return images_.at(static_cast<size_t>(index)); }
  // The first front cover, or -1.
  int FrontIndex() const;

  // Downloads a picture (the archive hands its files out through redirects to its
  // storage host). Throws EOnlineError for a failed request or a picture that is not
  // a JPEG one; the previous picture then stays.
  const TCoverImage& GetImage(const std::string& url);

 private:
  std::vector<TCoverArtImage> images_;
  TCoverImage image_;
};

}  // namespace bd
