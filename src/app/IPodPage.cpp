/*
 * Drives the iPod page. Scan opens a database for each iPod mount point. The main form's iPodIndex
 * picks the selected device, whose tracks are read into the form's song list of that index. Its
 * artists are collected and its rows are filtered by the chosen artist. Adding files prepares and
 * adds each one, saves the database once, then reads the new tracks the same way.
 */
#include "app/IPodPage.h"

#include "base/LongJob.h"
#include "base/Progress.h"
#include "base/UserInterface.h"
#include "convert/IPodControl.h"
#include "convert/IPodPrepare.h"
#include "convert/WorkFolder.h"
#include "model/FileControl.h"

#include <algorithm>
#include <charconv>

namespace bd {
namespace {

// These are the page's messages; kNoDevices is also the failure reason when no device is selected.
const std::string kNoDevices = "Нет подключенных устройств";
const std::string kChooseDevice = "Выберите устройство";

// A device song's track position: its name is "#" and the position.
int TrackPosition(const TSong& song) {
  // Digits are read up to the first other character, so "#12" gives 12. A name without "#" in
  // front, shorter than two characters, or with no digit after "#", gives 0.
  int position = 0;
  if (song.FileName.size() < 2 || song.FileName[0] != '#') return 0;
  std::from_chars(song.FileName.data() + 1, song.FileName.data() + song.FileName.size(), position);
  return position;
}

std::string ArtistEntry(const std::string& artist) {
  // Songs without an artist share one list entry, and RowShown compares by the same entry, so they
  // are shown under it.
  return artist.empty() ? std::string(kUnknownIPodArtist) : artist;
}

TListItem SongRow(const TSong& song, int data) {
  TListItem row;
  row.Caption = song.FileName;
  row.ImageIndex = liIPodTrack;
  row.SubItems = FileSongSubItems(song);
  // This is the song's 1-based index in the device's song list, as both ReadTrack and ShowRows
  // pass it.
  row.Data = data;
  return row;
}

// Flac and Monkey's Audio beside a sheet of the same name are cut into tracks when the
// user says so; asked here, on the interface thread, before the preparation runs.
TSplitAnswer SplitAnswer(const std::string& file) {
  const std::string extension = LowerFileExt(file);
  if (extension != ".flac" && extension != ".ape") return TSplitAnswer::No;
  // For example, "/m/a.flac" is cut only when "/m/a.cue" exists and the user agrees.
  if (!FileExists(file.substr(0, file.size() - extension.size()) + ".cue")) return TSplitAnswer::No;
  Progress().SetUnvisable(true);
  const bool split = UI().Ask("Разрезать " + ExtractFileName(file) + " на треки?", "Резать?");
  Progress().SetUnvisable(false);
  return split ? TSplitAnswer::Yes : TSplitAnswer::No;
}

}  // namespace

TIPodPage::TIPodPage(TMainForm& form) : form_(form), mountTablePath_(kMountTablePath) {}

TIPodPage::TDevice* TIPodPage::Selected() {
  const int index = form_.iPodIndex;
  return index >= 0 && index < DeviceCount() ? &devices_[static_cast<size_t>(index)] : nullptr;
}

const TIPodPage::TDevice* TIPodPage::Selected() const {
  const int index = form_.iPodIndex;
  return index >= 0 && index < DeviceCount() ? &devices_[static_cast<size_t>(index)] : nullptr;
}

std::vector<std::string> TIPodPage::MountPoints() const {
  // The mount table's iPod points come first, then each extra folder that holds an iPod database
  // and is not listed already.
  std::vector<std::string> points = FindIPodMountPoints(ReadMountTable(mountTablePath_));
  for (const std::string& folder : extraMountPoints_)
    if (HoldsIPodDatabase(folder) && std::find(points.begin(), points.end(), folder) == points.end())
      points.push_back(folder);
  return points;
}

bool TIPodPage::Scan() {
  const std::vector<std::string> points = MountPoints();
  std::string joined;
  // The joined points are the scan's signature. The first scan always rebuilds; later scans
  // rebuild only when a point appears, disappears or changes order.
  for (const std::string& point : points) joined += point + '\n';
  if (scanned_ && joined == lastScan_) return false;
  scanned_ = true;
  lastScan_ = joined;
  Reset();
  for (const std::string& point : points) {
    std::string error;
    // A point whose database fails to open is left out, and its error is not shown.
    if (std::unique_ptr<TIPodDatabase> database = TIPodDatabase::Open(point, error))
      devices_.push_back(TDevice{std::move(database), {}, {}, -1});
  }
  form_.SongsFromIPod.resize(devices_.size());
  if (devices_.empty())
    message_ = kNoDevices;
  else if (devices_.size() == 1)
    SelectDevice(0);
  else
    message_ = kChooseDevice;
  return true;
}

void TIPodPage::Reset() {
  devices_.clear();
  form_.SongsFromIPod.clear();
  form_.iPodIndex = -1;
  form_.lvIPod.Clear();
  message_.clear();
}

void TIPodPage::SelectDevice(int index) {
  if (index < 0 || index >= DeviceCount()) return;
  form_.iPodIndex = index;
  message_.clear();
  // An empty artist list means the tracks were not read yet. Otherwise the kept songs are shown
  // again without reading the device.
  if (Selected()->Artists.empty())
    LoadTracks();
  else
    ShowRows();
}

const std::vector<std::string>& TIPodPage::Artists() const {
  static const std::vector<std::string> none;
  const TDevice* device = Selected();
  return device != nullptr ? device->Artists : none;
}

int TIPodPage::SelectedArtist() const {
  const TDevice* device = Selected();
  return device != nullptr ? device->SelectedArtist : -1;
}

void TIPodPage::ChooseArtist(int index) {
  TDevice* device = Selected();
  if (device == nullptr || index < 0 || index >= static_cast<int>(device->Artists.size())) return;
  device->SelectedArtist = index;
  ShowRows();
}

void TIPodPage::Refresh() {
  TDevice* device = Selected();
  if (device == nullptr) return;
  // The selected artist is cleared too, so after the reread no rows show until an artist is
  // chosen.
  device->Artists.clear();
  device->ArtistSet.clear();
  device->SelectedArtist = -1;
  LoadTracks();
}

void TIPodPage::LoadTracks() {
  TDevice* device = Selected();
  if (device == nullptr) return;
  TSongs& songs = form_.SongsFromIPod[static_cast<size_t>(form_.iPodIndex)];
  songs.clear();
  form_.lvIPod.Clear();
  const int count = device->Database->TrackCount();
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(count);
  // The loop stops at the next position once another device is selected, or once a rescan has
  // dropped this one.
  for (int position = 1; position <= count && Selected() == device; ++position) {
    progress.SetPosition(position);
    if (progress.Stop()) break;
    ProcessMessages();
    progress.SetHandle(ReadTrack(*device, position).Title);
  }
  progress.Close();
}

const TSong& TIPodPage::ReadTrack(TDevice& device, int position) {
  TSongs& songs = form_.SongsFromIPod[static_cast<size_t>(form_.iPodIndex)];
  // Songs are appended in reading order. After LoadTracks clears the list, the song at index i is
  // track i+1.
  songs.push_back(device.Database->Song(position));
  const TSong& song = songs.back();
  if (song.FileName.empty()) return song;  // a video keeps its place, without a row
  AddArtist(device, song.Artist);
  if (RowShown(device, song)) form_.lvIPod.Add(SongRow(song, static_cast<int>(songs.size())));
  return song;
}

void TIPodPage::AddArtist(TDevice& device, const std::string& artist) {
  std::string entry = ArtistEntry(artist);
  // The set finds duplicates, while the vector keeps the artists in the order they were first met.
  if (device.ArtistSet.insert(entry).second) device.Artists.push_back(std::move(entry));
}

bool TIPodPage::RowShown(const TDevice& device, const TSong& song) const {
  if (device.SelectedArtist < 0) return false;
  return device.Artists[static_cast<size_t>(device.SelectedArtist)] == ArtistEntry(song.Artist);
}

void TIPodPage::ShowRows() {
  form_.lvIPod.Clear();
  const TDevice* device = Selected();
  if (device == nullptr) return;
  const TSongs& songs = form_.SongsFromIPod[static_cast<size_t>(form_.iPodIndex)];
  for (size_t i = 0; i < songs.size(); ++i)
    if (!songs[i].FileName.empty() && RowShown(*device, songs[i]))
      form_.lvIPod.Add(SongRow(songs[i], static_cast<int>(i + 1)));
}

TBatchResult AddFilesToIPod(TIPodDatabase& device, const std::vector<std::string>& files) {
  TBatchResult failures;
  // A read-only device gives one failure, with its name and reason, and nothing is prepared.
  if (!device.Writable()) {
    failures.Fail(device.Name(), device.ReadOnlyReason());
    return failures;
  }
  TWorkFolder work;
  TProgress& progress = Progress();
  progress.Init();
  // The maximum is the sum of all files' steps. Each file advances the bar by its own steps, so
  // the bar ends at the maximum.
  progress.SetMaximum(IPodPreparationSteps(files));
  int position = 0;
  for (const std::string& file : files) {
    progress.SetHandle(ExtractFileName(file));
    ProcessMessages();
    if (progress.Stop()) break;
    if (IPodPreparationSteps({file}) == 0) {  // no kind the device takes or is made for
      // The file is reported and skipped, and the bar does not move for it.
      failures.Fail(ExtractFileName(file) + " не добавлен", {});
      continue;
    }
    // The answer is asked before the job starts, and it is given back for any sheet the
    // preparation asks about.
    const TSplitAnswer answer = SplitAnswer(file);
    TLongJob<TIPodPreparation> job([&](TJobControl& control) {
      return PrepareForIPod(file, work.File("export"), work.Path(), [answer](const std::string&) { return answer; },
                            TCodecRun{&control, {}});
    });
    const TIPodPreparation prepared = job.Wait(progress);
    for (const std::string& ready : prepared.Files)
      if (const TWriteResult added = device.AddFile(ready); !added) failures.Fail(ExtractFileName(file), added.Reason());
    if (!prepared.Error.empty()) failures.Fail(ExtractFileName(file), prepared.Error);
    position += IPodPreparationSteps({file});
    progress.SetPosition(position);
    // A stopped preparation ends the batch after its additions and errors are recorded.
    if (prepared.Stopped) break;
  }
  // The database is written once, and only when something was added.
  if (device.PendingAdditions() > 0)
    if (const TWriteResult saved = device.Save(); !saved) failures.Fail(device.Name(), saved.Reason());
  progress.Close();
  return failures;
}

TBatchResult TIPodPage::AddSongs(const std::vector<std::string>& files) {
  TDevice* device = Selected();
  if (device == nullptr || files.empty()) return {};
  // Tracks past the old count are the ones just added, so they are read into the songs, the
  // artists and the rows.
  const int oldCount = device->Database->TrackCount();
  TBatchResult failures = AddFilesToIPod(*device->Database, files);
  for (int track = oldCount + 1; track <= device->Database->TrackCount(); ++track) ReadTrack(*device, track);
  if (!failures.Empty())
    UI().ShowMessage("Не удалось добавить" + failures.Text("\r\n"), "Ошибка", TMessageKind::Warning);
  return failures;
}

void TIPodPage::AddSongsFromDialog() {
  if (Selected() == nullptr) return;
  const std::vector<std::string> files = UI().OpenFiles("Добавить песни", kSongFilesMask);
  if (!files.empty()) AddSongs(files);
}

TWriteResult TIPodPage::Eject() {
  const TDevice* device = Selected();
  if (device == nullptr) return TWriteResult::Failure(kNoDevices);
  const TWriteResult ejected = EjectDevice(device->Database->MountPoint(), ReadMountTable(mountTablePath_));
  if (!ejected) UI().ShowMessage(ejected.Reason(), "Ошибка", TMessageKind::Warning);
  return ejected;
}

bool TIPodPage::LoadTrackArtwork(const TSong& song, TCoverImage& picture) {
  const TDevice* device = Selected();
  // The track is found by the position in the song's name; with no device selected, this gives
  // false.
  return device != nullptr && device->Database->LoadTrackArtwork(TrackPosition(song), picture);
}

TWriteResult TIPodPage::SaveTrack(const TSong& song, const TIPodTrackEdit& edit) {
  TDevice* device = Selected();
  if (device == nullptr) return TWriteResult::Failure(kNoDevices);
  const TWriteResult edited = device->Database->EditTrack(TrackPosition(song), song, edit);
  // A tag edit can bring a new artist, which is added to the list; the rows are not rebuilt.
  if (edited && edit.Tags) AddArtist(*device, song.Artist);
  return edited;
}

TWriteResult TIPodPage::Commit() {
  TDevice* device = Selected();
  if (device == nullptr) return TWriteResult::Failure(kNoDevices);
  const TWriteResult saved = device->Database->Save();
  if (!saved) Refresh();  // the device's tracks as they are again
  return saved;
}

}  // namespace bd
