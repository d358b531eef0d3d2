// bdtag convert: audio files, and the tracks of single-file albums by their CUE sheets,
// converted to one format with the converter's job, named by a mask and tagged. A
// progress bar on a terminal; elsewhere one line per result, in the files' order.

#include "app/AudioConvertFrame.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/InterruptStopsJob.h"
#include "convert/AudioConverter.h"
#include "convert/ConvertJob.h"
#include "model/FileControl.h"
#include "model/MetaData.h"
#include "operations/TagNameGen.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>

#include <unistd.h>

namespace bd::cli {
namespace {

// Mask for plain files; it is also used whenever --mask is given empty.
constexpr std::string_view kDefaultMask = "<filename>";
// Default mask for tracks of a CUE sheet.
constexpr std::string_view kDefaultTrackMask = "<track 2d>-<title>";
constexpr std::string_view kCaption = "Конвертирование";

// The parsed options; an empty optional means the option was not given, and SettingsOf turns that
// into a default.
struct TConvertCommandOptions {
  std::optional<TConvertTarget> Target;
  std::optional<std::string> Options;
  std::optional<std::string> Folder;
  std::optional<std::string> Mask;
  // Stays 0 when --jobs is not given and is passed on unchanged to the settings.
  int Jobs = 0;
  std::vector<std::string> Paths;
};

TOptionKind ConvertOptionKind(std::string_view name) {
  // Every convert option takes a value; there are no flags.
  const bool known = name == "--to" || name == "--options" || name == "--dir" || name == "--mask" || name == "--jobs";
  return known ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ApplyConvertOption(const std::string& name, const std::string& value, TConvertCommandOptions& options) {
  if (name == "--to") {
    // An unknown format name leaves Target empty and returns an error, so ScanArguments stops
    // there.
    options.Target = TargetByName(value);
    return options.Target ? "" : "неизвестный формат " + value + " (wav, mp3, flac, alac, ape, ogg, wma, aac)";
  }
  if (name == "--jobs") {
    const std::optional<int> jobs = IntegerIn(value, 1, 64);
    // A bad value resets Jobs to 0 and also stops the scan.
    options.Jobs = jobs.value_or(0);
    return jobs ? "" : "--jobs: число от 1 до 64";
  }
  (name == "--options" ? options.Options : name == "--dir" ? options.Folder : options.Mask) = value;
  return "";
}

std::string ParseConvertOptions(const std::vector<std::string>& args, TConvertCommandOptions& options) {
  const TOptionRules rules{ConvertOptionKind, [&options](const std::string& name, const std::string& value) {
                             return ApplyConvertOption(name, value, options);
                           }};
  if (std::string error = ScanArguments(args, rules, options.Paths); !error.empty()) return error;
  // Checked only after the scan, so a usage error in the arguments is reported first.
  if (!options.Target) return "не указан формат (--to)";
  if (options.Paths.empty()) return "не указан ни один файл";
  return "";
}

// Monkey's Audio takes its level from "-c1000" … "-c5000".
std::optional<int> ApeMode(const std::string& options) {
  // Modes 1 to 5 are compared with ApeOptionsText; any other text, including an empty one, has no
  // mode.
  for (int mode = 1; mode <= 5; ++mode)
    if (options == ApeOptionsText(mode)) return mode;
  return std::nullopt;
}

// The items of the paths in order: a CUE sheet gives its tracks, any other file itself.
std::string CollectItems(const TConvertCommandOptions& options, std::vector<TConvertItem>& items) {
  // One counter runs across all the paths, so numbering continues from one file or sheet to the
  // next.
  TMaskCounter counter;
  for (const std::string& path : options.Paths) {
    std::vector<TConvertItem> found;
    const bool sheet = IsCueFile(path);
    if (sheet) {
      // A sheet that cannot be read ends collection at once; the items collected before it stay in
      // `items`.
      if (!CueSheetItems(path, found)) return path + ": лист CUE не прочитан";
    } else {
      TConvertItem item{path, {}, {}, std::nullopt};
      item.Song.FileName = path;
      // ReadSong's result is ignored, so the file is still converted with whatever Song holds.
      ReadSong(path, item.Song);
      found.push_back(std::move(item));
    }
    // The default mask depends on whether this path is a sheet, while a given --mask applies to
    // both kinds.
    const std::string mask(options.Mask.value_or(std::string(sheet ? kDefaultTrackMask : kDefaultMask)));
    for (TConvertItem& item : found) {
      // An empty --mask falls back to <filename>, even for sheet tracks.
      item.Name = ConvertResultName(mask.empty() ? std::string(kDefaultMask) : mask, item.Song, counter);
      counter.Next();
      items.push_back(std::move(item));
    }
  }
  return "";
}

// Results as they come from the workers, printed in the items' order.
class TResultLines {
 public:
  // Holds a reference to the items, which must outlive this object; there is one empty result slot
  // per item.
  TResultLines(const std::vector<TConvertItem>& items, bool terminal)
      : items_(items), results_(items.size()), terminal_(terminal) {}

  // On a worker thread.
  void Finished(size_t index, const TConvertResult& result) {
    const std::lock_guard lock(mutex_);
    results_[index] = result;
  }
  void Started(size_t index) {
    const std::lock_guard lock(mutex_);
    current_ = index;
  }

  // On the main thread: the results whose turn has come, then the bar.
  void Print(const TJobControl& control) {
    const std::lock_guard lock(mutex_);
    while (printed_ < results_.size() && results_[printed_]) PrintResult(printed_++);
    if (terminal_) DrawBar(control);
  }
  void ClearBar() const {
    if (terminal_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  void PrintResult(size_t index) const {
    const TConvertResult& result = *results_[index];
    if (result.Status != TConvertStatus::Converted) return;  // failures come in the report
    // The bar is erased first so that the result line does not run on after it.
    ClearBar();
    std::printf("%s → %s\n", items_[index].Source.c_str(), result.Destination.c_str());
    std::fflush(stdout);
  }

  void DrawBar(const TJobControl& control) const {
    constexpr int kWidth = 30;
    // Total is at least 1 so there is no division by zero, and Done is clamped into 0..total. For
    // example, 7 of 20 done gives 7*30/20 = 10 '#' and 35%.
    const int64_t total = std::max<int64_t>(1, control.Total());
    const int64_t done = std::clamp<int64_t>(control.Done(), 0, total);
    const int filled = static_cast<int>(done * kWidth / total);
    const std::string bar = std::string(static_cast<size_t>(filled), '#') + std::string(kWidth - filled, '.');
    // current_ is the most recently started item, 0 before any item has started.
    const std::string name = ExtractFileName(items_[current_].Source);
    std::fprintf(stderr, "\r\033[K[%s] %3d%%  %s", bar.c_str(), static_cast<int>(done * 100 / total),
                 std::string(text::Left(name, 40)).c_str());
    std::fflush(stderr);
  }

  const std::vector<TConvertItem>& items_;
  std::mutex mutex_;
  std::vector<std::optional<TConvertResult>> results_;
  size_t printed_ = 0;
  size_t current_ = 0;
  bool terminal_;
};

TConvertSettings SettingsOf(const TConvertCommandOptions& options) {
  TConvertSettings settings;
  settings.Target = *options.Target;
  // Without --options, the target's default options text is used.
  settings.Options = options.Options.value_or(DefaultOptionsText(settings.Target));
  // Giving --dir, even with an empty value, sets UseFolder.
  settings.UseFolder = options.Folder.has_value();
  settings.Folder = options.Folder.value_or("");
  settings.Jobs = options.Jobs;
  // A given APE text that matches no mode has already been refused by ConvertCommand, so level 2
  // applies only to a default text that matches none.
  if (settings.Target == TConvertTarget::Ape) settings.ApeConvertMode = ApeMode(settings.Options).value_or(2);
  // Nero's quality "-q 0.5" tells its encoder from Apple's "-c"/"-V" options.
  if (settings.Target == TConvertTarget::Aac && settings.Options.starts_with("-q"))
    settings.AacCodec = TAACCodec::aacNeroCodec;
  return settings;
}

}  // namespace

int ConvertCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TConvertCommandOptions options;
  if (const std::string error = ParseConvertOptions(args, options); !error.empty()) return UsageError(error);
  // Checked here because only after parsing is the target known, whatever the order of --to and
  // --options.
  if (*options.Target == TConvertTarget::Ape && options.Options && !ApeMode(*options.Options))
    return UsageError("--options для ape: -c1000, -c2000, -c3000, -c4000 или -c5000");
  // A missing encoder counts as a failure, not a usage error.
  if (const std::optional<std::string> missing = TargetUnavailable(*options.Target)) {
    std::fprintf(stderr, "bdtag: %s\n", missing->c_str());
    return kExitFailed;
  }
  std::vector<TConvertItem> items;
  if (const std::string error = CollectItems(options, items); !error.empty()) {
    std::fprintf(stderr, "bdtag: %s\n", error.c_str());
    return kExitFailed;
  }

  // The worker lambda keeps its own copy of this pointer, so the job and its items stay alive
  // while it runs.
  const auto job = std::make_shared<TConvertJob>(SettingsOf(options), items);
  // lines refers to job->Items(), which lives as long as job.
  TResultLines lines(job->Items(), ::isatty(STDERR_FILENO) == 1);
  TProgress stop;
  stop.Init();
  const TInterruptStopsJob interrupts(stop);
  TLongJob<TConvertReport> run([job, &lines](TJobControl& control) {
    return job->Run(control, {[&lines](size_t index) { lines.Started(index); },
                              [&lines](size_t index, const TConvertResult& result) { lines.Finished(index, result); }});
  });
  // Wait calls Print with the job's control while the job runs, so results and the bar are written
  // on the main thread.
  const TConvertReport report = run.Wait(stop, [&lines](const TJobControl& control) { lines.Print(control); });
  // A last Print outputs results that finished after the final callback; then the bar is erased.
  lines.Print(run.Control());
  lines.ClearBar();

  // An interrupted run fails without listing failures file by file.
  if (report.Stopped) {
    std::fprintf(stderr, "bdtag: конвертирование прервано\n");
    return kExitFailed;
  }
  // Failures show only here, since PrintResult skips them; an empty text means every item
  // converted.
  const std::string failures = report.Text(job->Items());
  if (failures.empty()) {
    ui.ShowMessage("Конвертирование успешно завершено", kCaption, TMessageKind::Information);
    return kExitOk;
  }
  // As a Warning, this also sets the console interface's reported-problem flag.
  ui.ShowMessage("Ошибка\r\n" + failures, kCaption, TMessageKind::Warning);
  return kExitFailed;
}

}  // namespace bd::cli
