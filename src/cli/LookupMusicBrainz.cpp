// bdtag lookup musicbrainz: releases by title and their tracks, the releases of a song,
// one recording by its identifier, as the album, VK and track windows show them.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LookupCommands.h"
#include "online/MusicBrainz.h"
#include "online/OnlineError.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

namespace bd::cli {
namespace {

// The album window lists releases until the first one scored below this.
constexpr uint8_t kLowestListedScore = 50;

// Album, Artist with Song, and Recording are the three searches. Release picks one of the listed
// album results, counted from 1.
struct TMusicBrainzOptions {
  std::optional<std::string> Album, Artist, Song, Recording;
  std::optional<int> Release;  // 1-based, of the listed releases
  bool Json = false;
};

TOptionKind MusicBrainzOptionKind(std::string_view name) {
  if (name == "--json") return TOptionKind::Flag;
  const bool valued = name == "--album" || name == "--artist" || name == "--song" || name == "--recording" ||
                      name == "--release";
  return valued ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ParseOptions(const std::vector<std::string>& args, TMusicBrainzOptions& options) {
  const TOptionRules rules{MusicBrainzOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--json") options.Json = true;
                             if (name == "--album") options.Album = value;
                             if (name == "--artist") options.Artist = value;
                             if (name == "--song") options.Song = value;
                             if (name == "--recording") options.Recording = value;
                             if (name == "--release") {
                               options.Release = IntegerIn(value, 1, 1000000);
                               if (!options.Release) return "--release ждёт номер альбома в списке, от 1";
                             }
                             return "";
                           }};
  std::vector<std::string> paths;
  if (std::string error = ScanArguments(args, rules, paths); !error.empty()) return error;
  if (!paths.empty()) return "лишний параметр " + paths.front();
  // Each search adds 1, counting Artist or Song as one. For example, --album X --recording Y gives
  // 2 and is rejected.
  const int searches = options.Album.has_value() + (options.Artist || options.Song) + options.Recording.has_value();
  if (searches != 1) return "укажите один поиск: --album, --artist с --song или --recording";
  // --artist alone passes the count above, so this catches the missing half.
  if ((options.Artist || options.Song) && !(options.Artist && options.Song)) return "--artist и --song задаются вместе";
  // Release numbers refer to the album search's list, so --release needs --album.
  if (options.Release && !options.Album) return "--release выбирает альбом поиска --album";
  return "";
}

// "artist / title", with " (date)" when the date is known.
std::string ReleaseCaption(const TMBAlbum& album) {
  // For example, "A / B (2001)", or "A / B" when the date is empty.
  std::string caption = album.Artist + " / " + album.Title;
  return album.Date.empty() ? caption : caption + " (" + album.Date + ")";
}

nlohmann::json ReleaseJson(const TMBAlbum& album) {
  return {{"mbid", album.MBID},       {"title", album.Title},     {"artist", album.Artist},
          {"date", album.Date},       {"country", album.Country}, {"barcode", album.Barcode},
          {"asin", album.ASIN},       {"label", album.LabelName}, {"score", album.Score},
          {"type", album.ReleaseType}};
}

nlohmann::json TrackJson(const TMBTrack& track) {
  return {{"number", track.Number}, {"title", track.Title}, {"artist", track.Artist}, {"album", track.Album},
          {"date", track.Date}};
}

// The first `count` releases, numbered from 1.
void PrintReleases(const TMBAlbums& albums, int count, bool json) {
  // count may be less than albums.Count(); only the first count entries are printed.
  for (int i = 0; i < count; ++i) {
    if (json)
      PrintJsonLine(ReleaseJson(albums.GetMBAlbum(i)));
    else
      std::printf("%d. %s\n", i + 1, ReleaseCaption(albums.GetMBAlbum(i)).c_str());
  }
}

// The album window's list: the releases in answer order up to the first poor match.
int ListedReleases(const TMBAlbums& albums) {
  int listed = 0;
  while (listed < albums.Count() && albums.GetMBAlbum(listed).Score >= kLowestListedScore) ++listed;
  return listed;
}

int PrintTracks(TMBAlbum& album, bool json) {
  // The tracks are fetched only now, for the one release chosen with --release.
  album.LookupTracks();
  if (!json)
    std::printf("Альбом: %s\nГод: %s\nАдрес: http://%s\nНомер\tНазвание\tИсполнитель\n", album.Title.c_str(),
                album.Date.c_str(), album.ReleaseURL().c_str());
  for (int i = 0; i < album.TracksCount(); ++i) {
    const TMBTrack& track = album.GetTMBTrack(i);
    if (json)
      PrintJsonLine(TrackJson(track));
    else
      std::printf("%s\t%s\t%s\n", track.Number.c_str(), track.Title.c_str(), track.Artist.c_str());
  }
  return kExitOk;
}

int SearchAlbum(const TMusicBrainzOptions& options) {
  TMusicBrainz musicBrainz;
  musicBrainz.Albums.Lookup(*options.Album);
  // A search whose first result scores below the threshold counts as nothing found.
  const int listed = ListedReleases(musicBrainz.Albums);
  if (listed == 0) {
    std::fputs("Не найдено\n", stderr);
    return kExitFailed;
  }
  if (!options.Release) {
    PrintReleases(musicBrainz.Albums, listed, options.Json);
    return kExitOk;
  }
  // --release is checked against the listed count, not the full answer. With 2 listed, --release 3
  // fails even if more releases came back.
  if (*options.Release > listed) {
    std::fprintf(stderr, "bdtag: найдено альбомов: %d, альбома %d нет\n", listed, *options.Release);
    return kExitFailed;
  }
  return PrintTracks(musicBrainz.Albums.GetMBAlbum(*options.Release - 1), options.Json);
}

int SearchSong(const TMusicBrainzOptions& options) {
  TMBAlbums albums;
  // Every release returned is printed, without the score cut-off used for album searches.
  albums.WhereIsThisSong(*options.Artist, *options.Song);
  if (albums.Count() == 0) {
    std::fputs("Не найдено\n", stderr);
    return kExitFailed;
  }
  PrintReleases(albums, albums.Count(), options.Json);
  return kExitOk;
}

int LookupRecording(const TMusicBrainzOptions& options) {
  TMBTrack track;
  // A failed lookup prints a short message on standard error and returns failure.
  if (!track.LookupSongByID(*options.Recording)) {
    std::fputs("MB error\n", stderr);
    return kExitFailed;
  }
  if (options.Json)
    PrintJsonLine(TrackJson(track));
  else
    std::printf("Название: %s\nИсполнитель: %s\nАльбом: %s\nГод: %s\nНомер: %s\n", track.Title.c_str(),
                track.Artist.c_str(), track.Album.c_str(), track.Date.c_str(), track.Number.c_str());
  return kExitOk;
}

}  // namespace

int LookupMusicBrainz(const std::vector<std::string>& args, TConsoleInterface&) {
  TMusicBrainzOptions options;
  if (std::string error = ParseOptions(args, options); !error.empty()) return UsageError(error);
  try {
    // ParseOptions lets exactly one search through, so checking Album, then Recording, leaves the
    // artist-and-song search as the last case.
    if (options.Album) return SearchAlbum(options);
    if (options.Recording) return LookupRecording(options);
    return SearchSong(options);
  } catch (const EOnlineError& error) {
    return LookupFailed(error);
  }
}

}  // namespace bd::cli
