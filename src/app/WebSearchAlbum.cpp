/*
 * Looks up an album for the selected files on FreeDB, MusicBrainz or Discogs and turns the chosen
 * release into tagged songs. Each static entry point builds a window from the list view, runs a
 * search under TSearchProgress, reads the first album with ReadFirstAlbum and then either shows
 * the window or takes the result at once. rows_ holds one row per selected file, with Data
 * numbered from 1. Reading an album writes track fields into those rows by position and appends
 * extra rows with Data 0 when the release is longer. SongsOut maps the rows back to songs through
 * Data, so dragging rows by DropRow decides which file gets which track.
 */
#include "app/WebSearchAlbum.h"

#include "base/Progress.h"
#include "base/UserInterface.h"
#include "model/SongListView.h"
#include "online/DiscID.h"
#include "online/OnlineError.h"
#include "online/OnlineSettings.h"

#include <algorithm>
#include <utility>

namespace bd {
namespace {

constexpr int kLowestScore = 50;
constexpr std::string_view kNotFound = "Не найдено";

// The shared progress dialog, endless, for as long as one search or read runs.
class TSearchProgress {
 public:
  // The dialog is opened in the constructor and closed in the destructor, so it also closes when a
  // search throws through the scope.
  TSearchProgress() {
    Progress().Init();
    Progress().SetMarquee(true);
  }
  ~TSearchProgress() { Progress().Close(); }
  TSearchProgress(const TSearchProgress&) = delete;
  TSearchProgress& operator=(const TSearchProgress&) = delete;
};

void ShowNotFound() { UI().ShowMessage(kNotFound, kProgramTitle, TMessageKind::Information); }

// "http://host:port" gives "host:port".
std::string HostOf(const std::string& server) {
  const size_t scheme = server.find("://");
  return scheme == std::string::npos ? server : server.substr(scheme + 3);
}

void ShowError(const std::string& text) { UI().ShowMessage(text, kProgramTitle, TMessageKind::Error); }

std::string MusicBrainzCaption(const TMBAlbum& album) {
  std::string caption = album.Artist + " / " + album.Title;
  if (!album.Date.empty()) caption += " (" + album.Date + ")";
  return caption;
}

}  // namespace

TfWebSearchAlbum::TfWebSearchAlbum(const TListView& view, const TSongs& songs, std::string albumName)
    : albumName_(std::move(albumName)) {
  for (int i = 0; i < view.Count(); ++i) {
    const TListItem& row = view.Item(i);
    // With no songs (the disc-ID searches), every row of the view counts. Otherwise only selected
    // rows that map to a song count. Data is the row's 1-based position among the counted rows.
    const bool counts = songs.empty() || (row.Selected && SongOfRow(row, songs) != nullptr);
    if (counts) rows_.push_back({std::string(view.Cell(i, 0)), static_cast<int>(rows_.size()) + 1, {}, {}, {}});
  }
}

int TfWebSearchAlbum::SearchByAlbumName(const TListView& view, const TSongs& songs, TSongs& songsOut,
                                        const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  std::string initial;
  // The input box is prefilled with the album tag of the first selected song, if any.
  if (!songs.empty())
    if (const int first = FirstSelectedSong(view); first >= 0) initial = SongOfRow(view.Item(first), songs)->Album;
  const std::optional<std::string> name = UI().InputBox("Искать по названию альбома", "Искать", initial);
  if (!name || name->empty()) return wsrCancelled;
  TfWebSearchAlbum window(view, songs, *name);
  if (!showWindow(window)) return wsrCancelled;
  songsOut = window.SongsOut();
  return wsrOK;
}

int TfWebSearchAlbum::FreeDBSearch(const TListView& view, const TSongs& songs, TSongs& songsOut, bool firstFound,
                                   const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  std::vector<double> durations;
  for (const TListItem& row : view.Items())
    if (const TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr) durations.push_back(song->Performance.Duration);
  const std::optional<TCDToc> toc = TocFromDurations(durations);
  if (!toc) {
    ShowNotFound();
    return wsrNotFound;
  }
  TfWebSearchAlbum window(view, songs, "");
  return window.RunFreeDBSearch(CDDBQueryString(*toc), songsOut, firstFound, showWindow);
}

int TfWebSearchAlbum::FreeDBSearch(const TListView& view, const std::string& discID, TSongs& songsOut, bool firstFound,
                                   const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  TfWebSearchAlbum window(view, {}, "");
  return window.RunFreeDBSearch(discID, songsOut, firstFound, showWindow);
}

int TfWebSearchAlbum::MusicBrainzDiscSearch(const TListView& view, const std::string& discID, TSongs& songsOut,
                                            const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  TfWebSearchAlbum window(view, {}, "");
  window.caption_ = "Поиск по идентификатору диска";
  window.mbDiscID_ = discID;
  std::string error;
  bool found = false;
  try {
    TSearchProgress progress;
    found = window.SearchMusicBrainzDisc();
  } catch (const EOnlineCancelled&) {
    return wsrCancelled;
  } catch (const EOnlineError& failure) {
    error = "MusicBrainz Error\r\n" + std::string(failure.what());
  }
  if (!error.empty()) {
    ShowError(error);
    return wsrNotFound;
  }
  if (!found) {
    ShowNotFound();
    return wsrNotFound;
  }
  window.ReadFirstAlbum();
  // With a single release, its tracks are taken without showing the window.
  if (window.Albums().size() > 1 && !showWindow(window)) return wsrCancelled;
  songsOut = window.SongsOut();
  return wsrOK;
}

int TfWebSearchAlbum::RunFreeDBSearch(const std::string& discID, TSongs& songsOut, bool firstFound,
                                      const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  caption_ = "Поиск по трекам";
  if (!QueryFreeDB(discID)) return wsrNotFound;
  ReadFirstAlbum();
  if (firstFound) {
    // With firstFound no window is shown; the result is only refused when reading the first record
    // failed.
    if (!GoEnabled()) return wsrNotFound;  // the record could not be read
  } else if (!showWindow(*this)) {
    return wsrCancelled;
  }
  songsOut = SongsOut();
  return wsrOK;
}

bool TfWebSearchAlbum::QueryFreeDB(const std::string& discID) {
  discID_ = discID;
  std::string error;
  int found = -1;
  try {
    TSearchProgress progress;
    freeDB_ = std::make_unique<TFreeDB>(RequiredOnlineValue(kCddbEmailKey), "Brevant Durova", "2.0");
    servers_ = FreeDBServers();
    serverNotFound_.assign(servers_.size(), false);
    // The result is the index of the first server that knew the disc, or -1 when none did.
    found = LookUpAlbumsOnServers(*freeDB_, discID_, servers_);
  } catch (const EOnlineCancelled&) {
    return false;
  } catch (const EOnlineError& failure) {
    error = "Ошибка " + std::string(failure.what());
  }
  if (!error.empty()) {
    ShowError(error);
    return false;
  }
  // Every server asked before the one that knew the disc found nothing.
  for (size_t i = 0; i < (found < 0 ? servers_.size() : static_cast<size_t>(found)); ++i) serverNotFound_[i] = true;
  if (found < 0) {
    ShowNotFound();
    return false;
  }
  serverIndex_ = found;
  // The albums are copied from freeDB_, and url_ takes the host of the answering server, which
  // GoAddress turns back into an address.
  albums_ = freeDB_->Albums;
  url_ = HostOf(servers_[static_cast<size_t>(found)]);
  return true;
}

void TfWebSearchAlbum::SelectServer(int index) {
  if (!freeDB_ || index < 0 || index >= static_cast<int>(servers_.size())) return;
  serverIndex_ = index;
  // The old server's albums are dropped before asking, so after a failure the list stays empty and
  // is not read from the old server.
  ForgetAlbums();
  std::string error;
  try {
    TSearchProgress progress;
    freeDB_->SetServer(servers_[static_cast<size_t>(index)]);
    freeDB_->Albums.clear();
    freeDB_->LookUpAlbums(discID_);
    albums_ = freeDB_->Albums;
    url_ = HostOf(servers_[static_cast<size_t>(index)]);
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& failure) {
    error = "Ошибка " + std::string(failure.what());
  }
  if (!error.empty()) ShowError(error);
  else if (albums_.empty()) ServerNotFound(index);
  ReadFirstAlbum();
}

void TfWebSearchAlbum::ServerNotFound(int index) {
  serverNotFound_[static_cast<size_t>(index)] = true;
  Changed();
  ShowNotFound();
}

void TfWebSearchAlbum::Search() {
  source_ = TAlbumSource::MusicBrainz;
  ForgetAlbums();
  std::string error;
  // found stays true unless Discogs was asked and had nothing, so "Не найдено" is shown only for
  // Discogs here.
  bool found = true;
  try {
    TSearchProgress progress;
    // Releases that all scored too low leave the list empty without asking Discogs.
    if (!SearchMusicBrainzSource() && !SourceEnabled(TAlbumSource::MusicBrainz)) {
      source_ = TAlbumSource::Discogs;
      Changed();
      found = SearchDiscogs();
    }
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& failure) {
    // source_ says which service was being asked when the error came, which picks the prefix.
    error = source_ == TAlbumSource::MusicBrainz ? "MusicBrainz Error\r\n" + std::string(failure.what())
                                                 : "Discogs error: " + std::string(failure.what());
  }
  if (!error.empty()) ShowError(error);
  if (!found) ShowNotFound();
  ReadFirstAlbum();
}

void TfWebSearchAlbum::SelectSource(TAlbumSource source) {
  source_ = source;
  ForgetAlbums();
  std::string error;
  bool found = true;
  try {
    TSearchProgress progress;
    found = source == TAlbumSource::MusicBrainz ? SearchMusicBrainzSource() : SearchDiscogs();
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& failure) {
    error = "Error\r\n" + std::string(failure.what());
  }
  if (!error.empty()) ShowError(error);
  // A MusicBrainz miss shows no message here; it is only marked through NotFound.
  if (!found && source == TAlbumSource::Discogs) ShowNotFound();
  ReadFirstAlbum();
}

// The list belongs to one source: after a switch that fails it must not be read from
// the other.
void TfWebSearchAlbum::ForgetAlbums() {
  albums_.clear();
  albumIndex_ = -1;
  ClearTracks();
  Changed();
}

void TfWebSearchAlbum::ReadFirstAlbum() {
  if (!albums_.empty()) ChooseAlbum(0);
  Changed();
}

// Fills the album list; false when the service has no release of that name. The
// list ends at the first release scored below 50.
bool TfWebSearchAlbum::SearchMusicBrainz() {
  // Any earlier results are dropped first. When the service returns releases but the first one
  // already scores below 50, the list stays empty and the result is still true.
  musicBrainz_.Albums = TMBAlbums{};
  musicBrainz_.Albums.Lookup(albumName_);
  albums_.clear();
  albumIndex_ = -1;
  for (int i = 0; i < musicBrainz_.Albums.Count(); ++i) {
    const TMBAlbum& album = musicBrainz_.Albums.GetMBAlbum(i);
    if (album.Score < kLowestScore) break;
    albums_.push_back(MusicBrainzCaption(album));
  }
  if (musicBrainz_.Albums.Count() == 0) {
    NotFound(TAlbumSource::MusicBrainz);
    return false;
  }
  Changed();
  return true;
}

// Every release of the disc is listed: there is no score to cut by.
bool TfWebSearchAlbum::SearchMusicBrainzDisc() {
  musicBrainz_.Albums = TMBAlbums{};
  musicBrainz_.Albums.LookupDisc(mbDiscID_);
  albums_.clear();
  albumIndex_ = -1;
  for (int i = 0; i < musicBrainz_.Albums.Count(); ++i) albums_.push_back(MusicBrainzCaption(musicBrainz_.Albums.GetMBAlbum(i)));
  if (albums_.empty()) {
    NotFound(TAlbumSource::MusicBrainz);
    return false;
  }
  // The first release's title becomes the album name, which a later Discogs search then uses.
  albumName_ = musicBrainz_.Albums.GetMBAlbum(0).Title;
  Changed();
  return true;
}

bool TfWebSearchAlbum::SearchDiscogs() {
  discogs_ = TDiscogs{};
  discogs_.ReleasesSearch(albumName_);
  albums_.clear();
  albumIndex_ = -1;
  for (int i = 0; i < discogs_.ReleasesCount(); ++i) albums_.push_back(DiscogsResultCaption(discogs_.GetReleases(i)));
  if (albums_.empty()) {
    NotFound(TAlbumSource::Discogs);
    return false;
  }
  Changed();
  return true;
}

void TfWebSearchAlbum::NotFound(TAlbumSource source) {
  // This marks the source so that SourceHint shows "Не найдено" for it.
  sourceNotFound_[static_cast<int>(source)] = true;
  Changed();
}

std::string TfWebSearchAlbum::SourceHint(TAlbumSource source) const {
  return SourceEnabled(source) ? "" : std::string(kNotFound);
}

std::string TfWebSearchAlbum::ServerHint(int index) const {
  return ServerEnabled(index) ? "" : std::string(kNotFound);
}

void TfWebSearchAlbum::ChooseAlbum(int index) {
  if (index < 0 || index >= static_cast<int>(albums_.size())) return;
  albumIndex_ = index;
  ClearTracks();
  std::string error;
  try {
    TSearchProgress progress;
    // Once freeDB_ exists, FreeDB records are read whatever source_ says.
    if (freeDB_)
      ReadFreeDBAlbum(index);
    else if (source_ == TAlbumSource::MusicBrainz)
      ReadMusicBrainzAlbum(index);
    else
      ReadDiscogsAlbum(index);
    // goEnabled_ turns true only when the read finishes without an exception; ClearTracks has set
    // it to false before.
    goEnabled_ = true;
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& failure) {
    error = freeDB_                                ? "Ошибка " + std::string(failure.what())
            : source_ == TAlbumSource::MusicBrainz ? "MusicBrainz Album Error\r\n" + std::string(failure.what())
                                                   : "Discogs album error: " + std::string(failure.what());
  }
  Changed();
  if (!error.empty()) ShowError(error);
}

// The record's tracks go to the files in order; a record never adds rows.
void TfWebSearchAlbum::ReadFreeDBAlbum(int index) {
  freeDB_->LookUpAlbum(index);
  for (size_t i = 0; i < rows_.size(); ++i) {
    TWebAlbumRow& row = rows_[i];
    row.Number = std::to_string(i + 1);
    // A record shorter than the file list leaves the rest of the rows blank, and tracks beyond the
    // last file are dropped.
    row.Title = i < freeDB_->Title.size() ? freeDB_->Title[i] : "";
    row.Artist = i < freeDB_->Artist.size() ? freeDB_->Artist[i] : "";
  }
  eAlbum = freeDB_->Album;
  eGenre = freeDB_->Genre;
  eYear = freeDB_->Year;
}

void TfWebSearchAlbum::ReadMusicBrainzAlbum(int index) {
  TMBAlbum& album = musicBrainz_.Albums.GetMBAlbum(index);
  // The tracks are fetched only for a name search.
  if (mbDiscID_.empty()) album.LookupTracks();  // a disc's answer held its medium's tracks
  url_ = album.ReleaseURL();
  for (int i = 0; i < album.TracksCount(); ++i) {
    const TMBTrack& track = album.GetTMBTrack(i);
    SetTrack(static_cast<size_t>(i), track.Number, track.Title, track.Artist);
  }
  eAlbum = album.Title;
  eYear = album.Date;
}

void TfWebSearchAlbum::ReadDiscogsAlbum(int index) {
  const TDiscogsReleaseList& result = discogs_.GetReleases(index);
  discogs_.ReleaseLookup(result.resource_url);
  url_ = DiscogsPageURL(result);
  for (int i = 0; i < discogs_.ReleaseTrackCount(); ++i) {
    const TDiscogsTrack& track = discogs_.GetReleaseTrack(i);
    // A track with no artist of its own takes the release's artist.
    const std::string& artist = track.artist.name.empty() ? discogs_.ReleaseArtist().name : track.artist.name;
    SetTrack(static_cast<size_t>(i), track.position, track.title, artist);
  }
  eAlbum = discogs_.ReleaseTitle();
  eYear = result.year;
  // Only the first genre is kept, or none when the result has none.
  eGenre = result.genre.empty() ? "" : result.genre.front();
}

// Rows of extra tracks go; the files' rows keep their files and lose their tracks.
void TfWebSearchAlbum::ClearTracks() {
  while (!rows_.empty() && rows_.back().Caption.empty() && rows_.back().Data == 0) rows_.pop_back();
  // Captions and Data stay, so each file keeps its row.
  for (TWebAlbumRow& row : rows_) row.Number.clear(), row.Title.clear(), row.Artist.clear();
  goEnabled_ = false;
}

void TfWebSearchAlbum::SetTrack(size_t index, std::string number, std::string title, std::string artist) {
  // Callers go from 0 upward, so index is at most rows_.size() and one push is enough to reach it.
  if (index >= rows_.size()) rows_.push_back({});
  TWebAlbumRow& row = rows_[index];
  row.Number = std::move(number);
  row.Title = std::move(title);
  row.Artist = std::move(artist);
}

void TfWebSearchAlbum::DropRow(int from, int to) {
  const int count = static_cast<int>(rows_.size());
  if (from < 0 || from >= count || to < 0) return;
  // A drop below the last row counts as a drop on it; for example, with 5 rows a target of 9
  // becomes 4. Swapping only Caption and Data moves the file onto that row's track while the track
  // fields stay in place.
  to = std::min(to, count - 1);
  std::swap(rows_[from].Caption, rows_[to].Caption);
  std::swap(rows_[from].Data, rows_[to].Data);
  selectedRow_ = to;
  Changed();
}

std::string TfWebSearchAlbum::GoAddress() const {
  return url_.find("://") == std::string::npos ? "http://" + url_ : url_;
}

TSongs TfWebSearchAlbum::SongsOut() const {
  // Data values run from 1 to the number of file rows, and swaps only permute them. Data - 1
  // therefore indexes each song exactly once, in the files' original order.
  const auto files = std::count_if(rows_.begin(), rows_.end(), [](const TWebAlbumRow& row) { return row.Data > 0; });
  TSongs songs(static_cast<size_t>(files));
  for (const TWebAlbumRow& row : rows_) {
    if (row.Data <= 0) continue;
    TSong& song = songs[static_cast<size_t>(row.Data - 1)];
    song.Track = row.Number;
    song.Title = row.Title;
    song.Artist = row.Artist;
    song.Album = eAlbum;
    song.Year = eYear;
    song.Genre = eGenre;
  }
  return songs;
}

void TfWebSearchAlbum::Changed() const {
  if (OnChanged) OnChanged();
}

}  // namespace bd
