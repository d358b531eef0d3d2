/*
 * Turns the paths a command was given into rows of a song list. Files are checked and read;
 * folders are expanded to their song files, without entering subfolders. Each song becomes a
 * selected row of the TSongRows view plus an entry in its song list. Paths that give no song are
 * kept with a reason and later shown together as one warning. ReadListedSong reads a single file
 * the same way without a view, and SongFileError is the check both paths share.
 */
#include "cli/SongRows.h"

#include "base/SafeFile.h"
#include "cli/ConsoleInterface.h"
#include "model/FileControl.h"

#include <utility>

namespace bd::cli {
namespace {

// The reason a path cannot be a song row, if any.
std::optional<std::string> SongFileError(const std::string& path) {
  // The format is checked first, so a path with an unsupported name gets that reason even when it
  // also is not a regular file.
  if (FormatOfFile(path) == TSongFormat::None) return "не аудиофайл поддерживаемого формата";
  if (const int error = RegularFileError(path)) return SystemErrorMessage(error);
  return std::nullopt;
}

}  // namespace

void ReportFailures(std::string_view title, const TBatchResult& failures, TConsoleInterface& ui) {
  // The title is followed directly by the failures' text, joined with CRLF; nothing is shown when
  // the list is empty.
  if (!failures.Empty()) ui.ShowMessage(std::string(title) + failures.Text("\r\n"), "Ошибка", TMessageKind::Warning);
}

std::optional<std::string> ReadListedSong(const std::string& path, TSong& song) {
  if (auto reason = SongFileError(path)) return reason;
  TSongs songs;
  TListItem row;
  // AddSongItem appends the song to songs, which starts empty, so back() is the song just read;
  // the row itself is discarded.
  AddSongItem(row, path, songs);
  song = std::move(songs.back());
  return std::nullopt;
}

void TSongRows::AddFile(const std::string& path) {
  // A path is marked as listed before it is checked, so a path given twice is tried, and if it
  // fails reported, only once.
  if (!listed_.insert(path).second) return;
  if (const auto reason = SongFileError(path)) {
    failures_.Fail(path, *reason);
    return;
  }
  TListItem row;
  AddSongItem(row, path, songs_);
  // Every added row starts selected.
  row.Selected = true;
  view_.Add(std::move(row));
}

void TSongRows::AddFileOrFolder(const std::string& path) {
  if (DirectoryExists(path))
    AddFolder(path);
  else
    AddFile(path);
}

void TSongRows::AddFolder(const std::string& folder) {
  TStringFileList files{std::string(kSongFilesMask)};
  std::string error;
  // A folder that cannot be read is recorded as a failure, and the loop then goes over whatever
  // names the list holds.
  if (!files.SetDirectory(folder, &error)) failures_.Fail(folder, error);
  for (const std::string& name : files.Names()) AddFile(JoinPath(folder, name));
}

void TSongRows::ReportFailures(TConsoleInterface& ui) const { cli::ReportFailures(kUnreadTitle, failures_, ui); }

}  // namespace bd::cli
