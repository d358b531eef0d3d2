// The APEv2 tag at the end of the input: its items as text, as lists and as pictures.

#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/APEv2Library.h"

namespace bd::fuzz {

void FuzzAPEv2(std::string_view input) {
  TMemoryStream stream{std::string(input)};
  TAPEv2Tag tag;
  if (tag.LoadFromStream(stream) != apeOK) return;
  for (int index = 0; index < tag.FrameCount(); ++index) {
    const TAPEv2Frame& frame = tag.Frames[index];
    GetAsText(frame);
    GetAsList(frame);
    if (!IsCoverArt(frame)) continue;
    TMemoryStream picture;
    TAPEv2PictureFormat format = pfUnknown;
    std::string description;
    tag.GetPictureFromFrame(index, picture, format, description);
  }
  tag.CalculateTagSize();
}

}  // namespace bd::fuzz
