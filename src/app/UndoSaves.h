#pragma once
// "Отменить сохранение": the saves of the undo journal as the window offers them, the
// most recent named on its button and the recent ones in its menu. Undoing a save undoes
// every save made after it first.

#include "operations/UndoJournal.h"

#include <string>
#include <vector>

namespace bd {

class TUndoSaves {
 public:
  // The menu's length.
  static constexpr int kRecentCount = 10;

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

 private:
  std::string folder_;
  std::vector<TUndoBatchInfo> batches_;
};

}  // namespace bd
