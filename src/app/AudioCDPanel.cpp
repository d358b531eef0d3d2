/*
 * Drives a CD ripper for the audio-CD page: it lists the active drive's tracks, works out the
 * disc's table of contents and identifiers from the track start sectors, fills in the track songs
 * from web look-ups, and rips the chosen rows under the progress dialog. The caller owns the view
 * and the songs vector, and the code keeps them in step: row i and songs[i] both describe track i,
 * and row.Data holds i + 1. Selecting a drive, rereading and ejecting all rebuild both through
 * ListTracks. The read offset is taken from the settings once, in the constructor.
 */
#include "app/AudioCDPanel.h"

#include "app/WebSearchAlbum.h"
#include "base/BrevantDurovaConfig.h"
#include "base/LongJob.h"
#include "base/Progress.h"
#include "base/UserInterface.h"
#include "model/SongListView.h"
#include "operations/TagNameGen.h"

#include <cstdio>

namespace bd {
namespace {

// Settings section holding "Image" and "ReadOffset".
constexpr std::string_view kSection = "CDRip";
// Caption of the progress dialog and of the image-mode result message.
constexpr std::string_view kCaption = "Грабинг";
constexpr const char* kImageName = "CDImage";

// With no devices the ripper is default-constructed rather than given an empty list.
TCDRip MakeRipper(std::vector<std::string> devices) {
  return devices.empty() ? TCDRip() : TCDRip(std::move(devices));
}

// Eight zero-padded lowercase hex digits, so 0x1A2B becomes "00001a2b"; the 16-byte buffer holds
// those eight plus the terminator.
std::string HexID(uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", id);
  return text;
}

// Runs the job on a worker while the progress dialog follows it.
TCDRipReport RunUnderProgress(TCDRipJob& job) {
  TProgress& progress = Progress();
  progress.Init();
  // The bar runs from 0 to the job's step count, and the poll below moves it to control.Done().
  progress.SetMaximum(static_cast<int>(job.TotalSteps()));
  progress.SetHandle(kCaption);
  TLongJob<TCDRipReport> run([&job](TJobControl& control) { return job.Run(control); });
  TCDRipReport report =
      run.Wait(progress, [&](const TJobControl& control) { progress.SetPosition(static_cast<int>(control.Done())); });
  progress.Close();
  return report;
}

}  // namespace

// `track` is 0-based while the song's Track text is 1-based: track 0 becomes "1".
TSong CDTrackSong(const TCDRip& rip, int track) {
  TSong song;
  song.FileName = CDTrackCaption(track);
  song.Track = std::to_string(track + 1);
  song.Performance.Duration = rip.TrackDuration(track);
  return song;
}

std::vector<std::string> ConfiguredCDDevices() {
  const std::string image = Settings().ReadString(kSection, "Image", "");
  // An unset Image gives an empty list, which makes the constructor use the ripper's own drives.
  return image.empty() ? std::vector<std::string>{} : std::vector<std::string>{image};
}

TfrAudioCD::TfrAudioCD(std::vector<std::string> devices) : rip_(MakeRipper(std::move(devices))) {
  rip_.SetReadOffset(Settings().ReadInteger(kSection, "ReadOffset", 0));
}

std::vector<std::string> TfrAudioCD::DriveCaptions() const {
  std::vector<std::string> captions;
  for (int i = 0; i < rip_.CDROMCount(); ++i) captions.push_back(rip_.CDROMName(i));
  return captions;
}

std::string TfrAudioCD::Note() const {
  // A library error outranks the no-drive and no-disc notes.
  if (!TCDRip::LibraryError().empty()) return TCDRip::LibraryError();
  if (!HasDrive()) return "Приводы компакт-дисков не найдены";
  if (rip_.TrackCount() == 0) return "В приводе нет звукового компакт-диска";
  return {};
}

void TfrAudioCD::SelectDrive(int index, TListView& view, TSongs& songs) {
  rip_.SetActiveCDROM(index);
  ListTracks(view, songs);
}

// Selecting the current drive index again refreshes the track list from it.
void TfrAudioCD::Reread(TListView& view, TSongs& songs) { SelectDrive(rip_.ActiveCDROM(), view, songs); }

void TfrAudioCD::Eject(TListView& view, TSongs& songs) {
  const TWriteResult opened = rip_.EjectCD(true);
  // On failure the list is left as it was and only the reason is shown.
  if (!opened) {
    UI().ShowMessage("Лоток не открыт: " + opened.Reason(), "Аудио CD", TMessageKind::Warning);
    return;
  }
  ListTracks(view, songs);
}

// Both containers are cleared first so rows and songs stay index-aligned; row.Data = track + 1 is
// turned back into a track index by RipItems.
void TfrAudioCD::ListTracks(TListView& view, TSongs& songs) {
  view.Clear();
  songs.clear();
  for (int track = 0; track < rip_.TrackCount(); ++track) {
    songs.push_back(CDTrackSong(rip_, track));
    TListItem row;
    row.Caption = CDTrackCaption(track);
    row.ImageIndex = liAudioCDTrack;
    row.Data = track + 1;
    row.SubItems = FileSongSubItems(songs.back());
    view.Add(std::move(row));
  }
}

std::optional<TCDToc> TfrAudioCD::Toc() const {
  // No tracks gives no table, which makes both disc IDs and DiscLines empty.
  if (rip_.TrackCount() == 0) return std::nullopt;
  std::vector<int64_t> starts;
  for (int track = 0; track < rip_.TrackCount(); ++track) starts.push_back(rip_.TrackEntry(track));
  // Each track's entry sector is its start, and the disc length supplies the lead-out.
  return TocFromSectors(starts, rip_.CDLength());
}

std::string TfrAudioCD::FreeDBDiscID() const {
  const std::optional<TCDToc> toc = Toc();
  return toc ? HexID(CDDBDiscID(*toc)) : std::string();
}

std::string TfrAudioCD::MusicBrainzDiscID() const {
  const std::optional<TCDToc> toc = Toc();
  return toc ? bd::MusicBrainzDiscID(*toc) : std::string();
}

std::vector<std::string> TfrAudioCD::DiscLines() const {
  if (!Toc()) return {};
  return {"FreeDB Disc ID: " + FreeDBDiscID(), "MusicBrainz Disc ID: " + MusicBrainzDiscID()};
}

int TfrAudioCD::LookUpFreeDB(TListView& view, TSongs& songs, bool firstFound,
                             const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  const std::optional<TCDToc> toc = Toc();
  // Without a table the search is skipped and reported as not found.
  if (!toc) return wsrNotFound;
  TSongs found;
  const int result = TfWebSearchAlbum::FreeDBSearch(view, CDDBQueryString(*toc), found, firstFound, showWindow);
  // Songs change only on wsrOK; any other result leaves them untouched.
  if (result == wsrOK) TakeFound(found, view, songs);
  return result;
}

int TfrAudioCD::LookUpMusicBrainz(TListView& view, TSongs& songs,
                                  const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  const std::string discID = MusicBrainzDiscID();
  if (discID.empty()) return wsrNotFound;
  TSongs found;
  const int result = TfWebSearchAlbum::MusicBrainzDiscSearch(view, discID, found, showWindow);
  if (result == wsrOK) TakeFound(found, view, songs);
  return result;
}

int TfrAudioCD::LookUpByAlbumName(TListView& view, TSongs& songs,
                                  const std::function<bool(TfWebSearchAlbum&)>& showWindow) {
  // The album-name search needs listed tracks to take its results.
  if (songs.empty()) return wsrNotFound;
  TSongs found;
  const int result = TfWebSearchAlbum::SearchByAlbumName(view, {}, found, showWindow);
  if (result == wsrOK) TakeFound(found, view, songs);
  return result;
}

// The found records follow the rows' order; a track keeps its caption and duration.
void TfrAudioCD::TakeFound(const TSongs& found, TListView& view, TSongs& songs) {
  // Records are paired by position up to the shorter list, so extra records are dropped. A
  // record's track number replaces the song's only when it is non-empty.
  for (size_t i = 0; i < found.size() && i < songs.size(); ++i) {
    TSong& song = songs[i];
    const TSong& record = found[i];
    if (!record.Track.empty()) song.Track = record.Track;
    song.Title = record.Title;
    song.Artist = record.Artist;
    song.Album = record.Album;
    song.Year = record.Year;
    song.Genre = record.Genre;
  }
  RefreshSongRows(view, songs);
}

std::vector<TCDRipItem> TfrAudioCD::RipItems(const TListView& view, const TSongs& songs,
                                             const TfrAudioConvert& frame) const {
  const std::string mask = frame.CurrentMask();
  TMaskCounter counter;
  std::vector<TCDRipItem> items;
  for (const TListItem& row : view.Items()) {
    const TSong* song = SongOfRow(row, songs);
    // A row needs a song, and it must be selected unless ImageMode is set, in which case every row
    // is taken.
    if (song == nullptr || !(row.Selected || ImageMode)) continue;
    items.push_back({row.Data - 1, *song, ConvertResultName(mask, *song, counter)});
    // The counter steps once per taken row, so counter-based mask fields number the items in
    // order.
    counter.Next();
  }
  // In image mode with the file-name mask unchecked, the first item is named "CDImage" whatever
  // the mask produced.
  if (ImageMode && !items.empty() && !frame.FileNameChecked()) items.front().Name = kImageName;
  return items;
}

TCDRipReport TfrAudioCD::Rip(const TListView& view, const TSongs& songs, const TfrAudioConvert& frame) {
  return Rip(RipItems(view, songs, frame), frame.CurrentSettings());
}

TCDRipReport TfrAudioCD::Rip(std::vector<TCDRipItem> items, const TConvertSettings& convert) {
  // With nothing to rip, a default report is returned and neither progress nor a message is shown.
  if (items.empty()) return {};
  TCDRipSettings settings{convert, ImageMode, DiscLines()};
  TCDRipJob job(rip_, std::move(settings), std::move(items));
  TCDRipReport report = RunUnderProgress(job);
  // A stopped rip returns without any message.
  if (report.Convert.Stopped) return report;
  const std::string failures = report.Text(job.Items());
  // An image is the frame's "Грабинг"; tracks are its conversion of the CD's rows.
  const std::string_view caption = ImageMode ? kCaption : "Конвертирование";
  if (failures.empty())
    UI().ShowMessage(ImageMode ? "Грабинг успешно завершен" : "Конвертирование успешно завершено", caption,
                     TMessageKind::Information);
  else
    UI().ShowMessage("Ошибка\r\n" + failures, caption, TMessageKind::Warning);
  return report;
}

}  // namespace bd
