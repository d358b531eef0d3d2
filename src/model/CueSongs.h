#pragma once
// A CUE sheet as songs: one song per track, and edits of a track written back into the
// sheet. Each object owns the sheet it read, so several sheets can be edited at once.

#include "base/Result.h"
#include "formats/CueSheet.h"
#include "model/Song.h"

#include <string>

namespace bd {

class TCueSongs {
 public:
  // Replaces `songs` by the tracks of the sheet; false, with no tracks, when the sheet
  // cannot be read. The sheet stays for Write.
  bool Read(const std::string& cueFile, TSongs& songs);
  // Stores the song's fields in track `trackIndex` (from 0) of the sheet read last and
  // saves the sheet, or says why it was not saved.
  TWriteResult Write(int trackIndex, const TSong& song);

 private:
  TCueSheet sheet_;
};

}  // namespace bd
