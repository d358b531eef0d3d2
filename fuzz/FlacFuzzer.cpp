// Native and Ogg FLAC: STREAMINFO, the Vorbis comments and the PICTURE blocks.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/FlacTagLibrary.h"

namespace bd::fuzz {

void FuzzFlac(std::string_view input) {
  TFlacTag flac;
  flac.LoadFromFile(InputFile(input, ".flac"));
  for (const TVorbisComment& comment : flac.Tags) {
    GetAsText(comment);
    GetAsList(comment);
  }
  for (int index = 0; index < flac.CoverArtCount(); ++index) {
    TMemoryStream picture;
    TFlacTagCoverArtInfo info;
    flac.GetCoverArt(index, picture, info);
  }
  flac.VendorText();
  flac.Duration();
  flac.Ratio();
  flac.ChannelMode();
  flac.CalculateTagSize(true);
}

}  // namespace bd::fuzz
