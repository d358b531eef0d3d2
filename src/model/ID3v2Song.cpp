// The song fields and the cover picture of an ID3v2 tag, shared by MP3 and WAV files.

#include "base/Text.h"
#include "formats/ID3v2Library.h"
#include "model/SongFormats.h"

#include <cerrno>
#include <vector>

namespace bd {
namespace {

bool IsFrame(const TID3v2Frame& frame, std::string_view id) { return frame.ID == MakeFrameID(id); }

// Several values, whether in one frame or in repeated frames, read as lines; the
// writer turns the lines back into the values of one frame.
std::string ReadText(const TID3v2Tag& tag, std::string_view id) {
  const TFrameID frameID = MakeFrameID(id);
  std::string text;
  for (int i = 0; i < tag.FrameCount(); ++i) {
    if (tag.Frames[static_cast<size_t>(i)].ID != frameID) continue;
    const std::string value = tag.GetUnicodeText(i);
    if (value.empty()) continue;
    if (!text.empty()) text += "\r\n";
    text += value;
  }
  return text;
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines = text::Split(text, '\n');
  for (std::string& line : lines)
    if (line.ends_with('\r')) line.pop_back();
  return lines;
}

// A text frame stands once in a tag: other readers would show a repeated one's old
// value beside the new one.
void DeleteRepeatedFrames(TID3v2Tag& tag, std::string_view id) {
  const int first = tag.FrameExists(id);
  for (int i = tag.FrameCount() - 1; i > first; --i)
    if (IsFrame(tag.Frames[static_cast<size_t>(i)], id)) tag.DeleteFrame(i);
}

bool WriteText(TID3v2Tag& tag, std::string_view id, const std::string& text) {
  const std::vector<std::string> values = Lines(text);
  const bool written = values.size() > 1 ? tag.SetUnicodeTextMultiple(id, values) : tag.SetUnicodeText(id, text);
  if (written) DeleteRepeatedFrames(tag, id);
  return written;
}

std::string ReadYear(const TID3v2Tag& tag) {
  std::string year = ReadText(tag, "TYER");
  return year.empty() ? ReadText(tag, "TDRC") : year;
}

// Version 2.4 has no TYER: its date is TDRC, where other programs look, so a stray TYER
// goes rather than hold an old year. A version 2.3 tag that carries a TDRC as well gets
// the year in both.
bool WriteYear(TID3v2Tag& tag, const std::string& year) {
  if (tag.MajorVersion == 4) {
    std::erase_if(tag.Frames, [](const TID3v2Frame& frame) { return IsFrame(frame, "TYER"); });
    return WriteText(tag, "TDRC", year);
  }
  return WriteText(tag, "TYER", year) && (tag.FrameExists("TDRC") < 0 || WriteText(tag, "TDRC", year));
}

// The song's comment is the first COMM frame without a description, whatever its
// language: other programs keep their own data in described ones ("iTunNORM" and the
// like). -1 when there is none.
int SongCommentFrame(const TID3v2Tag& tag) {
  for (int i = 0; i < tag.FrameCount(); ++i) {
    const TID3v2Frame& frame = tag.Frames[static_cast<size_t>(i)];
    if (IsFrame(frame, "COMM") && !frame.DecodedData().empty() && tag.GetUnicodeComment(i).Description.empty())
      return i;
  }
  return -1;
}

// Only a tag without such a frame shows its first COMM frame.
std::string ReadComment(const TID3v2Tag& tag) {
  const int frame = SongCommentFrame(tag);
  return tag.GetUnicodeComment(frame >= 0 ? frame : tag.FrameExists("COMM")).Text;
}

// One comment per language and description: the standard allows no twins, and readers
// either drop one or show both.
void DeleteTwinComments(TID3v2Tag& tag, int kept) {
  const TID3v2Content comment = tag.GetUnicodeComment(kept);
  for (int i = tag.FrameCount() - 1; i > kept; --i) {
    if (!IsFrame(tag.Frames[static_cast<size_t>(i)], "COMM")) continue;
    const TID3v2Content other = tag.GetUnicodeComment(i);
    if (other.LanguageID == comment.LanguageID && other.Description == comment.Description) tag.DeleteFrame(i);
  }
}

// The frame keeps its language, so that rewriting it never makes it the twin of another.
bool WriteComment(TID3v2Tag& tag, const std::string& text) {
  const int frame = SongCommentFrame(tag);
  if (frame < 0) return tag.SetUnicodeComment(tag.AddFrame("COMM"), text, "", "eng");
  const TLanguageID language = tag.GetUnicodeComment(frame).LanguageID;
  if (!tag.SetUnicodeComment(frame, text, "", std::string_view(language.data(), language.size()))) return false;
  DeleteTwinComments(tag, frame);
  return true;
}

bool SetFields(TID3v2Tag& tag, const TSong& song) {
  return WriteText(tag, "TIT2", song.Title) && WriteText(tag, "TPE1", song.Artist) &&
         WriteText(tag, "TALB", song.Album) && WriteYear(tag, song.Year) && WriteText(tag, "TRCK", song.Track) &&
         WriteText(tag, "TCON", song.Genre) && WriteComment(tag, song.Comment) &&
         WriteText(tag, "TCOM", song.Composer) && WriteText(tag, "TCOP", song.Copyright) &&
         WriteText(tag, "TENC", song.Encoder) && tag.SetUnicodeUserDefinedURLLink("WXXX", song.URL, "") &&
         tag.SetUnicodeLyrics("USLT", song.Lyrics, "", "eng");
}

}  // namespace

// The system's reason for a failed load or save. Where no system call failed, the
// engine's result picks the nearest system error.
int ErrorOfID3v2Result(int result, int) {
  switch (result) {
    case id3FileBusy:
      return EBUSY;
    case id3ContainerTooLarge:
      return EFBIG;
    case id3UnsupportedVersion:
    case id3RF64NotWave:
      return ENOTSUP;
    case id3NoFrames:
    case id3OnlyEmptyFrames:
      return ENODATA;
    default:
      return 0;
  }
}

void ReadID3v2Fields(const TID3v2Tag& tag, TSong& song) {
  song.Title = ReadText(tag, "TIT2");
  song.Artist = ReadText(tag, "TPE1");
  song.Album = ReadText(tag, "TALB");
  song.Year = ReadYear(tag);
  song.Track = ReadText(tag, "TRCK");
  song.Genre = ReadText(tag, "TCON");
  song.Comment = ReadComment(tag);
  song.Composer = ReadText(tag, "TCOM");
  song.Copyright = ReadText(tag, "TCOP");
  song.URL = tag.GetUnicodeUserDefinedURLLink("WXXX").URL;
  song.Encoder = ReadText(tag, "TENC");
  song.Publisher = ReadText(tag, "TPUB");
  song.Lyrics = NormalizeLyricsLineBreaks(tag.GetUnicodeLyrics("USLT").Text);
}

// A tag that is there but cannot be read is not replaced: what it holds would be lost.
TWriteResult LoadID3v2ForWriting(TID3v2Tag& tag, const std::string& fileName) {
  return CallEngine([&] { return tag.LoadFromFile(fileName); }, {id3OK, id3NoTag}, ErrorOfID3v2Result);
}

// Every field is written, an empty one as an empty frame.
TWriteResult SetID3v2Fields(TID3v2Tag& tag, const TSong& song) {
  // A value beyond what a frame can hold.
  return SetFields(tag, song) ? TWriteResult::Success() : TWriteResult::FromError(EFBIG);
}

TWriteResult SaveID3v2Tag(TID3v2Tag& tag, const std::string& fileName) {
  // With nothing to write, a file without a tag is left as it is.
  if (!tag.Loaded && tag.CalculateTotalFramesSize() == 0) return TWriteResult::Success();
  return CallEngine([&] { return tag.SaveToFile(fileName); }, {id3OK}, ErrorOfID3v2Result);
}

bool ReadID3v2Cover(const std::string& fileName, std::string& picture) {
  TID3v2Tag tag;
  tag.LoadFromFile(fileName);
  TMemoryStream stream;
  TID3v2PictureInfo info;
  if (!tag.GetUnicodeCoverPictureStream("APIC", stream, info)) return false;
  picture = stream.TakeBytes();
  return true;
}

// Only the first picture is the cover: any further pictures stay as they are.
TWriteResult WriteID3v2Cover(const std::string& fileName, const std::string* jpeg) {
  TID3v2Tag tag;
  if (TWriteResult loaded = LoadID3v2ForWriting(tag, fileName); !loaded) return loaded;
  int cover = tag.FrameExists("APIC");
  if (jpeg == nullptr) {
    if (cover < 0) return TWriteResult::Success();
    tag.DeleteFrame(cover);
  } else {
    if (cover < 0) cover = tag.AddFrame("APIC");
    TMemoryStream picture(*jpeg);
    if (!tag.SetUnicodeCoverPictureFromStream(cover, " ", picture, "image/jpg", 0))
      return TWriteResult::FromError(EFBIG);
  }
  return SaveID3v2Tag(tag, fileName);
}

}  // namespace bd
