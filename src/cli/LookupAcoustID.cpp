// bdtag lookup acoustid: songs told by their sound, the recordings AcoustID matches to
// each file's fingerprint, as the track search lists them.

#include "base/LongJob.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LookupCommands.h"
#include "online/AcoustID.h"
#include "online/OnlineError.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace bd::cli {
namespace {

struct TAcoustIDOptions {
  std::vector<std::string> Files;
  std::optional<std::string> FingerPrint;  // the calculator's, instead of files
  // Kept within 1..UINT16_MAX so the cast to uint16_t in LookUpFile cannot overflow.
  std::optional<int> Duration;
  bool Json = false;
};

TOptionKind AcoustIDOptionKind(std::string_view name) {
  if (name == "--json") return TOptionKind::Flag;
  return name == "--fingerprint" || name == "--duration" ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ParseOptions(const std::vector<std::string>& args, TAcoustIDOptions& options) {
  const TOptionRules rules{AcoustIDOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--json") options.Json = true;
                             if (name == "--fingerprint") options.FingerPrint = value;
                             if (name == "--duration") {
                               options.Duration = IntegerIn(value, 1, UINT16_MAX);
                               // An invalid value leaves Duration empty and stops the scan with
                               // this message.
                               if (!options.Duration) return "--duration ждёт длительность в секундах, от 1";
                             }
                             return "";
                           }};
  if (std::string error = ScanArguments(args, rules, options.Files); !error.empty()) return error;
  // A fingerprint and a duration must come as a pair.
  if (options.FingerPrint.has_value() != options.Duration.has_value()) return "--fingerprint и --duration задаются вместе";
  // Exactly one kind of input is allowed: files together with --fingerprint, or neither, is an
  // error.
  if (options.FingerPrint.has_value() == !options.Files.empty()) return "укажите файлы или --fingerprint с --duration";
  return "";
}

// What the worker of one file brings back.
struct TFileResult {
  std::string Name;
  std::vector<TAcoustIDTrack> Tracks;
  std::string Msg;  // why nothing was found
};

TFileResult LookUpFile(const TAcoustIDService& service, const TAcoustIDOptions& options, const std::string& file,
                       TJobControl& control) {
  // An empty file name means a lookup by the given fingerprint, which then also serves as the
  // result's name; otherwise the name is the file's last path component.
  TFileResult result{file.empty() ? *options.FingerPrint : std::filesystem::path(file).filename().string(), {}, {}};
  try {
    TAcoustID acoustID(service, control);
    if (file.empty()) acoustID.SetFingerPrint({*options.FingerPrint, static_cast<uint16_t>(*options.Duration)});
    // Short-circuit chain: the fingerprint is computed unless given, then the URL and the lookup
    // follow; the first false step gives "not found".
    if ((file.empty() || acoustID.GetFingerPrint(file)) && acoustID.GetURL("") && acoustID.Lookup(""))
      result.Tracks = acoustID.Tracks();
    else
      result.Msg = result.Name + " - не найдено";
  } catch (const EOnlineCancelled&) {
    // Cancellation is rethrown to end the job; other online errors become this file's message.
    throw;
  } catch (const EOnlineError& error) {
    result.Msg = result.Name + " - ошибка: " + error.what();
  }
  return result;
}

void Print(const TFileResult& result, const std::string& file, bool json) {
  if (json) {
    // One JSON line per track, or one error line when none was found.
    if (result.Tracks.empty()) PrintJsonLine({{"file", file}, {"error", result.Msg}});
    for (const TAcoustIDTrack& track : result.Tracks)
      PrintJsonLine({{"file", file}, {"mbid", track.MBID}, {"title", track.Title}, {"artist", track.Artist}});
    return;
  }
  if (result.Tracks.empty()) {
    // In text mode a file without tracks shows only its message, on stderr.
    std::fprintf(stderr, "%s\n", result.Msg.c_str());
    return;
  }
  std::printf("%s\n", result.Name.c_str());
  for (size_t i = 0; i < result.Tracks.size(); ++i)
    std::printf("%zu. %s\t%s\t%s\n", i + 1, result.Tracks[i].Title.c_str(), result.Tracks[i].Artist.c_str(),
                result.Tracks[i].MBID.c_str());
}

}  // namespace

int LookupAcoustID(const std::vector<std::string>& args, TConsoleInterface&) {
  TAcoustIDOptions options;
  if (std::string error = ParseOptions(args, options); !error.empty()) return UsageError(error);
  // One empty file name makes the loop run once and LookUpFile use the fingerprint.
  if (options.FingerPrint) options.Files = {""};
  try {
    // Settings are read once before any job; their online errors end up in LookupFailed.
    const TAcoustIDService service = TAcoustIDService::FromSettings();
    int status = kExitOk;
    for (const std::string& file : options.Files) {
      // file is captured by copy; each job is waited for before the next starts, so files are
      // looked up one at a time.
      TLongJob<TFileResult> job(
          [&service, &options, file](TJobControl& control) { return LookUpFile(service, options, file, control); });
      const TFileResult result = job.Wait(Progress());
      Print(result, file, options.Json);
      // A file without tracks makes the exit status a failure, while later files are still looked
      // up.
      if (result.Tracks.empty()) status = kExitFailed;
    }
    return status;
  } catch (const EOnlineError& error) {
    return LookupFailed(error);
  }
}

}  // namespace bd::cli
