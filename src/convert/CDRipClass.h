#pragma once
// Audio CDs through libcdio: the drives, the table of contents of the disc in the
// active drive, reading sectors with paranoia's verification one second at a time,
// ripping a track or the whole disc into a WAV file (the image with its CUE sheet),
// and the tray. An image libcdio opens (BIN/CUE) stands for a drive wherever a drive's
// device is named.
//
// Only audio tracks are listed: a data track at the start is passed over, and the audio
// session of an Enhanced CD ends 11400 sectors before the data track that follows it.
// The drive's read offset (in samples) shifts every read; samples beyond the disc are
// silence. A rip blocks: run it on a worker (base/LongJob.h). A stopped or failed rip
// leaves neither a partial WAV nor a CUE sheet.

#include "base/LongJob.h"
#include "base/Result.h"
#include "convert/RipChecksums.h"
#include "formats/CueSheet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

inline constexpr int kCDSectorBytes = 2352;
inline constexpr int kCDSamplesPerSector = 588;
inline constexpr int kCDSectorsPerSecond = 75;
// The gap a second session puts between the audio session and its data track.
inline constexpr int32_t kSessionGapSectors = 11400;

struct TCDTrack {
  int32_t BegSector = 0;  // INDEX 01
  int32_t EndSector = 0;  // the track's last sector
  int Number = 0;         // as the disc numbers it
  // INDEX 00, when the drive tells it: the pregap lies in [PregapSector, BegSector).
  std::optional<int32_t> PregapSector;
  int32_t Sectors() const { return EndSector - BegSector + 1; }
};

// One entry of a disc's table as the drive gives it.
struct TTocRecord {
  int Number = 0;
  int32_t Start = 0;
  bool Data = false;
  std::optional<int32_t> Pregap;
};

// The audio tracks of a table whose lead-out (the sector after the last track) is
// `leadOut`.
std::vector<TCDTrack> AudioTracks(const std::vector<TTocRecord>& records, int32_t leadOut);

enum class TRipStatus { Done, Failed, Stopped };

struct TRipResult {
  TRipStatus Status = TRipStatus::Failed;
  std::string Reason;                    // why it failed
  std::vector<TTrackChecksums> Tracks;   // one per ripped track, in order
  int ReadErrors = 0;                    // sectors paranoia could not verify
  bool Ok() const { return Status == TRipStatus::Done; }
};

// The PCM of a read, in order; false stops the read as failed.
using TPcmSink = std::function<bool(std::string_view pcm)>;

class TCDRip {
 public:
  // The drives of this machine.
  TCDRip();
  // These devices or images as the drives.
  explicit TCDRip(std::vector<std::string> devices);
  ~TCDRip();
  TCDRip(const TCDRip&) = delete;
  TCDRip& operator=(const TCDRip&) = delete;

  // Why no drive can be read: the CD library is missing; empty when it is there.
  static const std::string& LibraryError();

  int CDROMCount() const { return static_cast<int>(devices_.size()); }
  // "Vendor Model" of a drive, the file name of an image.
  const std::string& CDROMName(int index) const { return names_.at(static_cast<size_t>(index)); }
  const std::string& CDROMDevice(int index) const { return devices_.at(static_cast<size_t>(index)); }
  int ActiveCDROM() const { return active_; }
  // Makes the drive active and reads the table of its disc: no disc or an unreadable
  // table leaves no tracks. False without tracks.
  bool SetActiveCDROM(int index);

  const std::vector<TCDTrack>& CDTrack() const { return tracks_; }
  int TrackCount() const { return static_cast<int>(tracks_.size()); }
  // Whole seconds.
  int TrackDuration(int index) const;
  int32_t TrackEntry(int index) const;
  // The sector after the last audio track.
  int32_t CDLength() const;

  // Samples the drive reads late (positive) or early; 0 until set.
  int ReadOffset() const { return readOffset_; }
  void SetReadOffset(int samples) { readOffset_ = samples; }

  // Reads `count` sectors from `first` (shifted by the read offset) into `sink`, a
  // second at a time, reporting sectors done through `control`.
  TRipStatus Read(int32_t first, int32_t count, TJobControl& control, const TPcmSink& sink, int* readErrors = nullptr);

  // Track `track` (0-based) into the WAV file `fileName`.
  TRipResult RipTrack(int track, const std::string& fileName, TJobControl& control);
  // Every track into one WAV file and, unless stopped, its CUE sheet (the file's name
  // with ".cue") when `buildCue`.
  TRipResult RipTracks(const std::string& fileName, bool buildCue, TJobControl& control);

  // Opens (true) or closes the active drive's tray.
  TWriteResult EjectCD(bool eject);

 private:
  struct TDisc;
  TRipResult RipRange(size_t firstTrack, size_t lastTrack, const std::string& fileName, TJobControl& control);

  std::vector<std::string> devices_;
  std::vector<std::string> names_;
  int active_ = -1;
  std::vector<TCDTrack> tracks_;
  int readOffset_ = 0;
  std::unique_ptr<TDisc> disc_;
};

// The CUE sheet of a whole-disc image named `imageName` (no folder): one AUDIO track
// each, INDEX 00 where a pregap is known and INDEX 01, timed from the first track's
// start.
TCueSheet ImageCueSheet(const std::vector<TCDTrack>& tracks, const std::string& imageName);

}  // namespace bd
