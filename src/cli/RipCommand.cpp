// bdtag rip: tracks of an audio CD (or of a BIN/CUE image standing for the drive) read
// securely into WAV files, or through the converter into another format, or the whole
// disc into one file with its CUE sheet; a rip log with every track's checksums goes
// beside them. The work is the audio-CD page's.

#include "app/AudioCDPanel.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/InterruptStopsJob.h"
#include "convert/AudioConverter.h"
#include "convert/ConvertOptions.h"
#include "operations/TagNameGen.h"

#include <cstdio>
#include <optional>
#include <set>

namespace bd::cli {
namespace {

// The rip options. Output goes to the current folder as WAV unless --dir or --to say otherwise.
// Extra gathers arguments that are not options, which RipCommand rejects.
struct TRipCommandOptions {
  std::optional<std::string> Device;
  bool Image = false;
  TConvertTarget Target = TConvertTarget::Wav;
  std::string Folder = ".";
  std::optional<std::string> Tracks;
  std::vector<std::string> Extra;
};

// --image is the only flag; four options take a value.
TOptionKind RipOptionKind(std::string_view name) {
  if (name == "--image") return TOptionKind::Flag;
  const bool valued = name == "--device" || name == "--to" || name == "--dir" || name == "--tracks";
  return valued ? TOptionKind::WithValue : TOptionKind::Unknown;
}

// The last branch handles --tracks, the one name left after RipOptionKind's filter. A repeated
// option overwrites the earlier value.
std::string ApplyRipOption(const std::string& name, const std::string& value, TRipCommandOptions& options) {
  if (name == "--image") {
    options.Image = true;
  } else if (name == "--to") {
    const std::optional<TConvertTarget> target = TargetByName(value);
    if (!target) return "неизвестный формат " + value + " (wav, mp3, flac, alac, ape, ogg, wma, aac)";
    options.Target = *target;
  } else if (name == "--device") {
    options.Device = value;
  } else if (name == "--dir") {
    options.Folder = value;
  } else {
    options.Tracks = value;
  }
  return "";
}

// "1,3-5" as 0-based track indexes in disc order; an error names what is wrong.
std::string ParseTracks(const std::string& text, int trackCount, std::set<int>& tracks) {
  size_t start = 0;
  while (start <= text.size()) {
    // With no further comma, find gives npos and min turns it into the end of the text.
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string part = text.substr(start, comma - start);
    const size_t dash = part.find('-');
    // Without a dash, substr(0, npos) is the whole part and last equals first.
    const std::optional<int> first = IntegerIn(part.substr(0, dash), 1, trackCount);
    const std::optional<int> last = dash == std::string::npos ? first : IntegerIn(part.substr(dash + 1), 1, trackCount);
    // A reversed range such as "5-3" is rejected as well as a non-number.
    if (!first || !last || *last < *first)
      return "--tracks: «" + part + "» — не номер или промежуток треков 1–" + std::to_string(trackCount);
    for (int track = *first; track <= *last; ++track) tracks.insert(track - 1);
    start = comma + 1;
  }
  return "";
}

// One item per chosen track, named through the "<filename>" mask. The counter advances after each
// item, so numbering follows the items' order. In image mode the first item's name becomes the
// whole image's name.
std::vector<TCDRipItem> Items(const TCDRip& rip, const std::set<int>& tracks, bool image) {
  std::vector<TCDRipItem> items;
  TMaskCounter counter;
  for (const int track : tracks) {
    const TSong song = CDTrackSong(rip, track);
    items.push_back({track, song, ConvertResultName("<filename>", song, counter)});
    counter.Next();
  }
  if (image && !items.empty()) items.front().Name = "CDImage";
  return items;
}

// Lists converted results only. A single result for several items means the whole disc went into
// one file. Otherwise results and items are paired by index.
void PrintResults(const TCDRipReport& report, const std::vector<TCDRipItem>& items) {
  for (size_t i = 0; i < report.Convert.Results.size(); ++i) {
    const TConvertResult& result = report.Convert.Results[i];
    if (result.Status != TConvertStatus::Converted) continue;
    const std::string source = report.Convert.Results.size() == 1 && items.size() > 1 ? "диск" : CDTrackCaption(items[i].Track);
    std::printf("%s → %s\n", source.c_str(), result.Destination.c_str());
  }
  if (!report.CueFile.empty()) std::printf("лист CUE → %s\n", report.CueFile.c_str());
  if (!report.LogFile.empty()) std::printf("журнал → %s\n", report.LogFile.c_str());
}

}  // namespace

// Parses the options, checks the converter, opens the drive, selects tracks, then rips under an
// interrupt guard and prints what was written.
int RipCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TRipCommandOptions options;
  const TOptionRules rules{RipOptionKind, [&options](const std::string& name, const std::string& value) {
                             return ApplyRipOption(name, value, options);
                           }};
  if (const std::string error = ScanArguments(args, rules, options.Extra); !error.empty()) return UsageError(error);
  if (!options.Extra.empty()) return UsageError("лишний параметр " + options.Extra.front());
  if (options.Image && options.Tracks) return UsageError("--image записывает весь диск; --tracks с ним не нужен");
  // A missing converter for the target is not a usage error; it fails with its own message.
  if (const std::optional<std::string> missing = TargetUnavailable(options.Target)) {
    std::fprintf(stderr, "bdtag: %s\n", missing->c_str());
    return kExitFailed;
  }

  // --device replaces the configured device list with that one device.
  TfrAudioCD cd(options.Device ? std::vector<std::string>{*options.Device} : ConfiguredCDDevices());
  TListView view;
  TSongs songs;
  // Only the first drive is used. Any note the page leaves, whether no drive was found or the read
  // failed, stops the rip.
  if (cd.HasDrive()) cd.SelectDrive(0, view, songs);
  if (const std::string note = cd.Note(); !note.empty()) {
    std::fprintf(stderr, "bdtag: %s\n", note.c_str());
    return kExitFailed;
  }
  std::set<int> tracks;
  if (options.Tracks) {
    // Track numbers are checked against the disc's own track count.
    if (const std::string error = ParseTracks(*options.Tracks, cd.Ripper().TrackCount(), tracks); !error.empty())
      return UsageError(error);
  } else {
    // Without --tracks every track is ripped.
    for (int track = 0; track < cd.Ripper().TrackCount(); ++track) tracks.insert(track);
  }

  TConvertSettings settings;
  settings.Target = options.Target;
  settings.Options = DefaultOptionsText(options.Target);
  settings.Folder = options.Folder;
  cd.ImageMode = options.Image;
  const std::vector<TCDRipItem> items = Items(cd.Ripper(), tracks, options.Image);
  // The guard lives for the whole rip, so an interrupt stops the job and the report comes back
  // with Stopped set.
  const TInterruptStopsJob interrupts(Progress());
  const TCDRipReport report = cd.Rip(items, settings);
  PrintResults(report, items);
  if (report.Convert.Stopped) {
    std::fprintf(stderr, "bdtag: грабинг прерван\n");
    return kExitFailed;
  }
  // Success also needs no problem reported to the interface during the rip.
  return report.AllDone() && !ui.ReportedProblem() ? kExitOk : kExitFailed;
}

}  // namespace bd::cli
