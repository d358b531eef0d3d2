#pragma once
// The album window: finds an album by its name on MusicBrainz or Discogs, or by the
// songs' durations on the CDDB servers, or an audio CD by its MusicBrainz disc
// identifier, and pairs the found tracks with the selected songs. The user may pick
// another album or source, drag rows to change which file gets which track, and edit
// the album, genre and year; "Готово" hands the result back as one song record per file.

#include "model/ListView.h"
#include "model/Song.h"
#include "online/Discogs.h"
#include "online/FreeDB.h"
#include "online/MusicBrainz.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bd {

// What an entry function returns.
enum TWebSearchResult { wsrOK = 1, wsrCancelled = 2, wsrNotFound = 7 };

enum class TAlbumSource { MusicBrainz = 0, Discogs = 1 };

// One row of the window: a file (Data > 0, its place among the selected songs + 1) or
// an extra track of a longer release (no caption, Data 0), with the track's columns.
struct TWebAlbumRow {
  std::string Caption;
  int Data = 0;
  std::string Number, Title, Artist;
};

class TfWebSearchAlbum {
 public:
  // The rows of the selected songs of the list (every row when `songs` is empty: an
  // audio CD's tracks).
  TfWebSearchAlbum(const TListView& view, const TSongs& songs, std::string albumName);

  // The entry function: asks for the album name, pre-filled with the first selected
  // song's album; `showWindow` shows the window modally and returns whether the user
  // pressed "Готово". On OK `songsOut` holds one record per selected song.
  static int SearchByAlbumName(const TListView& view, const TSongs& songs, TSongs& songsOut,
                               const std::function<bool(TfWebSearchAlbum&)>& showWindow);

  // The CDDB search from the durations of the selected songs, each server in turn
  // until one knows the disc. `firstFound` takes the first match without the window
  // (the FreeDB button); otherwise the window is shown to choose.
  static int FreeDBSearch(const TListView& view, const TSongs& songs, TSongs& songsOut, bool firstFound,
                          const std::function<bool(TfWebSearchAlbum&)>& showWindow);
  // The same for an audio CD by the query text (CDDBQueryString) of its table: every
  // row of its list counts, and each record holds only the found fields.
  static int FreeDBSearch(const TListView& view, const std::string& discID, TSongs& songsOut, bool firstFound,
                          const std::function<bool(TfWebSearchAlbum&)>& showWindow);

  // MusicBrainz by an audio CD's disc identifier: one release fills the records at once,
  // several show the window to choose; each record holds only the found fields.
  static int MusicBrainzDiscSearch(const TListView& view, const std::string& discID, TSongs& songsOut,
                                   const std::function<bool(TfWebSearchAlbum&)>& showWindow);

  // By album name the window searches once it is up; by durations or a disc identifier
  // it has searched.
  bool SearchesWhenShown() const { return freeDB_ == nullptr && mbDiscID_.empty(); }
  // The window is up: the first search, MusicBrainz with Discogs when it finds nothing.
  void Search();
  // The CDDB servers' buttons: the host of each configured server.
  bool FreeDBMode() const { return freeDB_ != nullptr; }
  const std::vector<std::string>& Servers() const { return servers_; }
  int ServerIndex() const { return serverIndex_; }
  bool ServerEnabled(int index) const { return !serverNotFound_.at(static_cast<size_t>(index)); }
  // "Не найдено" for a server that does not know the disc.
  std::string ServerHint(int index) const;
  // A server button: queries that server alone.
  void SelectServer(int index);
  // A source button: searches that source alone.
  void SelectSource(TAlbumSource source);
  // A line of the album list: reads that album's tracks into the rows.
  void ChooseAlbum(int index);
  // Dragging row `from` onto row `to`: the two exchange their files.
  void DropRow(int from, int to);

  const std::string& Caption() const { return caption_; }
  const std::string& AlbumName() const { return albumName_; }
  TAlbumSource Source() const { return source_; }
  bool SourceEnabled(TAlbumSource source) const { return !sourceNotFound_[static_cast<int>(source)]; }
  // "Не найдено" for a source that found nothing.
  std::string SourceHint(TAlbumSource source) const;
  const std::vector<std::string>& Albums() const { return albums_; }
  int AlbumIndex() const { return albumIndex_; }
  const std::vector<TWebAlbumRow>& Rows() const { return rows_; }
  int SelectedRow() const { return selectedRow_; }
  // The album's web page, without the scheme; "Go" opens it when enabled.
  const std::string& URL() const { return url_; }
  bool GoEnabled() const { return goEnabled_; }
  std::string GoHint() const { return "Go to " + url_; }
  // The address "Go" opens: the page with "http://" when it names no scheme.
  std::string GoAddress() const;

  std::string eAlbum, eGenre, eYear;

  // "Готово": record data − 1 gets the track of the row holding that file.
  TSongs SongsOut() const;

  // The rows, the album list or the fields changed: a front end shows them again.
  std::function<void()> OnChanged;

 private:
  // A source's search; false when it found nothing (its button is then disabled).
  bool SearchMusicBrainz();
  // By the disc identifier; the first release's title becomes the album name Discogs
  // is searched by.
  bool SearchMusicBrainzDisc();
  // The MusicBrainz source as the window was opened: by disc identifier or by name.
  bool SearchMusicBrainzSource() { return mbDiscID_.empty() ? SearchMusicBrainz() : SearchMusicBrainzDisc(); }
  bool SearchDiscogs();
  void ForgetAlbums();
  // The CDDB search of the window's rows by the query text, as the entry functions run it.
  int RunFreeDBSearch(const std::string& discID, TSongs& songsOut, bool firstFound,
                      const std::function<bool(TfWebSearchAlbum&)>& showWindow);
  // The first query over the servers; false, with the reason shown, when none answered.
  bool QueryFreeDB(const std::string& discID);
  void ReadFreeDBAlbum(int index);
  void ServerNotFound(int index);
  // After a search: the first album, read as if chosen.
  void ReadFirstAlbum();
  void ReadMusicBrainzAlbum(int index);
  void ReadDiscogsAlbum(int index);
  void ClearTracks();
  void SetTrack(size_t index, std::string number, std::string title, std::string artist);
  void NotFound(TAlbumSource source);
  void Changed() const;

  std::string caption_ = "Поиск по названию альбома";
  std::string albumName_;
  TAlbumSource source_ = TAlbumSource::MusicBrainz;
  bool sourceNotFound_[2] = {};
  TMusicBrainz musicBrainz_;
  TDiscogs discogs_;
  std::unique_ptr<TFreeDB> freeDB_;
  std::string discID_;
  std::string mbDiscID_;
  std::vector<std::string> servers_;
  std::vector<bool> serverNotFound_;
  int serverIndex_ = -1;
  std::vector<std::string> albums_;
  int albumIndex_ = -1;
  std::vector<TWebAlbumRow> rows_;
  int selectedRow_ = -1;
  std::string url_;
  bool goEnabled_ = false;
};

}  // namespace bd
