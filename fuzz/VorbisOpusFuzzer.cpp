// Ogg Vorbis and Opus: the identification and comment headers, the comments as text and
// lists, their cover pictures, and the stream properties.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"

namespace bd::fuzz {

void FuzzVorbisOpus(std::string_view input) {
  TOggVorbis ogg;
  ogg.LoadFromFile(InputFile(input, ".ogg"));
  const TOpusTag& tag = ogg.OpusTag();
  for (int index = 0; index < tag.Count(); ++index) {
    const TOpusTagFrame& frame = tag.Frames[index];
    GetAsText(frame);
    GetAsList(frame);
    if (frame.Format != otffCoverArt) continue;
    TMemoryStream picture;
    TOpusVorbisCoverArtInfo info;
    tag.GetCoverArtFromFrame(index, picture, info);
  }
  tag.CalculateTagSize(true);
}

}  // namespace bd::fuzz
