/*
 * TVKPage ties the form's VK list to the service. It signs in through TVKAuthorize, loads tracks
 * and albums into audio_, mirrors them into form_.SongsFromVK, and fills lvVK with the tracks of
 * the selected album entry. Each row's Data holds its track index plus one. While the page exists,
 * the tag editor sends VK saves to WriteVKSong. If the token expires during a save, savePending_
 * makes Authorized run the save again after sign-in. Before the albums themselves come two fixed
 * entries, for all songs and for no album.
 */
#include "app/VKPage.h"

#include "base/Text.h"
#include "base/UserInterface.h"
#include "model/FileControl.h"

#include <algorithm>

namespace bd {
namespace {

constexpr std::string_view kErrorCaption = "Ошибка";

void ShowError(const std::string& text) { UI().ShowMessage(text, kErrorCaption, TMessageKind::Warning); }

// How a failed load or call reads: the service's own errors with their code.
std::string ErrorText(const EOnlineError& error) {
  // Only service errors (EVKException) get their code appended, as "text | 5". Other online errors
  // show their text alone.
  if (dynamic_cast<const EVKException*>(&error) != nullptr)
    return std::string(error.what()) + " | " + std::to_string(error.Code());
  return error.what();
}

std::string DownloadErrorText(const EOnlineError& error) {
  // A 404 gets the longer hint about an expired token or a missing file.
  if (error.Code() == 404)
    return "Не удалось загрузить.\r\nМаркер доступа просрочен или файл не существует на сервере.\r\n"
           "Попробуйте обновить страницу.\r\nОшибка: " +
           std::string(error.what());
  return "Не удалось загрузить.\r\nОшибка: " + std::string(error.what());
}

}  // namespace

std::string VKDownloadFileName(const std::string& artist, const std::string& title) {
  std::string name = artist + " - " + title + ".mp3";
  // Characters that ReplaceInvalidChars rejects become '_'.
  ReplaceInvalidChars(name, '_');
  return name;
}

TVKPage::TVKPage(TMainForm& form) : form_(form) {
  // The registration lasts for the page's lifetime; the destructor clears it so the editor never
  // calls a destroyed page.
  form_.TagEditor().SetVKWriter(this);
  form_.VKListVisible = true;
}

TVKPage::~TVKPage() { form_.TagEditor().SetVKWriter(nullptr); }

// Sign-in

std::string TVKPage::SignInAddress() {
  try {
    // A new authorizer is made for each sign-in. On failure it is dropped, so NavigateComplete
    // returns false at once, and the reason is kept in signInProblem_.
    authorize_ = std::make_unique<TVKAuthorize>(VKClientID(), TVKAuthorizeScope{vkaAudio}, TVKAuthorizeDisplay::vkadPopup);
    signInProblem_.clear();
    return authorize_->URL();
  } catch (const EOnlineError& error) {
    authorize_.reset();
    signInProblem_ = error.what();
    return {};
  }
}

bool TVKPage::NavigateComplete(const std::string& address) {
  if (!authorize_) return false;
  if (!authorize_->NavigateComplete(address)) {
    // Only a reported error replaces signInProblem_; otherwise it keeps its previous text.
    if (!authorize_->LastError().empty()) signInProblem_ = "Вход не выполнен: " + authorize_->LastError();
    return false;
  }
  Authorized(authorize_->AccessToken());
  return true;
}

void TVKPage::Authorized(const std::string& token) {
  // A failed store is only reported, because the token is still set for this session.
  if (!StoreVKAccessToken(token))
    ShowError("Не удалось записать маркер доступа в файл настроек: после перезапуска вход понадобится снова");
  audio_.SetAccessToken(token);
  form_.VKListVisible = true;
  // Away from the VK page nothing more happens: a pending save and the first load wait.
  if (form_.PageSelected() != pgVK) return;
  // A save that was cut off by an expired token runs again instead of loading.
  if (savePending_) {
    savePending_ = false;
    form_.RunAction();
    return;
  }
  if (!loaded_) Load(false);
}

void TVKPage::ShowSignIn() {
  form_.VKListVisible = false;
  if (form_.PageSelected() == pgVK) form_.NotSelected();
}

// Loading

void TVKPage::Load(bool reload) {
  if (loaded_ && !reload) return;
  const std::string token = VKStoredAccessToken();
  // With no stored token, the sign-in view replaces the list.
  if (token.empty()) {
    ShowSignIn();
    return;
  }
  form_.VKListVisible = true;
  audio_.SetAccessToken(token);
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMarquee(true);
  try {
    audio_.Tracks().Get();
    ProcessMessages();
    audio_.Albums().GetAll();
  } catch (const EVKTokenExpired&) {
    progress.Close();
    ShowSignIn();
    return;
  } catch (const EOnlineCancelled&) {
    progress.Close();
    return;
  } catch (const EOnlineError& error) {
    progress.Close();
    UI().ShowMessage(ErrorText(error), kProgramTitle, TMessageKind::Warning);
    return;
  }
  // loaded_ is set only after the songs are rebuilt; the list then shows all songs.
  RebuildSongs();
  loaded_ = true;
  progress.Close();
  SelectAlbum(kVKAllSongsEntry);
}

void TVKPage::RebuildSongs() {
  TSongs& songs = form_.SongsFromVK;
  songs.clear();
  // Cleared along with the songs, so lyrics are fetched again for the new list.
  lyricsFetched_.clear();
  TVKTracks& tracks = audio_.Tracks();
  for (int index = 0; index < tracks.Count(); ++index) {
    TVKTrack& track = tracks.GetTrack(index);
    track.Load();
    TSong& song = songs.emplace_back();
    song.Title = track.Title();
    song.Artist = track.Artist();
    // Song i mirrors track i, the index that rows keep in Data minus one.
    song.Album = audio_.Albums().GetTitleByID(track.AlbumID());
    song.FileName = track.URL();
    song.Performance.Duration = track.Duration();
    song.ID = track.aid();
  }
}

// The album list

std::vector<std::string> TVKPage::AlbumEntries() const {
  std::vector<std::string> entries{"<Все песни>", "<Без альбома>"};
  const nlohmann::json& albums = audio_.Albums().Held();
  // The loop starts at 1 to skip the leading count, so entry 2 names albums[1].
  for (size_t i = 1; i < albums.size(); ++i) entries.push_back(albums[i].value("title", ""));
  return entries;
}

int32_t TVKPage::AlbumIDOfEntry(int entry) const {
  const nlohmann::json& albums = audio_.Albums().Held();
  const size_t position = static_cast<size_t>(entry - 1);  // the count leads the list
  // Returns -1 for the two fixed entries and for entries past the list. Entry 3, for example,
  // reads albums[2].
  return entry >= 2 && position < albums.size() ? albums[position].value("album_id", 0) : -1;
}

int32_t TVKPage::TrackAlbumID(int track) const {
  const nlohmann::json& item = audio_.Tracks().Held().at(static_cast<size_t>(track));
  return item.value("album", 0);
}

bool TVKPage::ShowsTrack(int entry, int track) const {
  if (entry == kVKAllSongsEntry) return true;
  const int32_t albumID = TrackAlbumID(track);
  // A track whose album is 0, or that has no album field, counts as having no album.
  return entry == kVKNoAlbumEntry ? albumID == 0 : albumID == AlbumIDOfEntry(entry);
}

void TVKPage::SelectAlbum(int index) {
  if (index < 0 || index >= static_cast<int>(AlbumEntries().size())) return;
  // itemIndexPrev_ keeps the chosen entry, so the drag highlight in albumIndex_ can fall back to
  // it.
  albumIndex_ = itemIndexPrev_ = index;
  TListView& view = form_.lvVK;
  view.Clear();
  const TSongs& songs = form_.SongsFromVK;
  for (int track = 0; track < static_cast<int>(songs.size()); ++track) {
    if (!ShowsTrack(index, track)) continue;
    const TSong& song = songs[static_cast<size_t>(track)];
    // Data is track + 1; CurrentTrack and Download subtract the one again.
    view.Add({song.Title, liVKTrack, {song.Artist, song.Album}, track + 1, false});
  }
  if (form_.PageSelected() == pgVK) form_.SelectionChanged();
}

void TVKPage::DragOver(int index) {
  // While dragging, albumIndex_ follows the hovered entry without changing the list.
  if (index >= 0 && index < static_cast<int>(AlbumEntries().size())) albumIndex_ = index;
}

void TVKPage::EndDrag() { albumIndex_ = itemIndexPrev_; }

void TVKPage::DropOn(int index) {
  const std::vector<std::string> entries = AlbumEntries();
  // The highlight returns to the selected entry before the drop is acted on.
  albumIndex_ = itemIndexPrev_;
  // Dropping on all songs or past the list does nothing. Dropping on no-album clears the Album
  // field; any other entry puts in its title. The field is then ticked and the form's action runs.
  if (index <= kVKAllSongsEntry || index >= static_cast<int>(entries.size())) return;
  TCustomCheck& album = form_.TagEditor().Field(TEditorField::Album);
  album.SetText(index == kVKNoAlbumEntry ? std::string() : entries[static_cast<size_t>(index)]);
  album.SetChecked(true);
  form_.RunAction();
}

// Commands of the current row

int TVKPage::CurrentTrack() const {
  const int row = FirstSelectedSong(form_.lvVK);
  // Returns -1 when no row is selected.
  return row < 0 ? -1 : form_.lvVK.Item(row).Data - 1;
}

std::string TVKPage::CurrentArtist() const {
  const int track = CurrentTrack();
  return track < 0 || track >= static_cast<int>(form_.SongsFromVK.size())
             ? std::string()
             : form_.SongsFromVK[static_cast<size_t>(track)].Artist.str();
}

std::string TVKPage::SearchArtistCaption() const { return "Поиск \"" + CurrentArtist() + "\""; }

// Lyrics of the selection

bool TVKPage::FetchSelectedLyrics() {
  // A call made while a fetch is running only cancels that fetch. The outer loop then sees Stop
  // and fetches again.
  if (fetchingLyrics_) {  // called again from the wait: the running request gives way
    lyricsRequest_.Cancel();
    return false;
  }
  fetchingLyrics_ = true;
  audio_.SetProgress(&lyricsRequest_);
  bool shown = true;
  do {
    lyricsRequest_.Init();
    shown = FetchCurrentLyrics();
  } while (lyricsRequest_.Stop());
  audio_.SetProgress(nullptr);
  fetchingLyrics_ = false;
  // Returns false while the editor holds unsaved changes, even if lyrics arrived.
  return shown && !form_.TagEditor().Modified();
}

bool TVKPage::FetchCurrentLyrics() {
  const int index = CurrentTrack();
  if (index < 0 || index >= static_cast<int>(form_.SongsFromVK.size())) return false;
  TSong& song = form_.SongsFromVK[static_cast<size_t>(index)];
  // Lyrics are fetched at most once per song per load.
  if (lyricsFetched_.count(song.ID) != 0) return false;
  try {
    TVKTrack& track = audio_.Tracks().GetTrack(TrackOfSong(song));
    track.Load();
    std::string lyrics = track.Lyrics();
    if (lyricsRequest_.Stop()) return false;  // the selection moved on meanwhile
    song.Lyrics = std::move(lyrics);
    lyricsFetched_.insert(song.ID);
    return true;
  } catch (const EOnlineCancelled&) {
    return false;
  } catch (const EOnlineError&) {
    return false;  // no lyrics shown; the save still sends what the user writes
  }
}

std::string TVKPage::VKLyrics(const TSong& song) {
  const int index = TrackOfSong(song);
  // Unlike FetchCurrentLyrics, failures here go on to the caller.
  if (index < 0) throw EOnlineError("аудиозаписи нет в списке: обновите страницу");
  TVKTrack& track = audio_.Tracks().GetTrack(index);
  track.Load();
  return track.Lyrics();
}

// Saving

int TVKPage::TrackOfSong(const TSong& song) const {
  const nlohmann::json& held = audio_.Tracks().Held();
  for (size_t i = 0; i < held.size(); ++i)
    if (held[i].is_object() && held[i].value("aid", 0) == song.ID) return static_cast<int>(i);
  return -1;
}

TWriteResult TVKPage::WriteVKSong(const TSong& edited, bool withLyrics) {
  const int index = TrackOfSong(edited);
  if (index < 0) return TWriteResult::Failure("аудиозаписи нет в списке: обновите страницу");
  try {
    TVKTrack& track = audio_.Tracks().GetTrack(index);
    track.Load();
    track.SetTitle(edited.Title);
    track.SetArtist(edited.Artist);
    if (withLyrics) track.SetLyrics(edited.Lyrics);
    // Title, artist and lyrics are saved before the album move, so they are written even if the
    // move fails.
    track.Save();
    const int32_t previous = track.AlbumID();
    // The track moves only when its album title differs. An album with the new title is reused,
    // and a non-blank title with none found gets a new album. Otherwise the ID stays 0.
    if (audio_.Albums().GetTitleByID(previous) != edited.Album) {
      int32_t albumID = audio_.Albums().GetIDByTitle(edited.Album);
      if (albumID == 0 && !text::Trim(edited.Album).empty()) albumID = audio_.Albums().Add(edited.Album, 0);
      audio_.Tracks().MoveToAlbum(albumID, {track.aid()});
      // The old album is remembered so that DeleteEmptyAlbums can remove it if no track is left in
      // it.
      if (previous > 0) emptiedAlbums_.push_back(previous);
    }
    return TWriteResult::Success();
  } catch (const EVKTokenExpired&) {
    // The save is marked to run again once Authorized gets a new token, and the exception goes on
    // to the caller.
    savePending_ = true;
    form_.VKListVisible = false;
    throw;
  } catch (const EOnlineError& error) {
    return TWriteResult::Failure(ErrorText(error));
  }
}

void TVKPage::VKSaveFinished() {
  TListView& view = form_.lvVK;
  std::vector<TListItem> kept;
  for (const TListItem& row : view.Items())
    if (row.Data > 0 && ShowsTrack(albumIndex_ < 0 ? kVKAllSongsEntry : albumIndex_, row.Data - 1)) kept.push_back(row);
  // The list is rebuilt only when some row dropped out.
  if (static_cast<int>(kept.size()) != view.Count()) {
    view.Clear();
    for (TListItem& row : kept) view.Add(std::move(row));
  }
  DeleteEmptyAlbums();
}

// An album that lost its last track in the save goes from the list and the server.
void TVKPage::DeleteEmptyAlbums() {
  std::vector<int32_t> candidates;
  // The swap empties the member first, so each candidate is tried only once.
  candidates.swap(emptiedAlbums_);
  const size_t entriesBefore = AlbumEntries().size();
  const nlohmann::json& tracks = audio_.Tracks().Held();
  for (int32_t albumID : candidates) {
    const bool used = std::any_of(tracks.begin(), tracks.end(),
                                  [albumID](const nlohmann::json& t) { return t.is_object() && t.value("album", 0) == albumID; });
    // An album is skipped while any track still uses it, or when it has no title, meaning it is
    // already gone.
    if (used || audio_.Albums().GetTitleByID(albumID).empty()) continue;
    try {
      audio_.DeleteAlbum(albumID);
    } catch (const EOnlineError& error) {
      ShowError(ErrorText(error));
      // The first failure stops the remaining deletions.
      break;
    }
  }
  // If an album was removed while an entry other than the first was selected, both indices reset
  // to -1, since the entries after the removed one shift.
  if (AlbumEntries().size() < entriesBefore && itemIndexPrev_ > 0) itemIndexPrev_ = albumIndex_ = -1;
}

// Downloading

bool TVKPage::DownloadTrack(int track, const std::string& fileName, int barStart) {
  TProgress& progress = Progress();
  TVKTracks& tracks = audio_.Tracks();
  // Each track fills its own 100 steps of the bar, starting at barStart, and a stop in the
  // progress dialog aborts it.
  tracks.OnDownload = [&progress, barStart](TVKTracks&, uint8_t percent, bool& abort) {
    progress.SetPosition(barStart + percent);
    abort = progress.Stop();
  };
  const bool done = tracks.Download(track, fileName);
  tracks.OnDownload = nullptr;
  return done;
}

void TVKPage::Download() {
  std::vector<int> selected;
  for (const TListItem& row : form_.lvVK.Items())
    if (row.Selected && row.Data > 0) selected.push_back(row.Data - 1);
  if (selected.empty()) return;
  const TSongs& songs = form_.SongsFromVK;
  const auto songOf = [&songs](int track) -> const TSong& { return songs.at(static_cast<size_t>(track)); };
  TProgress& progress = Progress();
  // A single track asks for a file name; several tracks ask for a folder and use generated names.
  if (selected.size() == 1) {
    const TSong& song = songOf(selected.front());
    const auto path = UI().SaveFile("", "*.mp3", VKDownloadFileName(song.Artist, song.Title), "mp3");
    if (!path) return;
    progress.Init();
    progress.SetMaximum(100);
    progress.SetHandle(*path);
    try {
      DownloadTrack(selected.front(), *path, 0);
    } catch (const EOnlineError& error) {
      progress.Close();
      ShowError(DownloadErrorText(error));
      return;
    }
    progress.Close();
    return;
  }
  const auto folder = UI().SelectFolder("Выберите каталог");
  if (!folder) return;
  progress.Init();
  // Three tracks, for example, make a bar of 300, and the second fills steps 100 to 199.
  progress.SetMaximum(100 * static_cast<int>(selected.size()));
  std::string report;
  // A stop ends the loop before the next track. Failures are collected and shown once at the end.
  for (size_t i = 0; i < selected.size() && !progress.Stop(); ++i) {
    const TSong& song = songOf(selected[i]);
    const std::string path = *folder + "/" + VKDownloadFileName(song.Artist, song.Title);
    progress.SetHandle(path);
    try {
      DownloadTrack(selected[i], path, 100 * static_cast<int>(i));
    } catch (const EOnlineError& error) {
      report += song.Title + " (" + error.what() + ")\r\n";
    }
  }
  progress.Close();
  if (!report.empty()) ShowError("Не удалось загрузить:\r\n" + report);
}

}  // namespace bd
