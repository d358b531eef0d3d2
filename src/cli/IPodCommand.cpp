// bdtag ipod: the iPods among the mounted volumes (or the folder given with --mount),
// their tracks, files added, tracks edited, and the unmount request.

#include "app/IPodPage.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "convert/IPodControl.h"
#include "convert/IPodDatabase.h"
#include "model/CoverImage.h"
#include "model/Song.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>

namespace bd::cli {
namespace {

struct TIPodOptions {
  std::optional<std::string> Mount;
  std::optional<std::string> Artist;
  bool Json = false;
  // edit: the fields given, by option name
  std::map<std::string, std::string> Fields;
  std::optional<std::string> Cover;
  bool RemoveCover = false;
  std::vector<std::string> Paths;
};

// Built once on first use; maps each field option to the TSong member that Edit assigns through
// the pointer.
const std::map<std::string, TCompactText TSong::*>& EditFields() {
  static const std::map<std::string, TCompactText TSong::*> fields = {
      {"--title", &TSong::Title},     {"--artist", &TSong::Artist}, {"--album", &TSong::Album},
      {"--track", &TSong::Track},     {"--year", &TSong::Year},     {"--genre", &TSong::Genre},
      {"--comment", &TSong::Comment}, {"--composer", &TSong::Composer}, {"--lyrics", &TSong::Lyrics},
  };
  return fields;
}

std::string ParseOptions(const std::string& action, const std::vector<std::string>& args, TIPodOptions& options) {
  const bool edit = action == "edit";
  const TOptionRules rules{
      [&](std::string_view name) {
        if (name == "--mount") return TOptionKind::WithValue;
        if (action == "list" && (name == "--artist")) return TOptionKind::WithValue;
        if (action == "list" && name == "--json") return TOptionKind::Flag;
        if (edit && (EditFields().count(std::string(name)) != 0 || name == "--cover")) return TOptionKind::WithValue;
        if (edit && name == "--remove-cover") return TOptionKind::Flag;
        return TOptionKind::Unknown;
      },
      [&](const std::string& name, const std::string& value) {
        if (name == "--mount") options.Mount = value;
        else if (name == "--json") options.Json = true;
        else if (name == "--cover") options.Cover = value;
        else if (name == "--remove-cover") options.RemoveCover = true;
        else if (action == "list") options.Artist = value;
        else options.Fields[name] = value;
        return std::string();
      }};
  if (std::string error = ScanArguments(args, rules, options.Paths); !error.empty()) return error;
  // list and eject take no positional arguments; the first extra one is named.
  if ((action == "list" || action == "eject") && !options.Paths.empty()) return "лишний параметр " + options.Paths[0];
  if (action == "add" && options.Paths.empty()) return "не указан ни один файл";
  if (edit && options.Paths.empty()) return "не указана ни одна дорожка (#0001 или 1)";
  // An edit needs at least one field, a cover or a cover removal.
  if (edit && options.Fields.empty() && !options.Cover && !options.RemoveCover) return "не указано, что менять";
  if (options.Cover && options.RemoveCover) return "--cover и --remove-cover вместе";
  return "";
}

// The mount point of the device the command works on: --mount, or the one iPod mounted.
std::optional<std::string> ChooseMount(const TIPodOptions& options, int& status) {
  // An explicit --mount is used without reading the mount table.
  if (options.Mount) return options.Mount;
  const std::vector<std::string> mounts = FindIPodMountPoints(ReadMountTable());
  if (mounts.size() == 1) return mounts.front();
  // No iPod is a plain failure; several give a usage error listing their mount points, so the user
  // can pick one with --mount.
  if (mounts.empty()) {
    std::fprintf(stderr, "Нет подключенных устройств\n");
    status = kExitFailed;
  } else {
    std::string list;
    for (const std::string& mount : mounts) list += "\n  " + mount;
    status = UsageError("подключено несколько iPod, укажите --mount:" + list);
  }
  // status is set only on this path, so callers read it only after getting nullopt.
  return std::nullopt;
}

std::unique_ptr<TIPodDatabase> OpenDevice(const TIPodOptions& options, int& status) {
  const std::optional<std::string> mount = ChooseMount(options, status);
  if (!mount) return nullptr;
  std::string error;
  // Open gives null and fills error when the database cannot be opened.
  std::unique_ptr<TIPodDatabase> device = TIPodDatabase::Open(*mount, error);
  if (device == nullptr) {
    std::fprintf(stderr, "%s\n", error.c_str());
    status = kExitFailed;
  }
  return device;
}

std::string DeviceLine(const TIPodDatabase& device) {
  std::string line = device.Name() + "\t" + device.ModelName() + "\t" + device.MountPoint();
  // Read-only devices carry the reason on their line.
  if (!device.Writable()) line += "\tтолько чтение: " + device.ReadOnlyReason();
  return line;
}

bool ArtistMatches(const TSong& song, const std::optional<std::string>& artist) {
  if (!artist) return true;
  // The kUnknownIPodArtist name selects songs that have no artist at all.
  return *artist == kUnknownIPodArtist ? song.Artist.empty() : song.Artist == *artist;
}

nlohmann::json SongJson(const TSong& song) {
  return {{"position", song.FileName},       {"track", song.Track},
          {"title", song.Title},             {"artist", song.Artist},
          {"album", song.Album},             {"year", song.Year},
          {"genre", song.Genre},             {"comment", song.Comment},
          {"composer", song.Composer},       {"duration", song.Performance.Duration},
          {"bitrate", song.Performance.BitRate}, {"samplerate", song.Performance.SampleRate},
          {"size", song.Performance.FileSize}};
}

int ListDevice(const TIPodDatabase& device, const TIPodOptions& options) {
  nlohmann::json tracks = nlohmann::json::array();
  if (!options.Json) std::printf("%s\n", DeviceLine(device).c_str());
  // Positions run from 1 to TrackCount inclusive.
  for (int position = 1; position <= device.TrackCount(); ++position) {
    const TSong song = device.Song(position);
    // Positions without a FileName get no row.
    if (song.FileName.empty() || !ArtistMatches(song, options.Artist)) continue;  // videos have no row
    if (options.Json)
      tracks.push_back(SongJson(song));
    else
      std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\n", song.FileName.c_str(), song.Track.c_str(), song.Title.c_str(),
                  song.Artist.c_str(), song.Album.c_str(), song.Year.c_str(), song.Genre.c_str());
  }
  // In JSON mode everything, device data included, goes out as one indented object after the loop.
  if (options.Json) {
    const nlohmann::json answer = {{"name", device.Name()},         {"model", device.ModelName()},
                                   {"mount", device.MountPoint()},  {"writable", device.Writable()},
                                   {"readOnlyReason", device.ReadOnlyReason()}, {"tracks", tracks}};
    std::printf("%s\n", answer.dump(2).c_str());
  }
  return kExitOk;
}

int List(const TIPodOptions& options) {
  if (!options.Mount) {
    const std::vector<std::string> mounts = FindIPodMountPoints(ReadMountTable());
    // Without --mount and with several iPods only the devices are listed; those that fail to open
    // are left out silently.
    if (mounts.size() > 1) {  // the devices, each on a line; tracks once one is chosen
      for (const std::string& mount : mounts) {
        std::string error;
        if (std::unique_ptr<TIPodDatabase> device = TIPodDatabase::Open(mount, error))
          std::printf("%s\n", DeviceLine(*device).c_str());
      }
      return kExitOk;
    }
  }
  int status = kExitOk;
  const std::unique_ptr<TIPodDatabase> device = OpenDevice(options, status);
  // With none or one iPod, OpenDevice chooses it or reports why it cannot.
  return device != nullptr ? ListDevice(*device, options) : status;
}

int ReportFailures(const TBatchResult& failures) {
  if (failures.Empty()) return kExitOk;
  // All failures are printed under one heading on stderr.
  std::fprintf(stderr, "Не удалось%s\n", failures.Text("\n  ").c_str());
  return kExitFailed;
}

int Add(const TIPodOptions& options) {
  int status = kExitOk;
  const std::unique_ptr<TIPodDatabase> device = OpenDevice(options, status);
  if (device == nullptr) return status;
  // The loop below takes the positions above this old count as the tracks just added and prints
  // each one.
  const int before = device->TrackCount();
  const TBatchResult failures = AddFilesToIPod(*device, options.Paths);
  for (int position = before + 1; position <= device->TrackCount(); ++position) {
    const TSong song = device->Song(position);
    std::printf("%s\t%s - %s\n", song.FileName.c_str(), song.Artist.c_str(), song.Title.c_str());
  }
  return ReportFailures(failures);
}

// "#0001" or "1".
std::optional<int> PositionOf(const std::string& text, int count) {
  // A leading '#' is dropped before the range check: "#0012" becomes "0012" and must fall within
  // 1..count.
  return IntegerIn(!text.empty() && text[0] == '#' ? text.substr(1) : text, 1, count);
}

int Edit(const TIPodOptions& options) {
  int status = kExitOk;
  const std::unique_ptr<TIPodDatabase> device = OpenDevice(options, status);
  if (device == nullptr) return status;
  TCoverImage picture;
  // The cover is loaded before any track changes, so a bad picture aborts the edit with nothing
  // altered.
  if (options.Cover && !picture.LoadFromFile(*options.Cover))
    return UsageError(*options.Cover + ": не картинка JPEG");
  TIPodTrackEdit edit;
  // Lyrics and tags are flagged apart: --lyrics with --title gives size 2 > 1, so Tags is true;
  // --lyrics alone gives 1 > 1, so Tags is false.
  edit.Lyrics = options.Fields.count("--lyrics") != 0;
  edit.Tags = options.Fields.size() > (edit.Lyrics ? 1u : 0u);
  edit.Cover = options.Cover ? TIPodTrackEdit::TCover::Set
               : options.RemoveCover ? TIPodTrackEdit::TCover::Remove : TIPodTrackEdit::TCover::Keep;
  // Points at the local picture even when the cover is kept; it lives until Edit returns.
  edit.Picture = &picture;
  TBatchResult failures;
  for (const std::string& path : options.Paths) {
    // Only the last path component is taken, so "#0001" survives however the scan treated it.
    const std::string track = ExtractFileName(path);  // the argument scan made "#0001" a path
    const std::optional<int> position = PositionOf(track, device->TrackCount());
    // A bad or video position fails that argument only; the other tracks are still edited.
    if (!position || device->IsVideo(*position)) {
      failures.Fail(track, "на iPod нет такой дорожки");
      continue;
    }
    TSong song = device->Song(*position);
    // Each given option overwrites its member; the other fields keep the values read from the
    // device.
    for (const auto& [name, value] : options.Fields) song.*EditFields().at(name) = value;
    if (const TWriteResult edited = device->EditTrack(*position, song, edit); !edited)
      failures.Fail(track, edited.Reason());
  }
  // The database is saved unless every argument failed: with 3 tracks and 3 failures nothing is
  // saved.
  if (failures.Failures().size() < options.Paths.size())
    if (const TWriteResult saved = device->Save(); !saved) failures.Fail(device->Name(), saved.Reason());
  return ReportFailures(failures);
}

int Eject(const TIPodOptions& options) {
  int status = kExitOk;
  const std::optional<std::string> mount = ChooseMount(options, status);
  if (!mount) return status;
  // Ejecting needs the mount table to find the device behind the mount point.
  const TWriteResult ejected = EjectDevice(*mount, ReadMountTable());
  if (ejected) return kExitOk;
  std::fprintf(stderr, "%s\n", ejected.Reason().c_str());
  return kExitFailed;
}

}  // namespace

int IPodCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  if (args.empty()) return UsageError("ipod: укажите list, add, edit или eject");
  const std::string& action = args.front();
  if (action != "list" && action != "add" && action != "edit" && action != "eject")
    return UsageError("ipod: неизвестное действие " + action);
  TIPodOptions options;
  // Options are scanned from the arguments after the action word.
  if (std::string error = ParseOptions(action, {args.begin() + 1, args.end()}, options); !error.empty())
    return UsageError(error);
  int status = action == "list" ? List(options) : action == "add" ? Add(options) : action == "edit" ? Edit(options)
                                                                                                    : Eject(options);
  // An action that succeeded still fails when a problem was reported through ui.
  if (status == kExitOk && ui.ReportedProblem()) status = kExitFailed;
  return status;
}

}  // namespace bd::cli
