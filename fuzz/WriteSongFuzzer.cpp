// A song of one format loaded, given new fields and a cover, saved and loaded again, as
// the tag editor does: a save that fails leaves the file byte for byte; one that
// succeeds reads back what it wrote and keeps the audio.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/FlacTagLibrary.h"
#include "formats/MP4Stream.h"
#include "formats/MpegAudio.h"
#include "formats/WMAFile2.h"
#include "model/MetaData.h"
#include "model/SongFormats.h"

#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace bd::fuzz {
namespace {

std::string WholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "write fault: %s\n", what.c_str());
  std::abort();
}

// The bytes of the audio stream as the format's engine finds them, where it says.
std::optional<std::string> AudioBytes(TSongFormat format, const std::string& path) {
  const std::string file = WholeFile(path);
  const auto slice = [&](int64_t begin, int64_t end) -> std::optional<std::string> {
    if (begin < 0 || end <= begin || end > static_cast<int64_t>(file.size())) return std::nullopt;
    return file.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin));
  };
  switch (format) {
    case TSongFormat::Mp3: {
      TMpegAudio mpeg;
      if (!mpeg.ReadFromFile(path) || !mpeg.Valid()) return std::nullopt;
      return slice(mpeg.MPEGStart(), mpeg.MPEGEnd());
    }
    case TSongFormat::Flac: {
      TFlacTag flac;
      if (flac.LoadFromFile(path) != flacOK) return std::nullopt;
      return slice(flac.AudioOffset(), static_cast<int64_t>(file.size()));
    }
    case TSongFormat::Wma: {
      TWMAFile2 wma;
      if (!wma.ReadFromFile(path)) return std::nullopt;
      return slice(wma.HeaderSize(), static_cast<int64_t>(file.size()));
    }
    case TSongFormat::Mp4: {
      TMemoryStream stream{std::string(file)};
      const auto mdat = FindChildAtom(stream, 0, stream.Size(), TAtomName::FromBytes("mdat"));
      if (!mdat || mdat->Truncated) return std::nullopt;
      return slice(mdat->PayloadOffset(), mdat->End());
    }
    default: return std::nullopt;
  }
}

TSong NewFields() {
  TSong song;
  song.Title = "Звезда по имени Солнце";
  song.Artist = "Кино";
  song.Album = "Звезда по имени Солнце";
  song.Year = "1989";
  song.Track = "1";
  song.Genre = "Rock";
  song.Comment = "Комментарий";
  song.Composer = "Виктор Цой";
  song.Copyright = "© 1989";
  song.URL = "http://example.org/";
  song.Encoder = "Brevant";
  song.Lyrics = "Белый снег, серый лёд\r\nНа растрескавшейся земле";
  return song;
}

// A complete JPEG of one grey pixel.
std::string Cover() {
  static const unsigned char kJpeg[] = {
      0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09,
      0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12, 0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F,
      0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20, 0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29,
      0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27, 0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF,
      0xC0, 0x00, 0x0B, 0x08, 0x00, 0x01, 0x00, 0x01, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09,
      0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x2A, 0x9F, 0xFF, 0xD9};
  return {reinterpret_cast<const char*>(kJpeg), sizeof kJpeg};
}

// A save that failed must have left the file as it was.
void JudgeSave(const TWriteResult& saved, const std::string& path, const std::string& before, const char* what) {
  if (!saved && WholeFile(path) != before)
    Fault(std::string(what) + " failed (" + saved.Reason() + ") but changed the file");
}

void ExpectFields(const TSong& written, const TSong& read) {
  for (const TCommentField& field : kCommentFields) {
    if (written.*field.Field != read.*field.Field)
      Fault(std::string(field.Name) + " reads back as \"" + read.*field.Field + "\"");
  }
}

// What an Ogg stream without granule positions lasts is estimated from the file's size,
// and a Monkey's Audio header is searched for, in damaged files even inside the old tag:
// a tag of another size changes both. The other formats read their stream alone.
bool StreamReadsAlone(TSongFormat format) { return format != TSongFormat::Ogg && format != TSongFormat::Ape; }

void ExpectSamePerformance(const TSong& before, const TSong& after) {
  const TSongPerformance& a = before.Performance;
  const TSongPerformance& b = after.Performance;
  if (a.Duration != b.Duration || a.SampleRate != b.SampleRate || a.Channel != b.Channel)
    Fault("the stream reads differently after the save");
}

}  // namespace

void WriteSongRoundTrip(std::string_view input, std::string_view extension) {
  SilenceUserInterface();
  const std::string path = InputFile(input, extension);
  const TSongFormat format = FormatOfFile(path);
  TSong before;
  if (!ReadSong(path, before)) return;
  const std::optional<std::string> audio = AudioBytes(format, path);

  std::string bytes = WholeFile(path);
  const TSong song = NewFields();
  const TWriteResult fields = WriteSong(path, song);
  JudgeSave(fields, path, bytes, "the fields' save");
  bytes = WholeFile(path);
  const auto& io = SongFormatIO(format);
  const std::string cover = Cover();
  const TWriteResult covered = io.WriteCover ? io.WriteCover(path, &cover) : TWriteResult::Failure("");
  JudgeSave(covered, path, bytes, "the cover's save");

  TSong after;
  if ((fields || covered) && !ReadSong(path, after)) Fault("a saved song no longer reads");
  if (fields) ExpectFields(song, after);
  if ((fields || covered) && StreamReadsAlone(format)) ExpectSamePerformance(before, after);
  std::string picture;
  if (covered && !(io.ReadCover && io.ReadCover(path, picture) && picture == cover))
    Fault("the saved cover does not read back");
  if (audio && (fields || covered) && WholeFile(path).find(*audio) == std::string::npos)
    Fault("the audio changed");
}

// A CUE sheet's first track renamed: the sheet keeps its tracks and reads the new name.
void FuzzWriteCue(std::string_view input) {
  SilenceUserInterface();
  const std::string path = InputFile(input, ".cue");
  TSongs songs;
  if (!ReadCueSongs(path, songs) || songs.empty()) return;
  const size_t tracks = songs.size();
  TSong song = songs.front();
  song.Title = "Группа крови";
  song.Artist = "Кино";
  const std::string before = WholeFile(path);
  const TWriteResult saved = WriteCueSong(0, song);
  JudgeSave(saved, path, before, "the sheet's save");
  if (!saved) return;
  if (!ReadCueSongs(path, songs) || songs.size() != tracks) Fault("the saved sheet lost tracks");
  if (songs.front().Title != song.Title || songs.front().Artist != song.Artist)
    Fault("the track's name reads back wrong");
}

void FuzzWriteMp3(std::string_view input) { WriteSongRoundTrip(input, ".mp3"); }
void FuzzWriteWav(std::string_view input) { WriteSongRoundTrip(input, ".wav"); }
void FuzzWriteAiff(std::string_view input) { WriteSongRoundTrip(input, ".aiff"); }
void FuzzWriteFlac(std::string_view input) { WriteSongRoundTrip(input, ".flac"); }
void FuzzWriteOgg(std::string_view input) { WriteSongRoundTrip(input, ".ogg"); }
void FuzzWriteMp4(std::string_view input) { WriteSongRoundTrip(input, ".m4a"); }
void FuzzWriteApe(std::string_view input) { WriteSongRoundTrip(input, ".ape"); }
void FuzzWriteWma(std::string_view input) { WriteSongRoundTrip(input, ".wma"); }

}  // namespace bd::fuzz
