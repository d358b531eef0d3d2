// CUE sheets as songs: one song per track, with the stream properties of the audio
// file (a track's share of it for a single-file image), and edits written back into
// the sheet's TITLE, PERFORMER and REM lines.

#include "model/CueSongs.h"

#include "model/FileControl.h"
#include "model/MetaData.h"
#include "model/SongFormats.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>

namespace bd {
namespace {

// The design's ReadCueSongs and WriteCueSong share one sheet, on the interface thread.
TCueSongs& InterfaceCueSongs() {
  static TCueSongs songs;
  return songs;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Relative names are found beside the sheet. Sheets written on Windows separate
// folders with "\".
std::string AudioFilePath(const std::string& cueFolder, const std::string& nameInSheet) {
  if (nameInSheet.empty()) return {};
  const auto resolved = [&](const std::string& name) { return name.front() == '/' ? name : cueFolder + name; };
  const std::string asWritten = resolved(nameInSheet);
  if (FileExists(asWritten) || nameInSheet.find('\\') == std::string::npos) return asWritten;
  std::string withSlashes = nameInSheet;
  std::replace(withSlashes.begin(), withSlashes.end(), '\\', '/');
  return resolved(withSlashes);
}

TSongPerformance PerformanceOf(const std::string& audioFile) {
  TSong song;
  if (FileExists(audioFile)) ReadSong(audioFile, song);
  return song.Performance;
}

// The last track of an image runs to the end of the file.
double TrackDuration(const TCueSheet& sheet, int track, double fileDuration) {
  if (track == sheet.Count() - 1 && fileDuration > 0)
    return std::max(0.0, fileDuration - sheet.GetStart(track));
  return sheet.GetDuration(track);
}

// A track of a single-file image gets its duration and its share of the file's size.
void TakeShareOfImage(const TCueSheet& sheet, int track, TSongPerformance& performance) {
  const double fileSeconds = std::round(performance.Duration);
  performance.Duration = TrackDuration(sheet, track, performance.Duration);
  if (fileSeconds != 0 && performance.Duration != 0)
    performance.FileSize =
        std::llround(static_cast<double>(performance.FileSize) / fileSeconds * performance.Duration);
}

// The first of the commands found in the track's REM lines, then in the disc's.
std::string REMValue(const TCueSheet& sheet, const TCueTrack& track, std::initializer_list<const char*> onTrack,
                     std::initializer_list<const char*> onDisc) {
  std::string value;
  for (const char* command : onTrack)
    if (TCueSheet::GetREMValue(track.REM, command, value)) return value;
  for (const char* command : onDisc)
    if (TCueSheet::GetREMValue(sheet.CueHeader.REM, command, value)) return value;
  return {};
}

void ReadTrackFields(const TCueSheet& sheet, int index, TSong& song) {
  const TCueTrack& track = sheet.Tracks[static_cast<size_t>(index)];
  song.Track = std::to_string(index + 1);
  song.Title = track.Title;
  song.Artist = track.Performer;
  std::string album;
  song.Album = TCueSheet::GetREMValue(track.REM, "Album", album) ? album : sheet.CueHeader.Title;
  song.Year = REMValue(sheet, track, {"Date", "Year"}, {"Date", "Year"});
  song.Genre = REMValue(sheet, track, {"Genre"}, {"Genre"});
  song.Comment = REMValue(sheet, track, {"COMMENT"}, {"COMMENT"});
  song.Composer = REMValue(sheet, track, {"COMPOSER"}, {"COMPOSER"});
  song.Copyright = REMValue(sheet, track, {"Copyright"}, {"Copyright"});
  song.URL = REMValue(sheet, track, {"URL"}, {"URL"});
  song.Encoder = REMValue(sheet, track, {"Encoder"}, {"Encoder"});
  song.Lyrics = REMValue(sheet, track, {"LYRICS"}, {});
}

// The album differs from the disc's title on the tracks that say so; once all tracks
// agree, their album becomes the disc's title.
void WriteAlbum(TCueSheet& sheet, TCueTrack& track, const std::string& album) {
  TCueSheet::DelREMComand(track.REM, "Album");
  if (sheet.CueHeader.Title != album) TCueSheet::AppendREMValue(track.REM, "ALBUM", album);
  std::string common;
  if (sheet.REMTrackCommonValue("ALBUM", common, false)) sheet.CueHeader.Title = common;
}

void WriteTrackFields(TCueSheet& sheet, int index, const TSong& song) {
  TCueTrack& track = sheet.Tracks[static_cast<size_t>(index)];
  track.Title = song.Title;
  track.Performer = song.Artist;
  WriteAlbum(sheet, track, song.Album);
  const std::pair<const char*, const TCompactText*> discWide[] = {
      {"GENRE", &song.Genre},         {"DATE", &song.Year},           {"COMMENT", &song.Comment},
      {"Composer", &song.Composer},   {"Copyright", &song.Copyright}, {"URL", &song.URL},
      {"Encoder", &song.Encoder},
  };
  for (const auto& [command, value] : discWide) {
    sheet.SetREMValue(track.REM, command, *value);
    std::string common;
    sheet.REMTrackCommonValue(command, common, true);
  }
  sheet.SetREMValue(track.REM, "LYRICS", song.Lyrics);
}

}  // namespace

// A sheet that cannot be read leaves none to write into, not the one read before.
bool TCueSongs::Read(const std::string& cueFile, TSongs& songs) {
  ClearSongs(songs);
  if (!sheet_.LoadFromFile(cueFile)) {
    sheet_ = TCueSheet();
    return false;
  }
  const std::string folder = FolderOf(cueFile);
  const bool image = !sheet_.CueHeader.FileName.empty();
  // Each audio file is read once, however many tracks it holds.
  std::map<std::string, TSongPerformance> performances;
  for (int i = 0; i < sheet_.Count(); ++i) {
    const TCueTrack& track = sheet_.Tracks[static_cast<size_t>(i)];
    TSong song;
    song.FileName = AudioFilePath(folder, image ? sheet_.CueHeader.FileName : track.FileName);
    auto [known, added] = performances.try_emplace(song.FileName);
    if (added) known->second = PerformanceOf(song.FileName);
    song.Performance = known->second;
    if (image) TakeShareOfImage(sheet_, i, song.Performance);
    ReadTrackFields(sheet_, i, song);
    AddSong(song, songs);
  }
  return true;
}

TWriteResult TCueSongs::Write(int trackIndex, const TSong& song) {
  if (trackIndex < 0 || trackIndex >= sheet_.Count()) return TWriteResult::FromError(EINVAL);
  // Edited in a copy: a sheet that could not be saved keeps none of the edit, so a
  // later write of another track cannot carry it into the file.
  TCueSheet sheet = sheet_;
  WriteTrackFields(sheet, trackIndex, song);
  int error = 0;
  if (!sheet.SaveToFile({}, &error)) return EngineFailure(error, 0);
  sheet_ = std::move(sheet);
  return TWriteResult::Success();
}

bool ReadCueSongs(const std::string& cueFile, TSongs& songs) { return InterfaceCueSongs().Read(cueFile, songs); }

TWriteResult WriteCueSong(int trackIndex, const TSong& song) {
  return RecordLastWrite(InterfaceCueSongs().Write(trackIndex, song));
}

}  // namespace bd
