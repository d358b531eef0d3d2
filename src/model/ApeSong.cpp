// Monkey's Audio songs: the items of the APEv2 tag and the stream properties of the
// Monkey's Audio header.

#include "base/Text.h"
#include "formats/Monkey.h"
#include "model/SongFormats.h"

#include <cerrno>
#include <vector>

namespace bd {
namespace {

constexpr std::string_view kCoverItem = "Cover Art (front)";

struct TApeField {
  std::string_view Name;  // as written; read in any letter case
  TCompactText TSong::*Field;
  bool Lines = false;  // line breaks are the text's own, not separators of values
};

// In the order of writing.
const TApeField kApeFields[] = {
    {"Track", &TSong::Track},         {"Title", &TSong::Title},         {"Artist", &TSong::Artist},
    {"Album", &TSong::Album},         {"Year", &TSong::Year},           {"Genre", &TSong::Genre},
    {"Comment", &TSong::Comment, true}, {"Composer", &TSong::Composer}, {"Band", &TSong::Band},
    {"Copyright", &TSong::Copyright}, {"URL", &TSong::URL},             {"Encoder", &TSong::Encoder},
    {"Publisher", &TSong::Publisher}, {"Lyrics", &TSong::Lyrics, true},
};

// An item holds several values separated by a zero byte; a song shows them one per
// line, as it shows the values of an ID3v2 text frame.
std::string ValuesAsLines(std::string text) {
  text::ReplaceAll(text, std::string(1, '\0'), "\r\n");
  return text;
}

std::string LinesAsValues(std::string text) {
  text::ReplaceAll(text, "\r\n", std::string(1, '\0'));
  return text;
}

void ReadStream(const TMonkey& monkey, TSongPerformance& performance) {
  performance.FileSize = monkey.FileSize();
  performance.Duration = monkey.Duration();
  performance.BitRateInt = monkey.Bitrate();
  performance.BitRate = std::to_string(monkey.Bitrate());
  performance.SampleRate = std::to_string(monkey.SampleRate());
  performance.Channel = std::to_string(monkey.Channels());
}

// The system's reason for a failed save. Where no system call failed, the engine's result
// picks the nearest system error.
int ErrorOfResult(int result, int) {
  switch (result) {
    case apeBadVersion:
      return ENOTSUP;
    case apeCannotOpen:
    case apeFailed:
      return 0;
    default:
      return kDamagedFile;
  }
}

// A tag left without items is taken out of the file: an empty tag cannot be saved, and
// the old items must not stay behind.
TWriteResult SaveApeTag(TAPEv2Tag& tag, const std::string& fileName) {
  tag.RemoveEmptyFrames();
  return CallEngine([&] { return tag.FrameCount() > 0 ? tag.SaveToFile(fileName) : tag.RemoveFromFile(fileName); },
                    {apeOK}, ErrorOfResult);
}

// The first item of the name gets the value and any later ones go, since readers may
// take either; an empty value removes them all.
void SetApeItem(TAPEv2Tag& tag, std::string_view name, const std::string& value) {
  tag.Frames.SetValues(name, text::Trim(value).empty() ? std::vector<std::string>{} : std::vector{value});
}

}  // namespace

void ReadAPESong(const std::string& fileName, TSong& song) {
  TMonkey monkey;
  monkey.LoadFromFile(fileName);
  for (const TAPEv2Frame& frame : monkey.APEv2().Frames) {
    if (frame.Format != ffText) continue;
    for (const TApeField& field : kApeFields)
      if (FrameNamesMatch(frame.Name, field.Name)) song.*field.Field = ValuesAsLines(GetAsText(frame));
  }
  ReadStream(monkey, song.Performance);
}

TWriteResult WriteAPESong(const std::string& fileName, const TSong& song) {
  TAPEv2Tag tag;
  tag.LoadFromFile(fileName);
  for (const TApeField& field : kApeFields)
    SetApeItem(tag, field.Name, field.Lines ? (song.*field.Field).str() : LinesAsValues(song.*field.Field));
  return SaveApeTag(tag, fileName);
}

namespace {

// Only binary items hold pictures.
bool PictureOfItem(TAPEv2Tag& tag, int index, std::string& picture) {
  TMemoryStream stream;
  TAPEv2PictureFormat format = pfUnknown;
  std::string description;
  if (tag.Frames[index].Format != ffBinary || !tag.GetPictureFromFrame(index, stream, format, description))
    return false;
  picture = stream.TakeBytes();
  return true;
}

}  // namespace

// The front cover item, which the cover is written to, is the cover; without one, the
// first picture found. A new front cover goes after the other items, so taking the
// first picture would show an old back cover in its place.
bool ReadAPECover(const std::string& fileName, std::string& picture) {
  TAPEv2Tag tag;
  tag.LoadFromFile(fileName);
  const int front = tag.FrameExists(kCoverItem);
  if (front >= 0 && PictureOfItem(tag, front, picture)) return true;
  for (int i = 0; i < tag.FrameCount(); ++i)
    if (PictureOfItem(tag, i, picture)) return true;
  return false;
}

TWriteResult WriteAPECover(const std::string& fileName, const std::string* jpeg) {
  TAPEv2Tag tag;
  tag.LoadFromFile(fileName);
  const int cover = tag.FrameExists(kCoverItem);
  if (jpeg == nullptr) {
    if (cover < 0) return TWriteResult::Success();
    tag.DeleteFrame(cover);
  } else {
    TMemoryStream picture(*jpeg);
    if (cover < 0)
      tag.AddPictureFrame(std::string(kCoverItem), picture, "");
    else
      tag.SetPictureFrame(cover, picture, "");
  }
  return SaveApeTag(tag, fileName);
}

}  // namespace bd
