// bdtag lookup freedb: the disc IDs of songs laid end to end or of a CUE sheet, the
// discs a CDDB server knows by that ID and the record of one of them, as the album
// window shows it.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/LookupCommands.h"
#include "cli/SongRows.h"
#include "base/Text.h"
#include "base/UrlUtils.h"
#include "model/FileControl.h"
#include "online/DiscID.h"
#include "online/FreeDB.h"
#include "online/OnlineError.h"
#include "online/OnlineSettings.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace bd::cli {
namespace {

// The album window passes this name and version in the CDDB hello.
constexpr const char* kHelloName = "Brevant Durova";
// Passed with the name above to every TFreeDB this command creates.
constexpr const char* kHelloVersion = "2.0";

// Paths holds the positional arguments: either one CUE sheet or audio files and folders.
struct TFreeDBOptions {
  bool DiscIdOnly = false;
  bool Json = false;
  std::optional<int> Match;  // 1-based
  std::optional<std::string> Server;
  std::vector<std::string> Paths;
};

// --discid and --json take no value. --match and --server take one.
TOptionKind FreeDBOptionKind(std::string_view name) {
  if (name == "--discid" || name == "--json") return TOptionKind::Flag;
  return name == "--match" || name == "--server" ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ParseOptions(const std::vector<std::string>& args, TFreeDBOptions& options) {
  const TOptionRules rules{FreeDBOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--discid") options.DiscIdOnly = true;
                             if (name == "--json") options.Json = true;
                             if (name == "--server") options.Server = value;
                             if (name == "--match") {
                               options.Match = IntegerIn(value, 1, 1000000);
                               if (!options.Match) return "--match ждёт номер совпадения, от 1";
                             }
                             return "";
                           }};
  // Positional arguments go straight into options.Paths rather than being rejected.
  if (std::string error = ScanArguments(args, rules, options.Paths); !error.empty()) return error;
  if (options.Paths.empty()) return "не указаны файлы или лист CUE";
  // --discid only prints IDs and never queries a server. Combining it with --match or --server is
  // a usage error.
  if (options.DiscIdOnly && (options.Match || options.Server)) return "--discid не ищет: --match и --server не нужны";
  return "";
}

// The disc the songs or the sheet make, with a caption per track for the rows.
struct TDisc {
  // This is the table of contents that the disc IDs and the CDDB query are computed from.
  TCDToc Toc;
  // There is one caption per track, used as the first column of the record rows. It holds sheet
  // titles for a CUE sheet and file names for songs.
  std::vector<std::string> Captions;
};

// The extension is compared without case, so both "a.CUE" and "a.cue" count as sheets.
bool IsCueSheet(const std::string& path) { return text::EqualsNoCase(std::filesystem::path(path).extension().string(), ".cue"); }

std::optional<TDisc> DiscOfCueSheet(const std::string& path) {
  TCueSheet sheet;
  if (!sheet.LoadFromFile(path)) {
    std::fprintf(stderr, "bdtag: не удалось прочитать %s\n", path.c_str());
    return std::nullopt;
  }
  const std::string folder = ParentFolder(path);
  bool lengthMissing = false;
  // This gives a referenced audio file's length in frames for TocFromCueSheet. It sets
  // lengthMissing after printing its own message, so the generic message below is skipped.
  const auto fileFrames = [&folder, &lengthMissing](const std::string& name) -> std::optional<int64_t> {
    TSong song;
    // Relative file names in the sheet are resolved against the sheet's folder.
    const std::string audio = std::filesystem::path(name).is_absolute() ? name : JoinPath(folder, name);
    if (!ReadSong(audio, song) || song.Performance.Duration <= 0) {
      std::fprintf(stderr, "bdtag: не удалось узнать длительность %s\n", audio.c_str());
      lengthMissing = true;
      return std::nullopt;
    }
    // The duration in seconds is scaled by kFramesPerSecond and rounded to the nearest whole
    // frame.
    return std::llround(song.Performance.Duration * kFramesPerSecond);
  };
  std::optional<TCDToc> toc = TocFromCueSheet(sheet, fileFrames);
  // If an audio file's length was missing, its error is already printed. The general sheet message
  // appears only when the sheet itself could not form a TOC.
  if (!toc && !lengthMissing) {
    std::fprintf(stderr, "bdtag: по листу %s не составить оглавление диска (до %d дорожек с INDEX 01 по порядку)\n",
                 path.c_str(), kMaxDiscTracks);
  }
  if (!toc) return std::nullopt;
  TDisc disc{*toc, {}};
  // Captions follow the sheet's track order.
  for (const TCueTrack& track : sheet.Tracks) disc.Captions.push_back(track.Title);
  return disc;
}

std::optional<TDisc> DiscOfSongs(const std::vector<std::string>& paths, TConsoleInterface& ui) {
  TSongRows rows;
  for (const std::string& path : paths) rows.AddFileOrFolder(path);
  // If any file or folder fails to read, its failures are reported through ui and no disc is
  // built.
  if (!rows.AllRead()) {
    rows.ReportFailures(ui);
    return std::nullopt;
  }
  std::vector<double> durations;
  TDisc disc;
  // Songs are taken in rows order, and each one's duration becomes the next track length.
  for (const TSong& song : rows.Songs()) {
    durations.push_back(song.Performance.Duration);
    disc.Captions.push_back(ExtractFileName(song.FileName));
  }
  // An empty TOC result covers both too many songs and songs of zero length, as the message says.
  std::optional<TCDToc> toc = TocFromDurations(durations);
  if (!toc) {
    std::fprintf(stderr, "bdtag: диск составляют от 1 до %d песен ненулевой длительности\n", kMaxDiscTracks);
    return std::nullopt;
  }
  disc.Toc = *toc;
  return disc;
}

std::optional<TDisc> DiscOf(const TFreeDBOptions& options, TConsoleInterface& ui) {
  // Only a single .cue path is read as a sheet. Several paths are read as songs even if one ends
  // in .cue.
  if (options.Paths.size() == 1 && IsCueSheet(options.Paths.front())) return DiscOfCueSheet(options.Paths.front());
  return DiscOfSongs(options.Paths, ui);
}

int PrintDiscIds(const TCDToc& toc, bool json) {
  char freeDbId[16];
  // %08x prints the 32-bit ID as eight zero-padded hex digits. For example, 0xabc becomes
  // "00000abc", which fits the 16-byte buffer.
  std::snprintf(freeDbId, sizeof freeDbId, "%08x", CDDBDiscID(toc));
  if (json)
    PrintJsonLine({{"freedb", freeDbId},
                   {"query", CDDBQueryString(toc)},
                   {"musicbrainz", MusicBrainzDiscID(toc)},
                   {"tracks", toc.TrackCount}});
  else
    std::printf("FreeDB: %s\nЗапрос: %s\nMusicBrainz: %s\n", freeDbId, CDDBQueryString(toc).c_str(),
                MusicBrainzDiscID(toc).c_str());
  return kExitOk;
}

void PrintMatches(const TFreeDB& freeDB, bool json) {
  if (!json) std::printf("Сервер: %s\n", URLHost(freeDB.Server()).c_str());
  // The numbers here are 1-based, matching what --match expects.
  for (size_t i = 0; i < freeDB.Albums.size(); ++i) {
    if (json)
      PrintJsonLine({{"server", freeDB.Server()}, {"match", freeDB.Albums[i]}});
    else
      std::printf("%zu. %s\n", i + 1, freeDB.Albums[i].c_str());
  }
}

// The album window's rows after reading a match: per track of the disc, its number,
// title and artist from the record, and the album fields.
void PrintRecord(const TFreeDB& freeDB, const TDisc& disc, bool json) {
  if (!json) std::printf("Альбом: %s\nГод: %s\nЖанр: %s\n", freeDB.Album.c_str(), freeDB.Year.c_str(), freeDB.Genre.c_str());
  // Rows follow the disc's tracks, not the record. A track with no title or artist in the record
  // gets empty strings.
  for (size_t i = 0; i < disc.Captions.size(); ++i) {
    const std::string title = i < freeDB.Title.size() ? freeDB.Title[i] : "";
    const std::string artist = i < freeDB.Artist.size() ? freeDB.Artist[i] : "";
    if (json)
      PrintJsonLine({{"file", disc.Captions[i]}, {"track", std::to_string(i + 1)}, {"title", title}, {"artist", artist},
                     {"album", freeDB.Album}, {"year", freeDB.Year}, {"genre", freeDB.Genre}});
    else
      std::printf("%s\t%zu\t%s\t%s\n", disc.Captions[i].c_str(), i + 1, title.c_str(), artist.c_str());
  }
}

int Search(const TFreeDBOptions& options, const TDisc& disc) {
  // The hello carries the CDDB e-mail from the online settings together with the fixed name and
  // version.
  TFreeDB freeDB(RequiredOnlineValue(kCddbEmailKey), kHelloName, kHelloVersion);
  // --server replaces the configured server list with that one server.
  const std::vector<std::string> servers = options.Server ? std::vector<std::string>{*options.Server} : FreeDBServers();
  // A negative result from the server search is treated as nothing found.
  if (LookUpAlbumsOnServers(freeDB, CDDBQueryString(disc.Toc), servers) < 0) {
    std::fputs("Не найдено\n", stderr);
    return kExitFailed;
  }
  if (!options.Match) {
    PrintMatches(freeDB, options.Json);
    return kExitOk;
  }
  // --match 1 reads the first listed match, index 0.
  freeDB.LookUpAlbum(*options.Match - 1);
  PrintRecord(freeDB, disc, options.Json);
  return kExitOk;
}

}  // namespace

int LookupFreeDB(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TFreeDBOptions options;
  if (std::string error = ParseOptions(args, options); !error.empty()) return UsageError(error);
  // The disc is built before the try block, so reading errors are reported by DiscOf and not as
  // online errors.
  const std::optional<TDisc> disc = DiscOf(options, ui);
  if (!disc) return kExitFailed;
  // Disc IDs are computed from the TOC alone, with no network access.
  if (options.DiscIdOnly) return PrintDiscIds(disc->Toc, options.Json);
  try {
    return Search(options, *disc);
  } catch (const EOnlineError& error) {
    return LookupFailed(error);
  }
}

}  // namespace bd::cli
