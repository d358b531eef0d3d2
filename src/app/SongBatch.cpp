/*
 * Implements the save pass that the song lists share and the writing of one song into the store of
 * its list's mode. TSongBatch ties together the progress dialog, an undo batch, the parallel file
 * writes that record into it, and one list of failures. A pass is the constructor, then Next
 * before each song with Write or Fail for it, Commit once for an iPod, and Finish at the end.
 */
#include "app/SongBatch.h"

#include "base/UserInterface.h"
#include "model/MetaData.h"

#include <cerrno>
#include <utility>

namespace bd {

int SelectedSongCount(const TListView& view, const TSongs& songs) {
  int count = 0;
  for (const TListItem& row : view.Items())
    if (row.Selected && SongOfRow(row, songs) != nullptr) ++count;
  return count;
}

TWriteResult WriteListSong(TInterfaceMode mode, TCueSongs* cueSongs, int track, const TSong& song,
                           TIPodTracks* iPodTracks) {
  switch (mode) {
    case TInterfaceMode::imFiles:
      return WriteSong(song.FileName, song);
    case TInterfaceMode::imCUE:
      // Without a CUE list the write fails with the text of EINVAL.
      return cueSongs != nullptr ? cueSongs->Write(track, song) : TWriteResult::FromError(EINVAL);
    case TInterfaceMode::imIPod:
      if (iPodTracks == nullptr) return TWriteResult::Failure("iPod не подключен");
      // Only the tags are part of this edit; cover and lyrics are not written.
      return iPodTracks->SaveTrack(song, {.Tags = true});
    case TInterfaceMode::imVK:
      break;
  }
  // VK, and any mode the switch does not name, ends here.
  return TWriteResult::Failure("запись в эту коллекцию пока не поддерживается");
}

TSongBatch::TSongBatch(int count) : progress_(Progress()), undo_("сохранение") {
  progress_.Init();
  progress_.SetMaximum(count);
}

bool TSongBatch::Next(std::string_view name) {
  ProcessMessages();
  progress_.SetHandle(name);
  // Post-increment: the first song is shown at position 0 and the last at count - 1.
  progress_.SetPosition(position_++);
  return !progress_.Stop();
}

void TSongBatch::Fail(std::string name, std::string reason) {
  // Pending writes are finished first, so their failures come before this one in the list.
  writes_.Finish();
  failures_.Fail(std::move(name), std::move(reason));
}

void TSongBatch::Write(const std::string& path, std::string name, TParallelWrites::TWrite write,
                       std::function<void()> written) {
  writes_.Add(path, std::move(write),
              [this, name = std::move(name), written = std::move(written)](const TWriteResult& result) {
                if (result)
                  written();
                else
                  failures_.Fail(name, result.Reason());
              });
}

void TSongBatch::Commit(TIPodTracks& device) {
  if (const TWriteResult committed = device.Commit(); !committed) Fail("iPod", committed.Reason());
}

TBatchResult TSongBatch::Finish(std::string_view heading, std::string_view lineBreak) {
  // Every write ends and its callback runs before the dialog closes, so all failures are listed
  // before the message is shown.
  writes_.Finish();
  progress_.Close();
  // A failure of the undo journal is listed last, with an empty reason.
  if (undo_.Failed()) failures_.Fail(undo_.FailureText(), "");
  if (!failures_.Empty())
    UI().ShowMessage(std::string(heading) + failures_.Text(lineBreak), "Ошибка", TMessageKind::Warning);
  // The failures go to the caller whether or not a message was shown.
  return std::move(failures_);
}

}  // namespace bd
