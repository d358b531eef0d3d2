#pragma once
// The source of the audio-CD page: a tab per drive (a BIN/CUE image may stand for a
// drive), the tracks of the chosen drive's disc as "Track01.cda" rows, each backed by
// an empty song, the tray, the disc's identifiers and the look-up that fills the
// tracks' titles, and the rip of the selected tracks (or of the whole disc into one
// file with its CUE sheet) with the conversion frame's choices.

#include "app/AudioConvertFrame.h"
#include "convert/CDRipClass.h"
#include "convert/CDRipJob.h"
#include "model/ListView.h"
#include "model/Song.h"
#include "online/DiscID.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bd {

class TfWebSearchAlbum;

class TfrAudioCD {
 public:
  // `devices`: the images or devices that stand for the drives; none: the drives of
  // this machine. The read offset comes from the settings ("CDRip", "ReadOffset").
  explicit TfrAudioCD(std::vector<std::string> devices = {});
  TfrAudioCD(const TfrAudioCD&) = delete;
  TfrAudioCD& operator=(const TfrAudioCD&) = delete;

  TCDRip& Ripper() { return rip_; }
  // The tabs' captions, the drives' names.
  std::vector<std::string> DriveCaptions() const;
  bool HasDrive() const { return rip_.CDROMCount() > 0; }
  // What the page says instead of its list: no drive at all, or no audio disc in the
  // chosen one; empty while tracks are listed.
  std::string Note() const;

  // A tab: the drive becomes active and its disc's tracks fill `view` and `songs`.
  void SelectDrive(int index, TListView& view, TSongs& songs);
  // The disc may have changed: reads the active drive again.
  void Reread(TListView& view, TSongs& songs);
  // The tray button: opens it (the list empties), or says why it cannot.
  void Eject(TListView& view, TSongs& songs);

  // The disc's table for the look-ups (the audio tracks, the lead-out after them).
  std::optional<TCDToc> Toc() const;
  std::string FreeDBDiscID() const;
  std::string MusicBrainzDiscID() const;
  // The lines the rip log names the disc by.
  std::vector<std::string> DiscLines() const;

  // The look-ups: the CDDB servers by the disc's identifier (the first match at once
  // with `firstFound`, else the album window), MusicBrainz by its disc identifier (one
  // release at once, several in the album window), or MusicBrainz and Discogs by the
  // album's name. The found titles, artists and album fields go into every track's song.
  int LookUpFreeDB(TListView& view, TSongs& songs, bool firstFound,
                   const std::function<bool(TfWebSearchAlbum&)>& showWindow);
  int LookUpMusicBrainz(TListView& view, TSongs& songs, const std::function<bool(TfWebSearchAlbum&)>& showWindow);
  int LookUpByAlbumName(TListView& view, TSongs& songs, const std::function<bool(TfWebSearchAlbum&)>& showWindow);

  // "Альбом в одном файле +CUE".
  bool ImageMode = false;
  // "Грабинг": the selected tracks (every track for an image) under the progress
  // dialog, then one message: success, or what failed.
  TCDRipReport Rip(const TListView& view, const TSongs& songs, const TfrAudioConvert& frame);
  // The same for items and settings of the caller's choice (into settings.Folder).
  TCDRipReport Rip(std::vector<TCDRipItem> items, const TConvertSettings& settings);
  // The job a rip runs: the items of the selected rows (every row for an image), named
  // by the mask; an image without "Имя файла" is named "CDImage".
  std::vector<TCDRipItem> RipItems(const TListView& view, const TSongs& songs, const TfrAudioConvert& frame) const;

 private:
  void ListTracks(TListView& view, TSongs& songs);
  void TakeFound(const TSongs& found, TListView& view, TSongs& songs);

  TCDRip rip_;
};

// The empty song behind a track's row: its caption as the file name, its number and
// its duration.
TSong CDTrackSong(const TCDRip& rip, int track);

// The settings' "CDRip" "Image", a BIN/CUE image that stands for the drive, when set;
// else none (the machine's drives).
std::vector<std::string> ConfiguredCDDevices();

}  // namespace bd
