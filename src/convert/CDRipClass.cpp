/*
 * Loads libcdio-paranoia at first use and wraps it for audio-CD ripping. TCDRip lists devices with
 * display names, and SetActiveCDROM reads the disc's table of contents, which AudioTracks reduces
 * to audio tracks. Read drives TDisc, which opens the device at once but starts paranoia only on
 * the first read. It pulls sectors one at a time, shifts them by the read offset and hands
 * one-second chunks to a sink. RipRange points that sink at a WAV file and per-track checksums,
 * and RipTracks adds a CUE sheet from ImageCueSheet. Reads and rips depend on the disc and tracks
 * that SetActiveCDROM leaves; EjectCD drops both.
 */
#include "convert/CDRipClass.h"

#include "base/SafeFile.h"
#include "base/SharedLibrary.h"
#include "base/Stream.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

namespace bd {
namespace {

// Size of the canonical PCM WAV header that WriteWavHeader emits (RIFF, fmt and data chunk
// headers). It is also taken from UINT32_MAX in RipRange's length check.
constexpr int kWavHeaderBytes = 44;
// One second of sectors, the largest block Read hands to the sink at once: 75 * 2352 = 176400
// bytes.
constexpr int kChunkSectors = kCDSectorsPerSecond;
// Attempts paranoia makes at a sector before it gives the best it has.
constexpr int kReadRetries = 20;

// The libcdio functions the drives and the rips call (paranoia's library brings the
// others along), found when the first drive is looked for.
struct TCdio {
  // The function members below come from this library, so callers check library.Ok() before
  // calling through them, as TCdio's constructor does.
  TSharedLibrary library{"libcdio_paranoia.so.2", "libcdio-paranoia2"};
  BD_LIBRARY_FUNCTION(library, cdio_cddap_close_no_free_cdio);
  BD_LIBRARY_FUNCTION(library, cdio_cddap_disc_firstsector);
  BD_LIBRARY_FUNCTION(library, cdio_cddap_disc_lastsector);
  BD_LIBRARY_FUNCTION(library, cdio_cddap_free_messages);
  BD_LIBRARY_FUNCTION(library, cdio_cddap_identify_cdio);
  BD_LIBRARY_FUNCTION(library, cdio_cddap_open);
  BD_LIBRARY_FUNCTION(library, cdio_close_tray);
  BD_LIBRARY_FUNCTION(library, cdio_destroy);
  BD_LIBRARY_FUNCTION(library, cdio_driver_errmsg);
  BD_LIBRARY_FUNCTION(library, cdio_eject_media_drive);
  BD_LIBRARY_FUNCTION(library, cdio_free_device_list);
  BD_LIBRARY_FUNCTION(library, cdio_get_devices);
  BD_LIBRARY_FUNCTION(library, cdio_get_first_track_num);
  BD_LIBRARY_FUNCTION(library, cdio_get_hwinfo);
  BD_LIBRARY_FUNCTION(library, cdio_get_num_tracks);
  BD_LIBRARY_FUNCTION(library, cdio_get_track_format);
  BD_LIBRARY_FUNCTION(library, cdio_get_track_lsn);
  BD_LIBRARY_FUNCTION(library, cdio_get_track_pregap_lsn);
  BD_LIBRARY_FUNCTION(library, cdio_log_set_handler);
  BD_LIBRARY_FUNCTION(library, cdio_open);
  BD_LIBRARY_FUNCTION(library, cdio_paranoia_free);
  BD_LIBRARY_FUNCTION(library, cdio_paranoia_init);
  BD_LIBRARY_FUNCTION(library, cdio_paranoia_modeset);
  BD_LIBRARY_FUNCTION(library, cdio_paranoia_read_limited);
  BD_LIBRARY_FUNCTION(library, cdio_paranoia_seek);

  // Runs once, inside Libcdio()'s static initialisation, so the silent handler is in place before
  // any other call made through this table.
  TCdio() {
    // The library writes its notes to stderr; our results say what went wrong.
    if (library.Ok()) cdio_log_set_handler([](cdio_log_level_t, const char*) {});
  }
};

// A function-local static, so the library is loaded at the first call, initialised once even with
// concurrent callers, and shared by every later call.
const TCdio& Libcdio() {
  static const TCdio libcdio;
  return libcdio;
}

// True only for an existing regular file. This is how an image passed as a device is told apart
// from a drive, whose device node is not S_ISREG.
bool IsImageFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The text after the last '/', or the whole path when there is none: "/dev/sr0" gives "sr0".
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Strips spaces only, not tabs, from both ends. All-space or empty input gives an empty string,
// which DriveName treats as no name.
std::string Trimmed(std::string text) {
  const size_t begin = text.find_first_not_of(' ');
  const size_t end = text.find_last_not_of(' ');
  return begin == std::string::npos ? std::string() : text.substr(begin, end - begin + 1);
}

// An image is named by its file name, a drive by its trimmed vendor and model. It falls back to
// the device path when the library is missing, the device does not open, hwinfo fails or the
// trimmed name is empty. The result is cut to 255 bytes.
std::string DriveName(const std::string& device) {
  if (IsImageFile(device)) return FileNameOf(device);
  std::string name;
  if (!Libcdio().library.Ok()) return device;
  if (CdIo_t* cdio = Libcdio().cdio_open(device.c_str(), DRIVER_UNKNOWN)) {
    cdio_hwinfo_t info{};
    if (Libcdio().cdio_get_hwinfo(cdio, &info)) name = Trimmed(std::string(info.psz_vendor) + " " + info.psz_model);
    Libcdio().cdio_destroy(cdio);
  }
  return name.empty() ? device : name.substr(0, 255);
}

// Empty when the library is missing or libcdio finds no device. The list libcdio returns ends with
// a null pointer and is freed here once copied.
std::vector<std::string> MachineDrives() {
  std::vector<std::string> drives;
  if (!Libcdio().library.Ok()) return drives;
  if (char** list = Libcdio().cdio_get_devices(DRIVER_DEVICE)) {
    for (char** device = list; *device != nullptr; ++device) drives.emplace_back(*device);
    Libcdio().cdio_free_device_list(list);
  }
  return drives;
}

// Sectors paranoia reported as unreadable on this thread's rip (its callback carries
// no context of ours).
thread_local int readErrorCount = 0;

// Paranoia progress callback: only read errors and skipped sectors are counted, and every other
// mode is ignored.
void CountReadErrors(long, paranoia_cb_mode_t mode) {
  if (mode == PARANOIA_CB_READERR || mode == PARANOIA_CB_SKIP) ++readErrorCount;
}

// Division rounding toward negative infinity, needed because a negative read offset can put the
// start sample before a sector boundary. FloorDiv(-30, 588) is -1, where -30 / 588 is 0.
int64_t FloorDiv(int64_t value, int64_t divisor) {
  const int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

// MM:SS:FF at 75 frames per second, as CUE sheets take it: 11400 sectors give 02:32:00.
std::string CueTime(int64_t sectors) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2d:%.2d:%.2d", static_cast<int>(sectors / (60 * kCDSectorsPerSecond)),
                static_cast<int>(sectors / kCDSectorsPerSecond % 60), static_cast<int>(sectors % kCDSectorsPerSecond));
  return text;
}

// The 44-byte header of 16-bit stereo 44.1 kHz PCM. The RIFF size is the data plus the 36 bytes
// that follow that field. The fmt chunk is 16 bytes with format 1, 2 channels, byte rate 176400
// and block align 4. Returns false at the first failed write.
bool WriteWavHeader(TStream& stream, uint32_t dataBytes) {
  return stream.WriteBytes("RIFF") && stream.WriteU32LE(dataBytes + kWavHeaderBytes - 8) && stream.WriteBytes("WAVE") &&
         stream.WriteBytes("fmt ") && stream.WriteU32LE(16) && stream.WriteU16LE(1) && stream.WriteU16LE(2) &&
         stream.WriteU32LE(44100) && stream.WriteU32LE(176400) && stream.WriteU16LE(4) && stream.WriteU16LE(16) &&
         stream.WriteBytes("data") && stream.WriteU32LE(dataBytes);
}

}  // namespace

// Walks the records in table order. Leading data tracks are skipped, and the first data track
// after any audio ends the list. Each track ends one sector before the next record's start, or
// before leadOut for the last one. Example: audio at 0 and 20000 and data at 50000 give the second
// track an end of 50000 - 11400 - 1 = 38599 instead of 49999.
std::vector<TCDTrack> AudioTracks(const std::vector<TTocRecord>& records, int32_t leadOut) {
  std::vector<TCDTrack> tracks;
  for (size_t i = 0; i < records.size(); ++i) {
    const TTocRecord& record = records[i];
    if (record.Data) {
      if (tracks.empty()) continue;  // a data track first: the audio follows it
      break;                         // the data session of an Enhanced CD
    }
    TCDTrack track;
    track.Number = record.Number;
    track.BegSector = record.Start;
    const bool last = i + 1 == records.size();
    const int32_t next = last ? leadOut : records[i + 1].Start;
    track.EndSector = next - 1;
    // An image may put the data track right after the audio, without the session gap.
    if (!last && records[i + 1].Data && next - kSessionGapSectors > track.BegSector)
      track.EndSector = next - kSessionGapSectors - 1;
    // A pregap is kept only when it lies before the track's start and not before the previous
    // audio track's start (0 for the first), so it never reaches into an earlier track.
    const int32_t previousStart = tracks.empty() ? 0 : tracks.back().BegSector;
    if (record.Pregap && *record.Pregap < record.Start && *record.Pregap >= previousStart)
      track.PregapSector = record.Pregap;
    if (track.EndSector < track.BegSector) break;  // a table that does not increase
    tracks.push_back(track);
  }
  return tracks;
}

// Times are relative to the first track's start because the ripped WAV begins there. A pregap
// before that origin gets no INDEX 00: track 1 starting at 150 with its pregap at 0 is one such
// case.
TCueSheet ImageCueSheet(const std::vector<TCDTrack>& tracks, const std::string& imageName) {
  TCueSheet sheet;
  sheet.CueHeader.FileName = imageName;
  sheet.CueHeader.FileType = TCueSheetFiletype::ftWAVE;
  // With no tracks the sheet has only its file header.
  if (tracks.empty()) return sheet;
  const int32_t origin = tracks.front().BegSector;
  for (const TCDTrack& track : tracks) {
    TCueTrack& entry = sheet.Tracks.emplace_back();
    entry.DataType = "AUDIO";
    if (track.PregapSector && *track.PregapSector >= origin) entry.Index.Entry(0) = CueTime(*track.PregapSector - origin);
    entry.Index.Entry(1) = CueTime(track.BegSector - origin);
  }
  return sheet;
}

// The open disc of the active drive; paranoia is started for the first read.
struct TCDRip::TDisc {
  CdIo_t* Cdio = nullptr;
  cdrom_drive_t* Drive = nullptr;
  cdrom_paranoia_t* Paranoia = nullptr;
  // -1 matches no sector a read asks for, so the first read and the one after a failed read both
  // seek.
  int32_t NextSector = -1;  // where paranoia reads next
  // The range paranoia may be asked for, set by StartParanoia. The defaults 0 and -1 form an empty
  // range, so reads before then give silence.
  int32_t FirstReadable = 0;
  int32_t LastReadable = -1;

  // A null Cdio (library missing, or the device or image failing to open) is kept as is;
  // SetActiveCDROM and StartParanoia check for it.
  explicit TDisc(const std::string& device)
      : Cdio(Libcdio().library.Ok() ? Libcdio().cdio_open(device.c_str(), DRIVER_UNKNOWN) : nullptr) {}
  // Releases in reverse order of creation. Paranoia reads through Drive, and Drive was opened on
  // Cdio without owning it, hence the close that leaves Cdio for cdio_destroy.
  ~TDisc() {
    if (Paranoia != nullptr) Libcdio().cdio_paranoia_free(Paranoia);
    if (Drive != nullptr) Libcdio().cdio_cddap_close_no_free_cdio(Drive);
    if (Cdio != nullptr) Libcdio().cdio_destroy(Cdio);
  }
  TDisc(const TDisc&) = delete;
  TDisc& operator=(const TDisc&) = delete;

  // Returns at once after a success, so paranoia starts on the first Read and not when tracks are
  // listed. LastReadable is clipped to audioEnd - 1, so sectors past the last audio track, such as
  // an Enhanced CD's data session, come back as silence.
  bool StartParanoia(int32_t audioEnd) {
    if (Paranoia != nullptr) return true;
    if (Cdio == nullptr) return false;
    char* messages = nullptr;
    Drive = Libcdio().cdio_cddap_identify_cdio(Cdio, CDDA_MESSAGE_FORGETIT, &messages);
    Libcdio().cdio_cddap_free_messages(messages);
    if (Drive == nullptr) return false;
    // CD audio comes little-endian from every MMC drive and from images; paranoia's
    // guess from the sound itself goes wrong on silence and noise.
    Drive->bigendianp = 0;
    if (Libcdio().cdio_cddap_open(Drive) != 0) return false;
    Paranoia = Libcdio().cdio_paranoia_init(Drive);
    if (Paranoia == nullptr) return false;
    // Full verification with NEVERSKIP cleared, so paranoia gives up on a sector after the retry
    // limit instead of retrying forever. Such sectors reach CountReadErrors as skips.
    Libcdio().cdio_paranoia_modeset(Paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    FirstReadable = static_cast<int32_t>(Libcdio().cdio_cddap_disc_firstsector(Drive));
    LastReadable = std::min(static_cast<int32_t>(Libcdio().cdio_cddap_disc_lastsector(Drive)), audioEnd - 1);
    return true;
  }

  // One sector's PCM; silence outside the audio the disc holds.
  void ReadSector(int32_t sector, std::string& out) {
    // Covers a negative read offset before the first readable sector and a positive one past the
    // audio's end: those samples become zeros rather than reads.
    if (sector < FirstReadable || sector > LastReadable) {
      out.append(kCDSectorBytes, '\0');
      return;
    }
    // Paranoia reads sequentially, so a seek is made only when the wanted sector is not the next
    // one, which is the usual case in a run of reads.
    if (sector != NextSector) Libcdio().cdio_paranoia_seek(Paranoia, sector, SEEK_SET);
    // The samples belong to paranoia and hold until its next read, so they are copied into out
    // straight away.
    const int16_t* samples = Libcdio().cdio_paranoia_read_limited(Paranoia, CountReadErrors, kReadRetries);
    NextSector = sector + 1;
    // A null read counts as an error and is filled with silence. The position is also forgotten,
    // so the next read seeks.
    if (samples == nullptr) {
      ++readErrorCount;
      out.append(kCDSectorBytes, '\0');
      NextSector = -1;
      return;
    }
    out.append(reinterpret_cast<const char*>(samples), kCDSectorBytes);
  }
};

// Delegates with the machine's drive list, which may be empty.
TCDRip::TCDRip() : TCDRip(MachineDrives()) {}

// names_ stays index-aligned with devices_. Building each name may open the device to ask for its
// hardware info.
TCDRip::TCDRip(std::vector<std::string> devices) : devices_(std::move(devices)) {
  for (const std::string& device : devices_) names_.push_back(DriveName(device));
}

TCDRip::~TCDRip() = default;

const std::string& TCDRip::LibraryError() { return Libcdio().library.Error(); }

// active_ and a fresh disc are set before the table is read, so a false result still leaves this
// device active with no tracks.
bool TCDRip::SetActiveCDROM(int index) {
  if (index < 0 || index >= CDROMCount()) return false;
  active_ = index;
  tracks_.clear();
  disc_ = std::make_unique<TDisc>(devices_[static_cast<size_t>(index)]);
  CdIo_t* cdio = disc_->Cdio;
  if (cdio == nullptr) return false;
  const track_t first = Libcdio().cdio_get_first_track_num(cdio);
  const track_t count = Libcdio().cdio_get_num_tracks(cdio);
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK) return false;
  std::vector<TTocRecord> records;
  // Track numbers run from first for count tracks. One unknown start rejects the whole table,
  // while an unknown pregap just leaves Pregap empty.
  for (track_t number = first; number < first + count; ++number) {
    TTocRecord record;
    record.Number = number;
    record.Start = Libcdio().cdio_get_track_lsn(cdio, number);
    // Any track not reported as audio counts as data, which AudioTracks skips or stops at.
    record.Data = Libcdio().cdio_get_track_format(cdio, number) != TRACK_FORMAT_AUDIO;
    const lsn_t pregap = Libcdio().cdio_get_track_pregap_lsn(cdio, number);
    if (pregap != CDIO_INVALID_LSN) record.Pregap = pregap;
    if (record.Start == CDIO_INVALID_LSN) return false;
    records.push_back(record);
  }
  // The lead-out's start ends the last track in AudioTracks.
  const lsn_t leadOut = Libcdio().cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (leadOut == CDIO_INVALID_LSN) return false;
  tracks_ = AudioTracks(records, leadOut);
  return !tracks_.empty();
}

// Truncated to whole seconds: 14999 sectors give 199.
int TCDRip::TrackDuration(int index) const {
  return tracks_.at(static_cast<size_t>(index)).Sectors() / kCDSectorsPerSecond;
}

int32_t TCDRip::TrackEntry(int index) const { return tracks_.at(static_cast<size_t>(index)).BegSector; }

// Also caps StartParanoia's readable range when Read starts paranoia; 0 when there are no tracks.
int32_t TCDRip::CDLength() const { return tracks_.empty() ? 0 : tracks_.back().EndSector + 1; }

// The start is first * 588 + readOffset_ samples, which may fall inside a sector. The first sector
// is therefore read whole and its leading samples dropped, and pending then holds PCM not yet
// given to the sink. Example: first 150 and offset +6 give start sample 88206, sector 150 and 24
// bytes erased. Offset -6 gives sector 149 with 582 samples (2328 bytes) erased.
TRipStatus TCDRip::Read(int32_t first, int32_t count, TJobControl& control, const TPcmSink& sink, int* readErrors) {
  // Reset on each call because the counter is thread_local and shared by every read on this
  // thread.
  readErrorCount = 0;
  if (!disc_ || !disc_->StartParanoia(CDLength())) return TRipStatus::Failed;
  const int64_t startSample = int64_t{first} * kCDSamplesPerSector + readOffset_;
  auto sector = static_cast<int32_t>(FloorDiv(startSample, kCDSamplesPerSector));
  std::string pending;
  disc_->ReadSector(sector++, pending);
  pending.erase(0, static_cast<size_t>(startSample - int64_t{sector - 1} * kCDSamplesPerSector) * 4);
  // A read that runs to Done hands over exactly count sectors of bytes, whatever the offset.
  // Progress is reported in sectors.
  const int64_t total = int64_t{count} * kCDSectorBytes;
  control.SetProgress(0, count);
  TRipStatus status = TRipStatus::Done;
  for (int64_t done = 0; done < total;) {
    if (control.StopRequested()) {
      status = TRipStatus::Stopped;
      break;
    }
    // At most one second per sink call; the last chunk is whatever remains.
    const auto want = static_cast<size_t>(std::min<int64_t>(total - done, int64_t{kChunkSectors} * kCDSectorBytes));
    while (pending.size() < want) disc_->ReadSector(sector++, pending);
    // A false sink ends the read as Failed; the sink keeps its own reason.
    if (!sink(std::string_view(pending).substr(0, want))) {
      status = TRipStatus::Failed;
      break;
    }
    pending.erase(0, want);
    done += static_cast<int64_t>(want);
    // Whole sectors handed over so far: a multiple of 75 until the last chunk.
    control.SetProgress(done / kCDSectorBytes, count);
  }
  // Set on a stop or a failure as well as on Done.
  if (readErrors != nullptr) *readErrors = readErrorCount;
  return status;
}

// The header goes first with the final size, since the length is known in advance. The sink then
// writes each chunk to the file and splits its bytes among per-track checksums at track
// boundaries. Commit runs only when the read is Done.
TRipResult TCDRip::RipRange(size_t firstTrack, size_t lastTrack, const std::string& fileName, TJobControl& control) {
  TRipResult result;
  const int32_t first = tracks_[firstTrack].BegSector;
  const int32_t count = tracks_[lastTrack].EndSector - first + 1;
  const int64_t dataBytes = int64_t{count} * kCDSectorBytes;
  // WAV sizes are 32-bit and the RIFF field holds data + 36, so the data must stay within
  // UINT32_MAX - 44.
  if (dataBytes > int64_t{UINT32_MAX} - kWavHeaderBytes) {
    result.Reason = "слишком длинный для WAV";
    return result;
  }
  int error = 0;
  std::unique_ptr<TReplacementFile> file = TReplacementFile::Create(fileName, &error);
  if (!file) {
    result.Reason = SystemErrorMessage(error);
    return result;
  }
  TStream& stream = file->Stream();
  if (!WriteWavHeader(stream, static_cast<uint32_t>(dataBytes))) {
    result.Reason = SystemErrorMessage(errno);
    return result;
  }
  // Each track's checksums take the bytes of its sectors.
  std::vector<TRipChecksums> sums;
  std::vector<int64_t> trackEnds;  // byte offsets from the start of the read
  for (size_t i = firstTrack; i <= lastTrack; ++i) {
    const TCDTrack& track = tracks_[i];
    // The checksum length is in samples. The two flags tell whether this track is the disc's first
    // and its last.
    sums.emplace_back(int64_t{track.Sectors()} * kCDSamplesPerSector, i == 0, i + 1 == tracks_.size());
    trackEnds.push_back(int64_t{track.EndSector - first + 1} * kCDSectorBytes);
  }
  size_t current = 0;
  int64_t position = 0;
  // Captures stream, error, current and position by reference, so it is used only within this
  // call. error keeps the errno of a failed write for the reason below.
  const TPcmSink sink = [&](std::string_view pcm) {
    if (stream.Write(pcm.data(), pcm.size()) != pcm.size()) {
      error = errno;
      return false;
    }
    // A chunk can span a track boundary, so each piece is cut at trackEnds[current]. A 176400-byte
    // chunk with 1000 bytes left in the current track gives 1000 bytes to it and 175400 to the
    // next.
    while (!pcm.empty() && current < sums.size()) {
      const auto piece = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(pcm.size()), trackEnds[current] - position));
      sums[current].Add(pcm.substr(0, piece));
      pcm.remove_prefix(piece);
      position += static_cast<int64_t>(piece);
      if (position == trackEnds[current]) ++current;
    }
    return true;
  };
  result.Status = Read(first, count, control, sink, &result.ReadErrors);
  if (result.Status == TRipStatus::Failed) {
    // error is non-zero only when the sink's write failed; otherwise the disc side failed.
    result.Reason = error != 0 ? SystemErrorMessage(error) : "диск не читается";
    return result;
  }
  // A stopped rip returns before Commit and without checksums.
  if (result.Status == TRipStatus::Stopped) return result;
  if (!file->Commit(&error)) {
    result.Status = TRipStatus::Failed;
    result.Reason = SystemErrorMessage(error);
    return result;
  }
  for (const TRipChecksums& sum : sums) result.Tracks.push_back(sum.Result());
  return result;
}

TRipResult TCDRip::RipTrack(int track, const std::string& fileName, TJobControl& control) {
  // The range check is made here because RipRange indexes tracks_ without one.
  if (track < 0 || track >= TrackCount()) return {TRipStatus::Failed, "нет такого трека", {}, 0};
  return RipRange(static_cast<size_t>(track), static_cast<size_t>(track), fileName, control);
}

// The CUE name replaces only an extension in the last path part: "a.b/img" gives "a.b/img.cue". A
// CUE write failure makes the result Failed even though the WAV is already committed.
TRipResult TCDRip::RipTracks(const std::string& fileName, bool buildCue, TJobControl& control) {
  if (tracks_.empty()) return {TRipStatus::Failed, "на диске нет звуковых дорожек", {}, 0};
  TRipResult result = RipRange(0, tracks_.size() - 1, fileName, control);
  if (!result.Ok() || !buildCue) return result;
  const size_t dot = fileName.rfind('.');
  const bool extension = dot != std::string::npos && fileName.find('/', dot) == std::string::npos;
  const std::string cueName = (extension ? fileName.substr(0, dot) : fileName) + ".cue";
  int error = 0;
  // Only the WAV's file name, since the sheet sits in the same folder.
  if (!ImageCueSheet(tracks_, FileNameOf(fileName)).SaveToFile(cueName, &error)) {
    result.Status = TRipStatus::Failed;
    result.Reason = "лист CUE не записан (" + SystemErrorMessage(error) + ")";
  }
  return result;
}

// The disc is closed and the track list cleared before the tray is touched, even if the tray call
// then fails, so a later rip needs SetActiveCDROM again.
TWriteResult TCDRip::EjectCD(bool eject) {
  if (active_ < 0) return TWriteResult::Failure("нет привода");
  const std::string& device = devices_[static_cast<size_t>(active_)];
  if (IsImageFile(device)) return TWriteResult::Failure("у образа диска нет лотка");
  if (!LibraryError().empty()) return TWriteResult::Failure(LibraryError());
  disc_.reset();
  tracks_.clear();
  const driver_return_code_t code =
      eject ? Libcdio().cdio_eject_media_drive(device.c_str()) : Libcdio().cdio_close_tray(device.c_str(), nullptr);
  if (code == DRIVER_OP_SUCCESS) return TWriteResult::Success();
  return TWriteResult::Failure(Libcdio().cdio_driver_errmsg(code));
}

}  // namespace bd
