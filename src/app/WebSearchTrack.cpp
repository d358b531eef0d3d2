/*
 * Runs SearchBySound for each selected song in list order on a TLongJob and waits for it. On a
 * hit, the chosen recording's MusicBrainz details go into a copy of the song, and that copy is
 * appended to songsOut. A progress stop, a closed choice window or a cancel ends the loop, and the
 * songs already handled stay in songsOut. Songs not found, or whose MusicBrainz lookup failed, add
 * a line to a report that is shown once at the end.
 */
#include "app/WebSearchTrack.h"

#include "app/SongBatch.h"
#include "base/UserInterface.h"
#include "model/SongListView.h"
#include "online/MusicBrainz.h"
#include "online/OnlineError.h"

#include <utility>

namespace bd {
namespace {

// Joins the report's lines and is passed to the batch's Finish.
constexpr std::string_view kLineBreak = "\r\n";

// Rows whose SongOfRow gives null are skipped; the order is the view's row order.
std::vector<const TSong*> SelectedSongs(const TListView& view, const TSongs& songs) {
  std::vector<const TSong*> selected;
  for (const TListItem& row : view.Items())
    if (const TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr) selected.push_back(song);
  return selected;
}

TWebSearch WaitForSearch(const TAcoustIDService& service, const std::string& fileName) {
  TLongJob<TWebSearch> job(
      [&service, fileName](TJobControl& control) { return SearchBySound(service, fileName, control); });
  return job.Wait();
}

// What the service does not give (a release without a date, a search hit without its
// track's number) is no reason to empty the song's own value.
void Take(TCompactText& field, const std::string& found) {
  if (!found.empty()) field = found;
}

// The recording's details go into the song; false when MusicBrainz could not tell
// them, an answer without the recording included.
bool ReadRecording(const std::string& mbid, TSong& song) {
  TMBTrack track;
  // A failed lookup or an empty title counts as not found. The title is then always replaced; the
  // other four fields change only when the answer has them.
  if (!track.LookupSongByID(mbid) || track.Title.empty()) return false;
  song.Title = track.Title;
  Take(song.Artist, track.Artist);
  Take(song.Track, track.Number);
  Take(song.Album, track.Album);
  Take(song.Year, track.Date);
  return true;
}

// The first recording, or for a single song the one the user clicks in the window;
// -1 when the window was closed without a choice.
int ChooseRecording(const TWebSearch& found, bool batch, const std::function<bool(TfWebSearchTrack&)>& show) {
  // With three songs selected the run is a batch, so each song takes its first recording without a
  // window; a single song with one recording also gets no window.
  if (batch || found.Tracks.size() < 2) return 0;
  TfWebSearchTrack window(found.Tracks);
  // The progress dialog is hidden while the modal window is up and shown again afterwards.
  Progress().SetUnvisable(true);
  const bool chosen = show(window) && window.Chosen() >= 0;
  Progress().SetUnvisable(false);
  return chosen ? window.Chosen() : -1;
}

enum class TSongOutcome { Changed, Unchanged, ChoiceClosed, Stopped };

// One song's turn: what was found goes into the song, why nothing was into the report.
TSongOutcome SearchSong(const TAcoustIDService& service, bool batch,
                        const std::function<bool(TfWebSearchTrack&)>& show, TSong& song, std::string& report) {
  const TWebSearch found = WaitForSearch(service, song.FileName);
  // Checked right after the worker returns, so a stop pressed during the lookup ends the run
  // before the song is touched.
  if (Progress().Stop()) return TSongOutcome::Stopped;
  if (!found.Found) {
    report.append(found.Msg).append(kLineBreak);
    return TSongOutcome::Unchanged;
  }
  const int choice = ChooseRecording(found, batch, show);
  if (choice < 0) return TSongOutcome::ChoiceClosed;
  if (ReadRecording(found.Tracks[static_cast<size_t>(choice)].MBID, song)) return TSongOutcome::Changed;
  // A stop during the MusicBrainz lookup is not reported as an error.
  if (!Progress().Stop()) report.append("MB error").append(kLineBreak);
  return TSongOutcome::Unchanged;
}

}  // namespace

TWebSearch SearchBySound(const TAcoustIDService& service, const std::string& fileName, TJobControl& control) {
  const std::string name = ExtractFileName(fileName);
  TWebSearch result;
  try {
    TAcoustID acoustID(service, control);
    // Each step runs only if the one before it succeeded; any false leaves Found false and gives
    // the "не найдено" message.
    result.Found = acoustID.GetFingerPrint(fileName) && acoustID.GetURL("") && acoustID.Lookup("");
    if (result.Found)
      result.Tracks = acoustID.Tracks();
    else
      result.Msg = name + " - не найдено";
  } catch (const EOnlineCancelled&) {
    // A cancel is rethrown so the caller's loop ends; any other online error becomes Msg with
    // Found still false.
    throw;
  } catch (const EOnlineError& failure) {
    result.Msg = name + " - ошибка: " + failure.what();
  }
  return result;
}

void TfWebSearchTrack::Choose(int index) {
  // Any index out of range gives -1, which ChooseRecording treats as a closed window.
  chosen_ = index >= 0 && index < static_cast<int>(tracks_.size()) ? index : -1;
}

int TfWebSearchTrack::AcoustIDSearch(const TListView& view, const TSongs& songs, TSongs& songsOut,
                                     const std::function<bool(TfWebSearchTrack&)>& show) {
  const std::vector<const TSong*> selected = SelectedSongs(view, songs);
  if (selected.empty()) return wsrCancelled;
  TAcoustIDService service;
  try {
    // A service that cannot be built from the settings is reported, and no song is searched.
    service = TAcoustIDService::FromSettings();
  } catch (const EOnlineError& failure) {
    UI().ShowMessage(failure.what(), kProgramTitle, TMessageKind::Error);
    return wsrCancelled;
  }
  songsOut.clear();
  // A batch never shows the choice window.
  const bool batch = selected.size() > 1;
  std::string report;
  bool changed = false;
  TSongOutcome outcome = TSongOutcome::Unchanged;
  TSongBatch progress(static_cast<int>(selected.size()));
  try {
    for (const TSong* own : selected) {
      if (!progress.Next(own->FileName)) break;
      TSong song = *own;
      outcome = SearchSong(service, batch, show, song, report);
      // A stop or a closed window breaks off before the push, so that song is left out; an
      // Unchanged song is still pushed.
      if (outcome == TSongOutcome::Stopped || outcome == TSongOutcome::ChoiceClosed) break;
      changed = changed || outcome == TSongOutcome::Changed;
      songsOut.push_back(std::move(song));
    }
  } catch (const EOnlineCancelled&) {
  }
  progress.Finish("", kLineBreak);
  // A closed choice window ends the search without the report.
  if (outcome == TSongOutcome::ChoiceClosed) return wsrCancelled;
  if (!report.empty()) UI().ShowMessage(report, kProgramTitle, TMessageKind::Information);
  // wsrOK needs at least one song actually changed.
  return changed ? wsrOK : wsrCancelled;
}

}  // namespace bd
