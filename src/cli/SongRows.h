#pragma once
// The song list of the paths a command was given, every row selected, and the paths
// that gave no song, each with its reason.

#include "base/Result.h"
#include "model/ListView.h"
#include "model/MetaData.h"
#include "model/SongListView.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace bd::cli {

class TConsoleInterface;

// The title above the paths that gave no song.
inline constexpr std::string_view kUnreadTitle = "Не удалось прочитать";

// Shows the failed paths under `title` as a warning, one "path (reason)" a line, when
// there are some.
void ReportFailures(std::string_view title, const TBatchResult& failures, TConsoleInterface& ui);

// Reads a song file as the song list holds it; the reason when it is none. Only
// regular song files are edited, in place.
std::optional<std::string> ReadListedSong(const std::string& path, TSong& song);

class TSongRows {
 public:
  TSongRows() : view_(FileSongColumns()) { view_.SetRowTexts(&rowTexts_); }
  // The view reads its rows' texts through a member.
  TSongRows(const TSongRows&) = delete;
  TSongRows& operator=(const TSongRows&) = delete;

  // Each file is listed once, however often it is given.
  void AddFile(const std::string& path);
  // A folder gives its own song files in name order; its subfolders are not entered.
  void AddFileOrFolder(const std::string& path);
  // Lists the paths that gave no song under kUnreadTitle.
  void ReportFailures(TConsoleInterface& ui) const;

  TListView& View() { return view_; }
  TSongs& Songs() { return songs_; }
  bool AllRead() const { return failures_.Empty(); }

 private:
  void AddFolder(const std::string& folder);

  TListView view_;
  TSongs songs_;
  TFileSongTexts rowTexts_{songs_};
  std::unordered_set<std::string> listed_;
  TBatchResult failures_;
};

}  // namespace bd::cli
