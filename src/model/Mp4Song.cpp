// MP4 songs (.mp4, .m4a, .m4b): the iTunes items of the file, its cover and the
// properties of its audio track.

#include "base/Text.h"
#include "formats/MP4TagLibrary.h"
#include "model/SongFormats.h"

#include <cerrno>
#include <charconv>
#include <cmath>

namespace bd {
namespace {

struct TTextItem {
  TAtomName Name;
  TCompactText TSong::*Field;
};

// The items that hold a song field as text. The encoded-by text is written back to the
// item it is read from: "©too" names the encoding tool, which a song never shows, so
// writing the field there would replace or delete what the user cannot see.
constexpr TTextItem kTextItems[] = {
    {TAtomName("©nam"), &TSong::Title},     {TAtomName("©ART"), &TSong::Artist},
    {TAtomName("©alb"), &TSong::Album},     {TAtomName("©day"), &TSong::Year},
    {TAtomName("©cmt"), &TSong::Comment},   {TAtomName("©wrt"), &TSong::Composer},
    {TAtomName("©url"), &TSong::URL},       {TAtomName("cprt"), &TSong::Copyright},
    {TAtomName("©enc"), &TSong::Encoder},   {TAtomName("©lyr"), &TSong::Lyrics},
};

constexpr TAtomName kCover("covr");

// The system's reason for a refused load or save; the engine sets no error number of its
// own, so only a failed system call leaves one worth showing.
int ErrorOfResult(int result, int error) {
  switch (result) {
    case mp4CannotOpen:
      // EAGAIN: another process holds the file open for writing.
      return error != 0 && error != EAGAIN ? 0 : EBUSY;
    case mp4NotMP4:
    case mp4OffsetsNotCorrected:
      return ENOTSUP;
    default:
      return 0;
  }
}

// An item list that cannot be read whole is not replaced: the items after the damage
// would be lost.
TWriteResult LoadForWriting(TMP4Tag& tag, const std::string& fileName) {
  return CallEngine([&] { return tag.LoadFromFile(fileName); }, {mp4OK, mp4NoItemList}, ErrorOfResult);
}

// A file whose last items go loses its item list: an empty one is not written.
TWriteResult Save(TMP4Tag& tag, const std::string& fileName) {
  return CallEngine([&] { return tag.CalculateSize() == 0 ? tag.RemoveFromFile(fileName) : tag.SaveToFile(fileName); },
                    {mp4OK}, ErrorOfResult);
}

// The number before a "/" total, blanks aside; 0 for anything but a plain number that
// fits the item.
uint16_t TrackNumber(std::string_view track) {
  track = text::Trim(track.substr(0, track.find('/')));
  uint16_t number = 0;
  const auto [end, error] = std::from_chars(track.data(), track.data() + track.size(), number);
  return error == std::errc() && end == track.data() + track.size() ? number : 0;
}

// The stream properties stay as they were when the file has no audio track.
void ReadPerformance(TStream& file, TSongPerformance& performance) {
  TMP4StreamInfo info;
  if (!ReadMP4StreamInfo(file, info)) return;
  performance.FileSize = info.FileSize;
  performance.Duration = info.Duration;
  performance.BitRateInt = static_cast<int32_t>(std::nearbyint(info.BitRate / 1000.0));
  performance.BitRate = std::to_string(performance.BitRateInt);
  performance.SampleRate = std::to_string(info.SampleRate);
  performance.Channel = std::to_string(info.Channels);
}

}  // namespace

void ReadMP4Song(const std::string& fileName, TSong& song) {
  TMP4Tag tag;
  tag.SkipPictureData = true;
  // The items and the audio track come through one open.
  const auto file = TFileStream::Open(fileName, TOpenMode::Read);
  if (file) tag.LoadFromFile(*file, fileName);
  for (const TTextItem& item : kTextItems) song.*item.Field = tag.GetText(item.Name);
  // "0" without a track number: the song list shows it empty.
  song.Track = std::to_string(tag.GetTrack());
  song.Genre = tag.GetGenre();
  song.Lyrics = NormalizeLyricsLineBreaks(song.Lyrics);
  if (file) ReadPerformance(*file, song.Performance);
}

// The total after a slash in the song's track is not taken: the file keeps its own. A
// field the song leaves as it was read stays as the file holds it: several values are
// read as one text, one per line, which written back would become one value.
TWriteResult WriteMP4Song(const std::string& fileName, const TSong& song) {
  TMP4Tag tag;
  if (TWriteResult loaded = LoadForWriting(tag, fileName); !loaded) return loaded;
  const bool tagged = tag.CalculateSize() != 0;
  for (const TTextItem& item : kTextItems)
    if (song.*item.Field != tag.GetText(item.Name)) tag.SetText(item.Name, song.*item.Field);
  tag.SetTrack(TrackNumber(song.Track), tag.GetTotalTracks());
  if (song.Genre != tag.GetGenre()) tag.SetGenre(song.Genre);
  // A file without items already holds a song without fields.
  if (!tagged && tag.CalculateSize() == 0) return TWriteResult::Success();
  return Save(tag, fileName);
}

bool ReadMP4Cover(const std::string& fileName, std::string& picture) {
  TMP4Tag tag;
  tag.LoadFromFile(fileName);
  for (const auto& item : tag.Atoms()) {
    if (item->ID != kCover || item->Count() == 0) continue;
    const std::string& bytes = item->Datas().front()->Data;
    if (bytes.starts_with("\xFF\xD8")) {
      picture = bytes;
      return true;
    }
  }
  return false;
}

// The cover is the first picture of each "covr" item; further pictures stay. A written
// picture is declared JPEG, whatever the picture it replaces was.
TWriteResult WriteMP4Cover(const std::string& fileName, const std::string* jpeg) {
  TMP4Tag tag;
  if (TWriteResult loaded = LoadForWriting(tag, fileName); !loaded) return loaded;
  if (jpeg == nullptr) {
    bool removed = false;
    for (const auto& item : tag.Atoms())
      if (item->ID == kCover && item->Count() > 0) removed = item->DeleteData(0) || removed;
    if (!removed) return TWriteResult::Success();
  } else {
    TMP4Atom* cover = tag.FindAtom(kCover);
    if (cover == nullptr) cover = &tag.AddAtom(kCover);
    TMP4AtomData& picture = cover->Count() > 0 ? *cover->Datas().front() : cover->AddData();
    picture.Data = *jpeg;
    picture.DataType = kMP4DataJPEG;
  }
  return Save(tag, fileName);
}

}  // namespace bd
