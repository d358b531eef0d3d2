#pragma once
// What the frames that save the songs of a list share: one pass over the songs under
// the progress dialog, its failures shown once at the end, and the writing of an
// edited song back where its list keeps it.

#include "app/IPodTracks.h"
#include "app/ParallelWrites.h"
#include "base/Progress.h"
#include "base/Result.h"
#include "model/CueSongs.h"
#include "model/SongListView.h"
#include "operations/UndoJournal.h"

#include <functional>
#include <string>
#include <string_view>

namespace bd {

// The selected rows that are songs.
int SelectedSongCount(const TListView& view, const TSongs& songs);

// Into its file for a list of files; into track `track` of the list's `cueSongs` for a
// CUE sheet's tracks; into the tags of its track in `iPodTracks` for an iPod's, which
// reach the device with TSongBatch::Commit. The songs of VK cannot be written from here.
TWriteResult WriteListSong(TInterfaceMode mode, TCueSongs* cueSongs, int track, const TSong& song,
                           TIPodTracks* iPodTracks = nullptr);

class TSongBatch {
 public:
  // Starts the progress dialog with `count` steps and a batch of the undo journal.
  explicit TSongBatch(int count);
  TSongBatch(const TSongBatch&) = delete;
  TSongBatch& operator=(const TSongBatch&) = delete;

  // Lets the interface process pending events, then shows the next song's name; false
  // once the user pressed stop. Once the undo journal could not be written, every
  // later write fails and is listed, so no file changes without its record.
  bool Next(std::string_view name);
  // Listed after the failures of the writes given before.
  void Fail(std::string name, std::string reason);
  // Writes the file at `path` beside the writes of other files (TParallelWrites); in
  // turn, at the latest in Finish, its failure is listed under `name`, or `written` runs.
  void Write(const std::string& path, std::string name, TParallelWrites::TWrite write,
             std::function<void()> written);
  // The file at `path` is no longer being written: it may be read.
  void WaitForWrites(const std::string& path) { writes_.WaitFor(path); }
  // The one database write of the device whose tracks the batch edited; its failure is
  // listed under "iPod".
  void Commit(TIPodTracks& device);
  // Closes the progress dialog and shows the failures, when there are some, in one
  // warning box titled "Ошибка": `heading`, then each failure after `lineBreak`.
  TBatchResult Finish(std::string_view heading, std::string_view lineBreak);

 private:
  TProgress& progress_;
  int position_ = 0;
  TBatchResult failures_;
  TUndoBatch undo_;
  TParallelWrites writes_{undo_};
};

}  // namespace bd
