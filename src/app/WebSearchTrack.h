#pragma once
// The track search by sound. Each selected song's file is fingerprinted and looked up
// on AcoustID by a worker thread, one file at a time under the progress dialog; the
// recording found is then read from MusicBrainz into a copy of the song. With one song
// and several recordings the window "AcoustID" lets the user choose one.

#include "app/WebSearchAlbum.h"
#include "base/LongJob.h"
#include "model/ListView.h"
#include "model/Song.h"
#include "online/AcoustID.h"

#include <functional>
#include <string>
#include <vector>

namespace bd {

// What the worker of one file brings back.
struct TWebSearch {
  bool Found = false;
  std::vector<TAcoustIDTrack> Tracks;
  // Why nothing was found: "name - не найдено" or "name - ошибка: reason".
  std::string Msg;
};

// The worker's part for one file: the fingerprint and the AcoustID look-up. Throws
// EOnlineCancelled once `control` is stopped.
TWebSearch SearchBySound(const TAcoustIDService& service, const std::string& fileName, TJobControl& control);

// The choice window: the recordings of one file; a click on a row chooses it.
class TfWebSearchTrack {
 public:
  explicit TfWebSearchTrack(std::vector<TAcoustIDTrack> tracks) : tracks_(std::move(tracks)) {}

  // The entry function over the selected songs of the list, `show` showing the choice
  // window modally. `songsOut` gets one record per song searched, in list order, each
  // the song with what was found. wsrOK when some song was found, else wsrCancelled;
  // the report of the songs not found is shown at the end.
  static int AcoustIDSearch(const TListView& view, const TSongs& songs, TSongs& songsOut,
                            const std::function<bool(TfWebSearchTrack&)>& show);

  const std::vector<TAcoustIDTrack>& Tracks() const { return tracks_; }
  void Choose(int index);
  // -1 until a recording was chosen.
  int Chosen() const { return chosen_; }

 private:
  std::vector<TAcoustIDTrack> tracks_;
  int chosen_ = -1;
};

}  // namespace bd
