// WAV songs: the ID3v2 tag of the RIFF file and the stream properties of its format. A
// file's INFO list, which other programs show in place of the tag, gets the fields too.

#include "formats/WavAudio.h"
#include "model/SongFormats.h"

#include <cerrno>
#include <cmath>

namespace bd {
namespace {

// The INFO items that ffmpeg reads as these fields (TagLib all but ICOP and ITCH).
struct TInfoField {
  std::string_view ID;
  TCompactText TSong::*Field;
};
constexpr TInfoField kInfoFields[] = {
    {"INAM", &TSong::Title}, {"IART", &TSong::Artist},  {"IPRD", &TSong::Album},     {"ICRD", &TSong::Year},
    {"IGNR", &TSong::Genre}, {"ICMT", &TSong::Comment}, {"ICOP", &TSong::Copyright}, {"ITCH", &TSong::Encoder},
};

// Programs keep the track number in ITRK or in IPRT, as ffmpeg does; a file without
// either gets IPRT.
void SetInfoTrack(TRiffInfo& info, const std::string& track) {
  const bool inTrackItem = info.ItemExists("ITRK");
  if (inTrackItem) info.SetText("ITRK", track);
  if (!inTrackItem || info.ItemExists("IPRT")) info.SetText("IPRT", track);
}

// The items follow the fields, but for a field that the tag held empty and the song
// leaves empty: the item is a value the song never showed, and it stays.
void SetInfoFields(TRiffInfo& info, const TSong& song, const TSong& read) {
  const auto written = [&](TCompactText TSong::*field) { return !(song.*field).empty() || !(read.*field).empty(); };
  for (const TInfoField& field : kInfoFields)
    if (written(field.Field)) info.SetText(field.ID, song.*field.Field);
  if (written(&TSong::Track)) SetInfoTrack(info, song.Track);
}

void ReadStream(const TWAVfile& wav, TSongPerformance& performance) {
  performance.Duration = wav.Duration();
  performance.BitRateInt = static_cast<int32_t>(std::lround(wav.Bitrate()));
  performance.BitRate = std::to_string(performance.BitRateInt);
  performance.SampleRate = std::to_string(wav.SampleRate());
  performance.Channel = wav.ChannelMode();
  performance.Encoder = wav.Format();
}

}  // namespace

void ReadWAVSong(const std::string& fileName, TSong& song) {
  TWAVfile wav;
  wav.ID3v2().SkipPictureData = true;
  wav.ReadFromFile(fileName);
  ReadID3v2Fields(wav.ID3v2(), song);
  ReadStream(wav, song.Performance);
}

// A file without an INFO list gets none.
TWriteResult WriteWAVSong(const std::string& fileName, const TSong& song) {
  TID3v2Tag tag;
  TWriteResult result = LoadID3v2ForWriting(tag, fileName);
  TSong read;
  if (result) ReadID3v2Fields(tag, read);
  if (result) result = SetID3v2Fields(tag, song);
  if (!result) return result;
  TRiffInfo info;
  if (!info.LoadFromFile(fileName)) return SaveID3v2Tag(tag, fileName);
  SetInfoFields(info, song, read);
  return CallEngine([&] { return SaveID3v2AndRiffInfo(fileName, tag, info); }, {id3OK}, ErrorOfID3v2Result);
}

}  // namespace bd
