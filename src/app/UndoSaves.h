#pragma once
// "Отменить сохранение": the saves of the undo journal as the window offers them, the
// most recent named on its button and the recent ones in its menu. Undoing a save undoes
// every save made after it first.

#include "model/SongListView.h"
#include "operations/UndoJournal.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace bd {

class TfrLocalFiles;

// What an undo put back: files with their old bytes or names, and the renames it took
// back, the most recent first.
struct TUndoneFiles {
  std::set<std::string> Restored;
  std::vector<std::pair<std::string, std::string>> Renamed;  // the batch's name, the one given back

  // The name `path` has after the undo: its own, or the one given back to it or to a
  // folder above it.
  std::string NameAfter(std::string path) const;
};

class TUndoSaves {
 public:
  // The menu's length.
  static constexpr int kRecentCount = 10;
  // The action's caption with no save to undo.
  static constexpr const char* kIdleCaption = "Отменить сохранение";

  explicit TUndoSaves(std::string folder = DefaultUndoFolder());

  // Reads the journal again: saves come from this window and from bdtag alike.
  void Refresh();
  bool CanUndo() const { return !batches_.empty(); }
  // "Отменить: сохранение 240 файлов, 14:02", or "Отменить сохранение" with none.
  std::string ActionCaption() const;
  // The recent saves, the most recent first; a damaged one says so.
  std::vector<std::string> RecentCaptions() const;
  // Asks, then undoes the saves up to the `index`-th most recent, and shows the files
  // it had to leave in one box titled "Ошибка". True when it undid anything.
  bool Undo(int index);
  // What the last Undo put back.
  const TUndoneFiles& LastUndone() const { return lastUndone_; }

 private:
  std::string folder_;
  std::vector<TUndoBatchInfo> batches_;
  TUndoneFiles lastUndone_;
};

// The rows of `view` whose files the undo put back show them as they are now: read
// again, under the names given back.
void RereadUndoneSongs(const TUndoneFiles& undone, TListView& view, TSongs& songs);

// Both tabs of the local files after an undo: the folder in view is listed again, the
// rows of the other tab are read again.
void ShowUndoneFiles(const TUndoneFiles& undone, TfrLocalFiles& files);

}  // namespace bd
