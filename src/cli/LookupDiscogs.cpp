// bdtag lookup discogs: releases by text and the tracks of one, as the album window
// shows them when it searches Discogs.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LookupCommands.h"
#include "online/Discogs.h"
#include "online/OnlineError.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace bd::cli {
namespace {

// Album is the search text. Release picks one entry of the printed list, counted from 1, to show
// its tracks.
struct TDiscogsOptions {
  std::optional<std::string> Album;
  std::optional<int> Release;  // 1-based, of the found releases
  bool Json = false;
};

// Any other name is Unknown and rejected by ScanArguments.
TOptionKind DiscogsOptionKind(std::string_view name) {
  if (name == "--json") return TOptionKind::Flag;
  return name == "--album" || name == "--release" ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ParseOptions(const std::vector<std::string>& args, TDiscogsOptions& options) {
  const TOptionRules rules{DiscogsOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--json") options.Json = true;
                             if (name == "--album") options.Album = value;
                             if (name == "--release") {
                               // The value must be an integer from 1 to 1000000, otherwise parsing
                               // fails with the message below.
                               options.Release = IntegerIn(value, 1, 1000000);
                               if (!options.Release) return "--release ждёт номер альбома в списке, от 1";
                             }
                             return "";
                           }};
  std::vector<std::string> paths;
  if (std::string error = ScanArguments(args, rules, paths); !error.empty()) return error;
  if (!paths.empty()) return "лишний параметр " + paths.front();
  // --album is required even with --release, because the numbers refer to this search's results.
  if (!options.Album) return "укажите --album НАЗВАНИЕ";
  return "";
}

// The fields are copied under fixed keys in search-result order. label comes from ReleaseLabel.
nlohmann::json ResultJson(const TDiscogsReleaseList& result) {
  return {{"id", result.id},       {"title", result.title},     {"year", result.year},   {"country", result.country},
          {"format", result.format}, {"label", result.ReleaseLabel}, {"catno", result.catno}, {"genre", result.genre},
          {"style", result.style}, {"barcode", result.barcode}, {"uri", result.uri},     {"resource_url", result.resource_url},
          {"thumb", result.thumb}};
}

void PrintResults(const TDiscogs& discogs, bool json) {
  // The numbers printed here are the ones --release expects.
  for (int i = 0; i < discogs.ReleasesCount(); ++i) {
    if (json)
      PrintJsonLine(ResultJson(discogs.GetReleases(i)));
    else
      std::printf("%d. %s\n", i + 1, DiscogsResultCaption(discogs.GetReleases(i)).c_str());
  }
}

// The album window's rows: a track without an artist of its own shows the release's.
int PrintTracks(TDiscogs& discogs, const TDiscogsReleaseList& result, bool json) {
  // The release's own page is fetched by resource_url before its title, artist and tracks are read
  // from discogs.
  discogs.ReleaseLookup(result.resource_url);
  // Only the first genre is shown. A release with no genres gets an empty string.
  const std::string genre = result.genre.empty() ? std::string() : result.genre.front();
  if (!json)
    std::printf("Альбом: %s\nГод: %s\nЖанр: %s\nАдрес: %s\nНомер\tНазвание\tИсполнитель\n",
                discogs.ReleaseTitle().c_str(), result.year.c_str(), genre.c_str(), DiscogsPageURL(result).c_str());
  for (int i = 0; i < discogs.ReleaseTrackCount(); ++i) {
    const TDiscogsTrack& track = discogs.GetReleaseTrack(i);
    // A track with an empty artist name takes the release's artist, as in the album window.
    const std::string& artist = track.artist.name.empty() ? discogs.ReleaseArtist().name : track.artist.name;
    if (json)
      PrintJsonLine({{"position", track.position}, {"title", track.title}, {"artist", artist},
                     {"duration", track.duration}, {"album", discogs.ReleaseTitle()}, {"year", result.year},
                     {"genre", genre}});
    else
      std::printf("%s\t%s\t%s\n", track.position.c_str(), track.title.c_str(), artist.c_str());
  }
  return kExitOk;
}

}  // namespace

int LookupDiscogs(const std::vector<std::string>& args, TConsoleInterface&) {
  TDiscogsOptions options;
  if (std::string error = ParseOptions(args, options); !error.empty()) return UsageError(error);
  try {
    TDiscogs discogs;
    // Zero results is a failure with "not found" on standard error, whether or not --release was
    // given.
    discogs.ReleasesSearch(*options.Album);
    if (discogs.ReleasesCount() == 0) {
      std::fputs("Не найдено\n", stderr);
      return kExitFailed;
    }
    if (!options.Release) {
      PrintResults(discogs, options.Json);
      return kExitOk;
    }
    // --release 4 with 3 results stops here. Otherwise --release 1 reads index 0.
    if (*options.Release > discogs.ReleasesCount()) {
      std::fprintf(stderr, "bdtag: найдено альбомов: %d, альбома %d нет\n", discogs.ReleasesCount(), *options.Release);
      return kExitFailed;
    }
    const TDiscogsReleaseList result = discogs.GetReleases(*options.Release - 1);
    return PrintTracks(discogs, result, options.Json);
  } catch (const EOnlineError& error) {
    return LookupFailed(error);
  }
}

}  // namespace bd::cli
