// The ID3v1 tag and the Lyrics3 v2 block in front of it, at the end of the input.

#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/ID3v1.h"

namespace bd::fuzz {

void FuzzID3v1(std::string_view input) {
  TMemoryStream stream{std::string(input)};
  TID3v1 tag;
  if (!tag.ReadFromStream(stream)) return;
  tag.TrackString();
  tag.Genre();
  tag.HasLyrics();
  tag.TagSize();
}

}  // namespace bd::fuzz
