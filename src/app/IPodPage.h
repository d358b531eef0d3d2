#pragma once
// The iPod page without its drawing: the devices found among the mounted volumes (and
// the folders the user named), one button each; the selected device's artist list and
// track rows, its songs in the main window's lists; adding files, refreshing, ejecting;
// and the tag editor's way to the device's tracks.

#include "app/IPodTracks.h"
#include "app/MainForm.h"
#include "base/Result.h"
#include "convert/IPodDatabase.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace bd {

// The artist list's entry of the songs without an artist.
inline constexpr std::string_view kUnknownIPodArtist = "<неизвесный иполнитель>";

// Each file made ready for the device (converted where it does not play it) and added,
// with one database write at the end; the failures, not yet shown.
TBatchResult AddFilesToIPod(TIPodDatabase& device, const std::vector<std::string>& files);

class TIPodPage final : public TIPodTracks {
 public:
  explicit TIPodPage(TMainForm& form);
  TIPodPage(const TIPodPage&) = delete;
  TIPodPage& operator=(const TIPodPage&) = delete;

  // Folders holding an iPod tree that count as devices besides the mount table's.
  void SetExtraMountPoints(std::vector<std::string> folders) { extraMountPoints_ = std::move(folders); }
  void SetMountTablePath(std::string path) { mountTablePath_ = std::move(path); }

  // The page's opening and its timer: when the devices differ from the last scan the
  // page is rebuilt (one device is selected and read at once). True when it changed.
  bool Scan();

  int DeviceCount() const { return static_cast<int>(devices_.size()); }
  const TIPodDatabase& Device(int index) const { return *devices_[static_cast<size_t>(index)].Database; }
  // "Нет подключенных устройств", "Выберите устройство", or empty while a device is shown.
  const std::string& Message() const { return message_; }

  // A device's button: its panel is shown and its tracks read when not read yet.
  void SelectDevice(int index);
  // The selected device's artist list and its selected entry (-1 for none).
  const std::vector<std::string>& Artists() const;
  int SelectedArtist() const;
  // A click on an artist entry: the track list shows that artist's songs.
  void ChooseArtist(int index);
  // "Обновить": both lists emptied and the tracks read again.
  void Refresh();

  // "Добавить песни": each file made ready for the device (converted where it does not
  // play it) and added; one database write at the end; the new tracks join the lists.
  // The failures are shown once and returned.
  TBatchResult AddSongs(const std::vector<std::string>& files);
  // The same with the files chosen in a dialog.
  void AddSongsFromDialog();
  // "Извлечь": the selected device is unmounted; a refusal is shown and returned.
  TWriteResult Eject();

  bool LoadTrackArtwork(const TSong& song, TCoverImage& picture) override;
  TWriteResult SaveTrack(const TSong& song, const TIPodTrackEdit& edit) override;
  TWriteResult Commit() override;

 private:
  struct TDevice {
    std::unique_ptr<TIPodDatabase> Database;
    std::vector<std::string> Artists;
    std::unordered_set<std::string> ArtistSet;
    int SelectedArtist = -1;
  };

  TDevice* Selected();
  const TDevice* Selected() const;
  std::vector<std::string> MountPoints() const;
  void Reset();
  void LoadTracks();
  // Reads track `position` into the songs, the artist list and, when it matches the
  // selected artist, the rows.
  const TSong& ReadTrack(TDevice& device, int position);
  void AddArtist(TDevice& device, const std::string& artist);
  bool RowShown(const TDevice& device, const TSong& song) const;
  void ShowRows();

  TMainForm& form_;
  std::vector<TDevice> devices_;
  std::vector<std::string> extraMountPoints_;
  std::string mountTablePath_;
  std::string lastScan_;
  bool scanned_ = false;
  std::string message_;
};

}  // namespace bd
