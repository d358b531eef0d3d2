/*
 * Runs a whole CD rip job: each chosen track, or the whole disc as one image, is ripped with
 * TCDRip into a WAV in a TWorkFolder and handed to TConvertJob. A rip log is then written beside
 * the converted output, and for an image a CUE sheet too. Each rip and the conversion run on their
 * own thread through Nested, which maps their progress onto one outer bar of TotalSteps steps and
 * forwards stop requests. TCDRip must already have its drive active and its tracks read; items
 * name tracks by 0-based index.
 */
#include "convert/CDRipJob.h"

#include "base/SafeFile.h"
#include "convert/WorkFolder.h"
#include "model/FileControl.h"

#include <chrono>
#include <cstdio>
#include <future>

namespace bd {
namespace {

// Steps each rip gets on the outer bar, ahead of the conversion's own steps.
constexpr int64_t kRipSteps = 100;
// Output name for an image when the first item has no name.
constexpr const char* kImageName = "CDImage";

// Runs `work` on a thread of its own with a control whose progress fills `span` steps
// of the outer bar from `from`, and whose stop follows the outer one.
template <typename Work>
auto Nested(TJobControl& outer, int64_t from, int64_t span, int64_t total, const Work& work) {
  // The calling thread polls every 20 ms. It copies inner's progress to outer and, once outer is
  // asked to stop, asks inner to stop too, so work ends only by checking its control. inner and
  // work are captured by reference and live until result.get() has waited for the thread.
  TJobControl inner;
  auto result = std::async(std::launch::async, [&] { return work(inner); });
  const auto show = [&] {
    // Scaled to span: inner at 30 of 60 with span 100 adds 50 to from. Nothing is added until
    // inner reports a total.
    const int64_t part = inner.Total() > 0 ? span * inner.Done() / inner.Total() : 0;
    outer.SetProgress(from + part, total);
  };
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (outer.StopRequested()) inner.RequestStop();
    show();
  }
  // One last update after work ends, so the bar shows inner's final share.
  show();
  return result.get();
}

// Eight upper-case hex digits, zero-padded, as checksums are logged.
std::string Hex8(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

// The extension's length is taken from the file-name part and cut from the end of the whole path
// before extension is appended.
std::string WithExtension(const std::string& path, const std::string& extension) {
  const std::string name = ExtractFileName(path);
  return path.substr(0, path.size() - ExtractFileExt(name).size()) + extension;
}

// The fields every track shares, for the image's own tags.
TSong ImageSong(const std::vector<TCDRipItem>& items) {
  // Album, year and genre come from the first item; the artist is set only when every item has the
  // same one.
  TSong song;
  if (items.empty()) return song;
  const TSong& first = items.front().Song;
  song.Album = first.Album;
  song.Year = first.Year;
  song.Genre = first.Genre;
  bool oneArtist = true;
  for (const TCDRipItem& item : items) oneArtist = oneArtist && item.Song.Artist == first.Artist;
  if (oneArtist) song.Artist = first.Artist;
  return song;
}

TConvertResult RipFailure(const TRipResult& rip) {
  return {TConvertStatus::Failed, {}, "Ошибка грабинга (" + rip.Reason + ")", {}};
}

void AppendChecksums(std::string& log, const std::string& caption, const TTrackChecksums& sums) {
  log += caption + "\n";
  log += "  CRC32: " + Hex8(sums.Crc32) + "\n";
  log += "  AccurateRip v1: " + Hex8(sums.AccurateRipV1) + "\n";
  log += "  AccurateRip v2: " + Hex8(sums.AccurateRipV2) + "\n";
}

}  // namespace

// 1-based with two digits: track 0 gives "Track01.cda".
std::string CDTrackCaption(int track) {
  char caption[32];
  std::snprintf(caption, sizeof caption, "Track%.2d.cda", track + 1);
  return caption;
}

// Reuses the convert report's text with track captions as item names, and appends any job error
// with CRLF.
std::string TCDRipReport::Text(const std::vector<TCDRipItem>& items) const {
  std::vector<TConvertItem> named;
  for (const TCDRipItem& item : items) named.push_back({CDTrackCaption(item.Track), item.Song, item.Name, {}});
  std::string text = Convert.Text(named);
  if (!Error.empty()) text += Error + "\r\n";
  return text;
}

TCDRipJob::TCDRipJob(TCDRip& rip, TCDRipSettings settings, std::vector<TCDRipItem> items)
    : rip_(rip), settings_(std::move(settings)), items_(std::move(items)) {
  // Forced on, whatever the caller's settings say.
  settings_.Convert.UseFolder = true;
}

// kRipSteps per output file plus what TConvertJob counts for that many files. It is built with
// empty items only to count them: 3 tracks give 300 plus its steps.
int64_t TCDRipJob::TotalSteps() const {
  const size_t files = settings_.Image ? 1 : items_.size();
  const int64_t convertSteps = TConvertJob(settings_.Convert, std::vector<TConvertItem>(files)).TotalSteps();
  return kRipSteps * static_cast<int64_t>(files) + convertSteps;
}

TCDRipReport TCDRipJob::Run(TJobControl& control) {
  if (items_.empty()) return {};
  return settings_.Image ? RunImage(control) : RunTracks(control);
}

TCDRipReport TCDRipJob::RunTracks(TJobControl& control) {
  TCDRipReport report;
  const TWorkFolder work;
  const int64_t total = TotalSteps();
  std::vector<TConvertItem> ripped;
  std::vector<size_t> rippedItems;  // the item of each ripped file
  report.Convert.Results.resize(items_.size());
  // No new rip starts once a stop is requested. Results has a slot per item, so rip failures stay
  // aligned with items.
  for (size_t i = 0; i < items_.size() && !control.StopRequested(); ++i) {
    const TCDRipItem& item = items_[i];
    const std::string wav = work.File("track-" + std::to_string(i) + ".wav");
    report.Rips.push_back(Nested(control, kRipSteps * static_cast<int64_t>(i), kRipSteps, total, [&](TJobControl& inner) {
      return rip_.RipTrack(item.Track, wav, inner);
    }));
    const TRipResult& rip = report.Rips.back();
    // A stopped rip leaves later items unripped; the stop check after the loop then ends the job.
    if (rip.Status == TRipStatus::Stopped) break;
    if (!rip.Ok()) {
      report.Convert.Results[i] = RipFailure(rip);
      continue;
    }
    // Only ripped files go to conversion; rippedItems maps each one back to its item index.
    ripped.push_back({wav, item.Song, item.Name, std::nullopt});
    rippedItems.push_back(i);
  }
  if (control.StopRequested()) {
    report.Convert.Stopped = true;
    return report;
  }
  TConvertJob job(settings_.Convert, std::move(ripped));
  const int64_t ripSteps = kRipSteps * static_cast<int64_t>(items_.size());
  const TConvertReport converted =
      Nested(control, ripSteps, total - ripSteps, total, [&](TJobControl& inner) { return job.Run(inner); });
  // Converted results are put back into the item slots through rippedItems.
  for (size_t k = 0; k < converted.Results.size(); ++k) report.Convert.Results[rippedItems[k]] = converted.Results[k];
  report.Convert.Stopped = converted.Stopped;
  report.Convert.FolderError = converted.FolderError;
  if (report.Convert.Stopped) return report;
  // The log is written once, in the folder of the first converted file, under a unique name.
  for (const TConvertResult& result : report.Convert.Results) {
    if (result.Status != TConvertStatus::Converted) continue;
    const std::string log = UniqueFileName(JoinPath(ParentFolder(result.Destination), "rip.log"));
    report.Error = WriteLog(report, log);
    if (report.Error.empty()) report.LogFile = log;
    break;
  }
  return report;
}

TCDRipReport TCDRipJob::RunImage(TJobControl& control) {
  TCDRipReport report;
  const TWorkFolder work;
  const int64_t total = TotalSteps();
  const std::string wav = work.File("image.wav");
  report.Rips.push_back(
      Nested(control, 0, kRipSteps, total, [&](TJobControl& inner) { return rip_.RipTracks(wav, false, inner); }));
  const TRipResult& rip = report.Rips.back();
  // Checked as well because a stop may be asked after the rip has finished.
  if (rip.Status == TRipStatus::Stopped || control.StopRequested()) {
    report.Convert.Stopped = true;
    return report;
  }
  if (!rip.Ok()) {
    report.Convert.Results.push_back(RipFailure(rip));
    return report;
  }
  const std::string name = items_.front().Name.empty() ? std::string(kImageName) : items_.front().Name;
  // One item carries the whole image with the shared tags.
  TConvertJob job(settings_.Convert, {{wav, ImageSong(items_), name, std::nullopt}});
  report.Convert = Nested(control, kRipSteps, total - kRipSteps, total, [&](TJobControl& inner) { return job.Run(inner); });
  if (report.Convert.Stopped || report.Convert.Results.empty()) return report;
  const TConvertResult& image = report.Convert.Results.front();
  if (image.Status != TConvertStatus::Converted) return report;

  // The sheet names the converted file that it sits beside. Titles and performers go in by track
  // index, skipping items whose track is not on the sheet.
  TCueSheet sheet = ImageCueSheet(rip_.CDTrack(), ExtractFileName(image.Destination));
  const TSong& first = items_.front().Song;
  sheet.CueHeader.Title = first.Album;
  // Date and genre go into REM lines joined by CRLF.
  if (!first.Year.empty()) sheet.CueHeader.REM = "DATE " + first.Year;
  if (!first.Genre.empty())
    sheet.CueHeader.REM += (sheet.CueHeader.REM.empty() ? "" : "\r\n") + ("GENRE \"" + first.Genre + "\"");
  for (const TCDRipItem& item : items_) {
    if (item.Track < 0 || static_cast<size_t>(item.Track) >= sheet.Tracks.size()) continue;
    sheet.Tracks[static_cast<size_t>(item.Track)].Title = item.Song.Title;
    sheet.Tracks[static_cast<size_t>(item.Track)].Performer = item.Song.Artist;
  }
  const std::string cue = UniqueFileName(WithExtension(image.Destination, ".cue"));
  int error = 0;
  if (!sheet.SaveToFile(cue, &error)) {
    report.Error = "Ошибка сохранения CUE (" + SystemErrorMessage(error) + ")";
    return report;
  }
  report.CueFile = cue;
  const std::string log = UniqueFileName(WithExtension(image.Destination, ".log"));
  report.Error = WriteLog(report, log);
  if (report.Error.empty()) report.LogFile = log;
  return report;
}

// Returns an empty string on success, else the reason. In image mode it logs the single rip's
// per-track checksums. In track mode it logs one block per successful rip, indexing report.Rips,
// Convert.Results and items_ by the same i, which RunTracks keeps aligned.
std::string TCDRipJob::WriteLog(const TCDRipReport& report, const std::string& path) const {
  std::string log = "Brevant Durova: журнал грабинга\n";
  if (rip_.ActiveCDROM() >= 0) log += "Привод: " + rip_.CDROMName(rip_.ActiveCDROM()) + "\n";
  log += "Смещение чтения: " + std::to_string(rip_.ReadOffset()) + "\n";
  for (const std::string& line : settings_.LogLines) log += line + "\n";
  log += "\n";
  if (settings_.Image) {
    const TRipResult& rip = report.Rips.front();
    log += "Образ: " + ExtractFileName(report.Convert.Results.front().Destination) + "\n";
    log += "Ошибок чтения: " + std::to_string(rip.ReadErrors) + "\n";
    for (size_t t = 0; t < rip.Tracks.size(); ++t) AppendChecksums(log, "Трек " + std::to_string(t + 1), rip.Tracks[t]);
  } else {
    for (size_t i = 0; i < report.Rips.size(); ++i) {
      const TRipResult& rip = report.Rips[i];
      if (!rip.Ok() || rip.Tracks.empty()) continue;
      const TConvertResult& result = report.Convert.Results[i];
      std::string caption = "Трек " + std::to_string(items_[i].Track + 1);
      if (result.Status == TConvertStatus::Converted) caption += ": " + ExtractFileName(result.Destination);
      AppendChecksums(log, caption, rip.Tracks.front());
      log += "  Ошибок чтения: " + std::to_string(rip.ReadErrors) + "\n";
    }
  }
  const TWriteResult written = WriteWholeFile(path, log);
  return written ? std::string() : "журнал грабинга не записан (" + written.Reason() + ")";
}

}  // namespace bd
