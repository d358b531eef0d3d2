#include "cli/SongRows.h"

#include "base/SafeFile.h"
#include "cli/ConsoleInterface.h"
#include "model/FileControl.h"

#include <utility>

namespace bd::cli {
namespace {

// The reason a path cannot be a song row, if any.
std::optional<std::string> SongFileError(const std::string& path) {
  if (FormatOfFile(path) == TSongFormat::None) return "не аудиофайл поддерживаемого формата";
  if (const int error = RegularFileError(path)) return SystemErrorMessage(error);
  return std::nullopt;
}

}  // namespace

void TFailures::Add(const std::string& path, const std::string& reason) {
  lines_ += "\r\n" + path + " (" + reason + ")";
}

void TFailures::Report(std::string_view title, TConsoleInterface& ui) const {
  if (!Empty()) ui.ShowMessage(std::string(title) + lines_, "Ошибка", TMessageKind::Warning);
}

std::optional<std::string> ReadListedSong(const std::string& path, TSong& song) {
  if (auto reason = SongFileError(path)) return reason;
  TSongs songs;
  TListItem row;
  AddSongItem(row, path, songs);
  song = std::move(songs.back());
  return std::nullopt;
}

void TSongRows::AddFile(const std::string& path) {
  if (!listed_.insert(path).second) return;
  if (const auto reason = SongFileError(path)) {
    failures_.Add(path, *reason);
    return;
  }
  TListItem row;
  AddSongItem(row, path, songs_);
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
  if (!files.SetDirectory(folder, &error)) failures_.Add(folder, error);
  for (const std::string& name : files.Names()) AddFile(JoinPath(folder, name));
}

void TSongRows::ReportFailures(TConsoleInterface& ui) const { failures_.Report(kUnreadTitle, ui); }

}  // namespace bd::cli
