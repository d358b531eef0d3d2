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

// Each frame goes through the getters of its kind, as the program reads it; frames of
// unknown identifiers through those of the library's own kinds.
void ReadText(const TID3v2Tag& tag, int index) {
  std::vector<std::string> list;
  TID3v2DateTime time;
  tag.GetUnicodeText(index);
  tag.GetUnicodeText(index, true);
  tag.GetUnicodeTextMultiple(index, list);
  tag.GetUnicodeListFrame(index, list);
  tag.GetTime(index, time);
}

void ReadUserText(const TID3v2Tag& tag, int index) {
  std::vector<std::string> list;
  std::string description;
  tag.GetUnicodeUserDefinedTextInformation(index);
  tag.GetUnicodeUserDefinedTextInformationMultiple(index, list, description);
}

void ReadURL(const TID3v2Tag& tag, int index) { tag.GetURL(index); }
void ReadUserURL(const TID3v2Tag& tag, int index) { tag.GetUnicodeUserDefinedURLLink(index); }
void ReadContent(const TID3v2Tag& tag, int index) { tag.GetUnicodeContent(index); }

void ReadPicture(const TID3v2Tag& tag, int index) {
  TMemoryStream picture;
  TID3v2PictureInfo info;
  tag.GetUnicodeCoverPictureStream(index, picture, info);
}

void ReadCounters(const TID3v2Tag& tag, int index) {
  tag.GetPopularimeter(index);
  tag.GetPlayCount(index);
  tag.GetUFID(index);
}

void ReadOwnKinds(const TID3v2Tag& tag, int index) {
  tag.GetSEBRString(index);
  tag.GetSEFC(index);
  uint32_t titleColor = 0;
  uint32_t textColor = 0;
  tag.GetAlbumColors(index, titleColor, textColor);
  std::vector<TID3v2SampleCache> samples;
  uint32_t channels = 0;
  tag.GetSampleCache(index, samples, channels);
}

void ReadFrameContents(const TID3v2Tag& tag, int index) {
  const TFrameID& id = tag.Frames[static_cast<size_t>(index)].ID;
  const std::string_view name(id.data(), id.size());
  if (name == "TXXX") return ReadUserText(tag, index);
  if (name == "WXXX") return ReadUserURL(tag, index);
  if (name == "COMM" || name == "USLT") return ReadContent(tag, index);
  if (name == "APIC") return ReadPicture(tag, index);
  if (name == "POPM" || name == "PCNT" || name == "UFID") return ReadCounters(tag, index);
  if (name[0] == 'T') return ReadText(tag, index);
  if (name[0] == 'W') return ReadURL(tag, index);
  ReadOwnKinds(tag, index);
}

void WriteAndReload(TID3v2Tag& tag) {
  TMemoryStream written;
  if (tag.SaveToStream(written, 0) != id3OK) return;
  written.Seek(0);
  TID3v2Tag reloaded;
  reloaded.LoadFromStream(written);
}

}  // namespace

void FuzzID3v2(std::string_view input) {
  TMemoryStream stream{std::string(input)};
  TID3v2Tag tag;
  if (tag.LoadFromStream(stream) != id3OK) return;
  for (int index = 0; index < tag.FrameCount(); ++index) ReadFrameContents(tag, index);
  TSong song;
  ReadID3v2Fields(tag, song);
  tag.CalculateTagCRC32();
  WriteAndReload(tag);
}

}  // namespace bd::fuzz
