// An ID3v2 tag at the start of the input, or in the tag chunk of a RIFF, RF64 or AIFF
// container there: loaded, every frame read through the content getters, and written
// back and loaded again.

#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/ID3v2Library.h"
#include "model/SongFormats.h"

#include <vector>

namespace bd::fuzz {
namespace {

void ReadFrameContents(const TID3v2Tag& tag, int index) {
  std::vector<std::string> list;
  std::string description;
  tag.GetUnicodeText(index);
  tag.GetUnicodeText(index, true);
  tag.GetUnicodeTextMultiple(index, list);
  tag.GetUnicodeContent(index);
  TMemoryStream picture;
  TID3v2PictureInfo pictureInfo;
  tag.GetUnicodeCoverPictureStream(index, picture, pictureInfo);
  tag.GetURL(index);
  tag.GetUnicodeUserDefinedURLLink(index);
  tag.GetUnicodeUserDefinedTextInformation(index);
  tag.GetUnicodeUserDefinedTextInformationMultiple(index, list, description);
  tag.GetUnicodeListFrame(index, list);
  tag.GetPopularimeter(index);
  tag.GetPlayCount(index);
  tag.GetUFID(index);
  TID3v2DateTime time;
  tag.GetTime(index, time);
  tag.GetSEBRString(index);
  tag.GetSEFC(index);
  uint32_t titleColor = 0;
  uint32_t textColor = 0;
  tag.GetAlbumColors(index, titleColor, textColor);
  std::vector<TID3v2SampleCache> samples;
  uint32_t channels = 0;
  tag.GetSampleCache(index, samples, channels);
}

void WriteAndReload(TID3v2Tag& tag) {
  TMemoryStream written;
  if (tag.SaveToStream(written, 0) != id3result::kOk) return;
  written.Seek(0);
  TID3v2Tag reloaded;
  reloaded.LoadFromStream(written);
}

}  // namespace

void FuzzID3v2(std::string_view input) {
  TMemoryStream stream{std::string(input)};
  TID3v2Tag tag;
  if (tag.LoadFromStream(stream) != id3result::kOk) return;
  for (int index = 0; index < tag.FrameCount(); ++index) ReadFrameContents(tag, index);
  TSong song;
  ReadID3v2Fields(tag, song);
  tag.CalculateTagCRC32();
  WriteAndReload(tag);
}

}  // namespace bd::fuzz
