/*
 * Runs the VK search window's two jobs against VK and MusicBrainz while the front end only draws
 * what it is given. On layer 0, RunSearch fills rows_ one row per found track in the same order as
 * audio_.Tracks(), and AddChecked adds tracks by row index. On layer 1, PrepareCollect lists the
 * releases holding a song, SelectRelease fills albumRows_, and BuildAlbum finds or reuses each
 * checked track, makes the album, moves the tracks into it and orders them. Every change to rows
 * or lists goes through Changed to OnChanged.
 */
#include "app/VKSearchWindow.h"

#include "base/Progress.h"
#include "base/Text.h"
#include "base/UserInterface.h"

#include <cstdio>

namespace bd {
namespace {

constexpr std::string_view kErrorCaption = "Ошибка";
constexpr int kSearchCount = 100;
constexpr int kAlbumSearchCount = 10;

// The expired-token type is tested first, so that error gets the prefix with the hint and no code.
// Other VK errors get their code after " | ", and any other online error shows its text alone.
void ShowSearchError(const EOnlineError& error) {
  std::string text = error.what();
  if (dynamic_cast<const EVKTokenExpired*>(&error) != nullptr)
    text = "Маркер доступа просрочен.\r\nПопробуйте обновить страницу.\r\nОшибка: " + text;
  else if (dynamic_cast<const EVKException*>(&error) != nullptr)
    text += " | " + std::to_string(error.Code());
  UI().ShowMessage(text, kErrorCaption, TMessageKind::Warning);
}

void ShowAddReport(const std::string& report) {
  if (report.empty())
    UI().ShowMessage("Все выбранный аудиозаписи добавлены успешно", kProgramTitle, TMessageKind::Information);
  else
    UI().ShowMessage("Не удалось добавить следующие аудиозаписи:\r\n" + report, kProgramTitle, TMessageKind::Warning);
}

bool SameText(std::string_view a, std::string_view b) { return text::EqualsNoCase(text::Trim(a), text::Trim(b)); }

std::string ReleaseCaption(const TMBAlbum& album) {
  std::string caption = album.Artist + " - " + album.Title;
  if (!album.Date.empty()) caption += " (" + album.Date + ")";
  if (!album.ReleaseType.empty()) caption += " [" + album.ReleaseType + "]";
  return caption;
}

}  // namespace

std::string VKDurationText(int seconds) {
  char text[16];
  // The precision 2 pads each part with zeros, for example 125 seconds gives "02:05". Minutes are
  // not wrapped into hours, so 3600 gives "60:00".
  std::snprintf(text, sizeof text, "%.2d:%.2d", seconds / 60, seconds % 60);
  return text;
}

TfVKSearch::TfVKSearch(const TSongs& songs, const std::string& accessToken) : songs_(songs) {
  audio_.SetAccessToken(accessToken);
}

void TfVKSearch::Changed() const {
  if (OnChanged) OnChanged();
}

int TfVKSearch::Search(const TSongs& songs, const std::string& accessToken, const std::string& query,
                       const TShow& show) {
  TfVKSearch window(songs, accessToken);
  window.Query = query;
  show(window);
  // Only whether something was added counts; the value that show returns is not used here.
  return window.Added() ? 1 : 0;
}

// Layer 0

void TfVKSearch::RunSearch() {
  // A blank query leaves the rows shown before it untouched.
  const std::string query(text::Trim(Query));
  if (query.empty()) return;
  rows_.clear();
  Changed();
  try {
    TVKTracks& tracks = audio_.Tracks();
    // At most kSearchCount tracks, sorted by popularity; PerformerOnly is passed through from the
    // check box.
    tracks.Search(query, true, false, PerformerOnly, TVKAudioSearchSort::vkasPopularity, 0, kSearchCount);
    for (int index = 0; index < tracks.Count(); ++index) {
      TVKTrack& track = tracks.GetTrack(index);
      track.Load();
      rows_.push_back({track.Title(), track.Artist(), VKDurationText(track.Duration()), false});
      Changed();
      // Messages are handled after each row, so the list grows on screen and a cancel can arrive.
      // A cancel is swallowed below and keeps the rows read so far.
      ProcessMessages();
    }
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& error) {
    ShowSearchError(error);
  }
}

void TfVKSearch::AddChecked() {
  std::string report;
  bool anyChecked = false;
  for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
    TVKSearchRow& row = rows_[static_cast<size_t>(index)];
    if (!row.Checked) continue;
    anyChecked = true;
    try {
      // The row index doubles as the track index, which holds because RunSearch pushes exactly one
      // row per track, in order. A failed add only joins the report, and its row is unchecked like
      // the others.
      audio_.Tracks().Add(index, 0);
    } catch (const EOnlineError& error) {
      report += row.Title + " - " + row.Artist + " (" + error.what() + ")\r";
    }
    row.Checked = false;
    Changed();
  }
  // With nothing checked there is no message, and added_ keeps its value.
  if (!anyChecked) return;
  added_ = true;
  ShowAddReport(report);
}

// Layer 1

int TfVKSearch::CollectAlbum(const TSongs& songs, int idSong, const std::string& accessToken, const TShow& show) {
  TfVKSearch window(songs, accessToken);
  if (!window.PrepareCollect(idSong)) {
    UI().ShowMessage("Не найдено", kProgramTitle, TMessageKind::Information);
    return 0;
  }
  return show(window) ? 1 : 0;
}

bool TfVKSearch::PrepareCollect(int idSong) {
  const TSong& song = songs_.at(static_cast<size_t>(idSong));
  mb_.Albums.WhereIsThisSong(song.Artist, song.Title);
  if (mb_.Albums.Count() == 0) return false;
  layer_ = 1;
  panelCaption_ = "Сборка альбома";
  songLabel_ = "Песня " + song.Title + " исполнителя " + song.Artist + " всречается на альбомах:";
  int albumIndex = -1;
  for (int index = 0; index < mb_.Albums.Count(); ++index) {
    const TMBAlbum& album = mb_.Albums.GetMBAlbum(index);
    releases_.push_back(ReleaseCaption(album));
    // The first release whose type is "album", ignoring case, is preselected; when there is none,
    // the first release is.
    if (albumIndex < 0 && text::Lower(album.ReleaseType) == "album") albumIndex = index;
  }
  SelectRelease(albumIndex < 0 ? 0 : albumIndex);
  return true;
}

int TfVKSearch::MatchingSong(const std::string& artist, const std::string& title) const {
  for (size_t index = 0; index < songs_.size(); ++index)
    if (SameText(songs_[index].Artist, artist) && SameText(songs_[index].Title, title)) return static_cast<int>(index) + 1;
  return 0;
}

void TfVKSearch::SelectRelease(int index) {
  if (index < 0 || index >= mb_.Albums.Count()) return;
  releaseIndex_ = index;
  TMBAlbum& album = mb_.Albums.GetMBAlbum(index);
  // The track list is fetched from MusicBrainz here and may throw; albumRows_ is only cleared
  // after that succeeds.
  album.LookupTracks();
  albumRows_.clear();
  for (int track = 0; track < album.TracksCount(); ++track) {
    const TMBTrack& t = album.GetTMBTrack(track);
    albumRows_.push_back({t.Title, t.Artist, t.Number, true, MatchingSong(t.Artist, t.Title)});
  }
  Changed();
}

// The new id of the row's track, found on VK and copied into the collection; 0 with
// the reason in the report when there is none.
int32_t TfVKSearch::FindAndAdd(const TVKAlbumTrackRow& row, std::string& report) {
  const std::string name = row.Artist + " - " + row.Title;
  TVKTracks& tracks = audio_.Tracks();
  try {
    // A cancel is rethrown so BuildAlbum stops the row, while any other failure only goes into the
    // report for this row.
    tracks.Search(row.Artist + " " + row.Title, true, false, false, TVKAudioSearchSort::vkasPopularity, 0,
                  kAlbumSearchCount);
  } catch (const EOnlineCancelled&) {
    throw;
  } catch (const EOnlineError& error) {
    report += name + " (" + error.what() + ")\r";
    return 0;
  }
  for (int index = 0; index < tracks.Count(); ++index) {
    TVKTrack& track = tracks.GetTrack(index);
    track.Load();
    // Only an exact match of artist and title, ignoring case but not trimmed, is accepted, and the
    // first one found is added.
    if (!text::EqualsNoCase(track.Artist(), row.Artist) || !text::EqualsNoCase(track.Title(), row.Title)) continue;
    try {
      return tracks.Add(index, 0);
    } catch (const EOnlineCancelled&) {
      throw;
    } catch (const EOnlineError& error) {
      report += name + " (не добавлено в коллекцию, ошибка \"" + error.what() + "\")\r";
      return 0;
    }
  }
  report += name + " (не найдена подходящая песня)\r";
  return 0;
}

bool TfVKSearch::BuildAlbum() {
  if (releaseIndex_ < 0) return false;
  hidden_ = true;
  Changed();
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMarquee(true);
  std::vector<int32_t> ids;
  std::string report;
  for (const TVKAlbumTrackRow& row : albumRows_) {
    if (!row.Checked) continue;
    progress.SetHandle("Поиск: " + row.Artist + " - " + row.Title);
    try {
      // Rows the collection already holds reuse that song's ID and need no search. A cancel inside
      // FindAndAdd is caught per row, and the Stop check below then ends the loop.
      const int32_t id = row.Song > 0 ? songs_[static_cast<size_t>(row.Song - 1)].ID : FindAndAdd(row, report);
      if (id != 0) ids.push_back(id);
    } catch (const EOnlineCancelled&) {
    }
    ProcessMessages();
    if (progress.Stop()) {
      progress.Close();
      // The album is not built, but tracks FindAndAdd copied may already be in the collection, so
      // a non-empty ids makes the tab reload.
      return !ids.empty();
    }
  }
  if (ids.empty()) {
    progress.Close();
    UI().ShowMessage("Нет песен", kProgramTitle, TMessageKind::Information);
    hidden_ = false;
    Changed();
    return false;
  }
  const TMBAlbum& release = mb_.Albums.GetMBAlbum(releaseIndex_);
  std::string title = release.Artist + " - " + release.Title;
  if (!release.Date.empty()) title += " (" + release.Date + ")";
  progress.SetHandle("Создаем альбом и перемещаем песни");
  try {
    // The album is created first and the collected IDs are moved into the album id that Add
    // returns.
    audio_.Tracks().MoveToAlbum(audio_.Albums().Add(title, 0), ids);
  } catch (const EOnlineError& error) {
    progress.Close();
    UI().ShowMessage(error.what(), kErrorCaption, TMessageKind::Warning);
    return true;  // tracks may have joined the collection: the tab reloads
  }
  progress.SetHandle("Сортировка согласно порядку в альбоме");
  try {
    // Each track is placed after the one before it, which leaves the album in the release's order.
    // A stop ends the loop early, and a cancel leaves a partial order and still reports below.
    for (size_t i = 1; i < ids.size() && !progress.Stop(); ++i) audio_.Tracks().ReorderAfter(ids[i], ids[i - 1], 0);
  } catch (const EOnlineCancelled&) {
  } catch (const EOnlineError& error) {
    progress.Close();
    UI().ShowMessage("Все выбранный аудиозаписи добавлены успешно, однако не удалось\r\n"
                     "произвесть сортировку песен согласно порядку в альбоме (" +
                         std::string(error.what()) + ")",
                     kErrorCaption, TMessageKind::Warning);
    return true;
  }
  progress.Close();
  ShowAddReport(report);
  return true;
}

}  // namespace bd
