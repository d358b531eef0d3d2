#pragma once
// How the tag editor reaches the tracks of the iPod page's device: their covers, their
// edits, and the one database write that ends a save.

#include "base/Result.h"
#include "convert/IPodDatabase.h"
#include "model/CoverImage.h"
#include "model/Song.h"

namespace bd {

class TIPodTracks {
 public:
  virtual ~TIPodTracks() = default;
  // The first picture of the song's track; false when it has none.
  virtual bool LoadTrackArtwork(const TSong& song, TCoverImage& picture) = 0;
  // Gives the song's track the edit, in memory until Commit.
  virtual TWriteResult SaveTrack(const TSong& song, const TIPodTrackEdit& edit) = 0;
  // Writes the device's database; a failure brings back the tracks as the device has them.
  virtual TWriteResult Commit() = 0;
};

}  // namespace bd
