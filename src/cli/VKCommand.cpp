// bdtag vk: the user's VK audio collection for scripts. The token is the window's,
// read from (and written by "login" to) the same settings file.

#include "app/VKPage.h"
#include "app/VKSearchWindow.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "online/VK.h"
#include "online/VKAuthorize.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <iostream>
#include <optional>

namespace bd::cli {
namespace {

// Printed when a call fails because the stored token is no longer accepted.
constexpr const char* kSignInAgain = "Маркер доступа просрочен или отозван. Войдите заново: bdtag vk login";

// Album is empty for every track, 0 for tracks with no album (set only by --no-album), and
// otherwise a positive album id.
struct TVKOptions {
  bool Json = false;
  bool PerformerOnly = false;
  std::optional<int> Album;  // 0: tracks without an album
  int Count = 100;
  std::string Folder = ".";
  std::vector<std::string> Words;
};

// Options and plain words (a query, ids, an address) in any order.
std::string ParseVKOptions(const std::vector<std::string>& args, TVKOptions& options) {
  // Options may appear anywhere among the words; the first error found ends parsing.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> std::optional<std::string> {
      // Consumes the next argument by advancing i, so the loop does not see the value again; it
      // yields nothing when the option is last.
      return i + 1 < args.size() ? std::optional<std::string>(args[++i]) : std::nullopt;
    };
    if (arg == "--json") {
      options.Json = true;
    } else if (arg == "--artist-only") {
      options.PerformerOnly = true;
    } else if (arg == "--no-album") {
      options.Album = 0;
    } else if (arg == "--album" || arg == "--count") {
      const std::optional<std::string> text = value();
      const std::optional<int> number = text ? IntegerIn(*text, 1, 1000000000) : std::nullopt;
      if (!number) return arg + ": нужно целое число больше нуля";
      if (arg == "--album") options.Album = *number;
      if (arg == "--count" && *number > 300) return "--count: не больше 300";
      if (arg == "--count") options.Count = *number;
    } else if (arg == "--dir") {
      const std::optional<std::string> folder = value();
      if (!folder) return "--dir: не указана папка";
      options.Folder = *folder;
    } else if (arg == "--") {
      // Everything after "--" is a word, even when it starts with "-".
      options.Words.insert(options.Words.end(), args.begin() + static_cast<long>(i) + 1, args.end());
      break;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return "неизвестный параметр " + arg;
    } else {
      options.Words.push_back(arg);
    }
  }
  return "";
}

nlohmann::json TrackJson(const TVKTrack& track, const std::string& album) {
  return {{"id", track.aid()},           {"owner_id", track.OwnerID()}, {"artist", track.Artist()},
          {"title", track.Title()},      {"duration", track.Duration()}, {"album_id", track.AlbumID()},
          {"album", album},              {"lyrics_id", track.LyricsID()}};
}

// Text mode prints a tab-separated line: id, "artist - title", the duration text, and the album
// title (empty for search results).
void PrintTrack(const TVKTrack& track, const std::string& album, bool json) {
  if (json) {
    std::printf("%s\n", TrackJson(track, album).dump().c_str());
    return;
  }
  std::printf("%d\t%s - %s\t%s\t%s\n", track.aid(), track.Artist().c_str(), track.Title().c_str(),
              VKDurationText(track.Duration()).c_str(), album.c_str());
}

// False, with the reason told, when nobody has signed in.
bool SignedIn(TVKAudio& vk) {
  // The token is read from the shared settings file. An empty token means no login has been made.
  const std::string token = VKStoredAccessToken();
  if (token.empty()) {
    std::fprintf(stderr, "bdtag: вход во ВКонтакте не выполнен: bdtag vk login\n");
    return false;
  }
  vk.SetAccessToken(token);
  return true;
}

int Login(const TVKOptions& options) {
  std::unique_ptr<TVKAuthorize> authorize;
  try {
    // Building the authorizer can throw EOnlineError, which ends the login with a message and
    // kExitFailed.
    authorize = std::make_unique<TVKAuthorize>(VKClientID(), TVKAuthorizeScope{vkaAudio}, TVKAuthorizeDisplay::vkadPage);
  } catch (const EOnlineError& error) {
    std::fprintf(stderr, "bdtag: %s\n", error.what());
    return kExitFailed;
  }
  // The redirect address comes from the first word when one is given. Otherwise the login URL goes
  // to stdout, the prompt to stderr, and a line is read from stdin after stdout has been flushed.
  std::string address = options.Words.empty() ? std::string() : options.Words.front();
  if (address.empty()) {
    std::printf("Откройте в браузере адрес входа:\n%s\n", authorize->URL().c_str());
    std::fprintf(stderr, "Войдите и вставьте сюда адрес страницы, на которой закончился вход:\n");
    std::fflush(stdout);
    std::getline(std::cin, address);
  }
  if (!authorize->NavigateComplete(address)) {
    // When the authorizer gives no error text, the reason names the redirect URI that a valid
    // address must use.
    const std::string reason = authorize->LastError().empty()
                                   ? "это не адрес " + authorize->RedirectURI() + " с маркером доступа"
                                   : authorize->LastError();
    std::fprintf(stderr, "bdtag: вход не выполнен: %s\n", reason.c_str());
    return kExitFailed;
  }
  if (!StoreVKAccessToken(authorize->AccessToken())) {
    std::fprintf(stderr, "bdtag: не удалось записать маркер доступа в файл настроек\n");
    return kExitFailed;
  }
  std::printf("Вход выполнен, пользователь %d\n", authorize->UserID());
  return kExitOk;
}

int List(TVKAudio& vk, const TVKOptions& options) {
  // The album list is fetched first so that each track's album title can be looked up. Each track
  // is loaded before its fields are read or filtered.
  vk.Tracks().Get();
  vk.Albums().GetAll();
  for (int index = 0; index < vk.Tracks().Count(); ++index) {
    TVKTrack& track = vk.Tracks().GetTrack(index);
    track.Load();
    if (options.Album && track.AlbumID() != *options.Album) continue;
    PrintTrack(track, vk.Albums().GetTitleByID(track.AlbumID()), options.Json);
  }
  return kExitOk;
}

int Albums(TVKAudio& vk, const TVKOptions& options) {
  vk.Albums().GetAll();
  for (int index = 0; index < vk.Albums().Count(); ++index) {
    const TVKAlbum& album = vk.Albums().GetAlbum(index);
    if (options.Json)
      std::printf("%s\n", nlohmann::json({{"album_id", album.AlbumID()}, {"title", album.Title()}}).dump().c_str());
    else
      std::printf("%d\t%s\n", album.AlbumID(), album.Title().c_str());
  }
  return kExitOk;
}

int Search(TVKAudio& vk, const TVKOptions& options) {
  std::string query;
  // The words are joined with single spaces. A search with no words is a usage error.
  for (const std::string& word : options.Words) query += (query.empty() ? "" : " ") + word;
  if (query.empty()) return UsageError("vk search: не указан текст поиска");
  vk.Tracks().Search(query, true, false, options.PerformerOnly, TVKAudioSearchSort::vkasPopularity, 0, options.Count);
  for (int index = 0; index < vk.Tracks().Count(); ++index) {
    TVKTrack& track = vk.Tracks().GetTrack(index);
    track.Load();
    PrintTrack(track, "", options.Json);
  }
  return kExitOk;
}

// The tracks of the collection with the given ids, each as "<artist> - <title>.mp3".
int Download(TVKAudio& vk, const TVKOptions& options) {
  // Each word is matched against the collection's track ids by a linear scan. A word that is not
  // an id in 1..2147483647 skips the scan and is reported like an id that is missing.
  if (options.Words.empty()) return UsageError("vk download: не указан ни один номер аудиозаписи");
  vk.Tracks().Get();
  int failures = 0;
  for (const std::string& word : options.Words) {
    const std::optional<int> id = IntegerIn(word, 1, 2147483647);
    int index = -1;
    for (int i = 0; id && i < vk.Tracks().Count() && index < 0; ++i) {
      TVKTrack& track = vk.Tracks().GetTrack(i);
      track.Load();
      if (track.aid() == *id) index = i;
    }
    if (index < 0) {
      std::fprintf(stderr, "bdtag: %s: такой аудиозаписи нет в коллекции\n", word.c_str());
      ++failures;
      continue;
    }
    TVKTrack& track = vk.Tracks().GetTrack(index);
    track.Load();
    const std::string path = options.Folder + "/" + VKDownloadFileName(track.Artist(), track.Title());
    TProgress& progress = Progress();
    // The progress is set up afresh for each track, with percent positions 0..100, and is closed
    // on every exit from the try block.
    progress.Init();
    progress.SetMaximum(100);
    progress.SetHandle(path);
    // Called as the download advances. Setting abort from progress.Stop() lets a cancel end the
    // download.
    vk.Tracks().OnDownload = [&progress](TVKTracks&, uint8_t percent, bool& abort) {
      progress.SetPosition(percent);
      abort = progress.Stop();
    };
    try {
      vk.Tracks().Download(index, path);
      progress.Close();
      std::printf("%s\n", path.c_str());
    } catch (const EOnlineCancelled&) {
      progress.Close();
      throw;
    } catch (const EOnlineError& error) {
      progress.Close();
      std::fprintf(stderr, "bdtag: %s: %s\n", path.c_str(), error.what());
      ++failures;
    }
  }
  return failures == 0 ? kExitOk : kExitFailed;
}

}  // namespace

// The first argument selects the action and the rest are options. login is handled before the
// sign-in check, and an unknown action is rejected before any client is built. Each caught error
// prints one line on stderr and ends with kExitFailed; the handlers are tried in the order
// written.
int VKCommand(const std::vector<std::string>& args, TConsoleInterface&) {
  if (args.empty()) return UsageError("vk: не указано действие (login, list, albums, search, download)");
  const std::string& action = args.front();
  TVKOptions options;
  if (const std::string error = ParseVKOptions({args.begin() + 1, args.end()}, options); !error.empty())
    return UsageError("vk " + action + ": " + error);
  if (action == "login") return Login(options);
  if (action != "list" && action != "albums" && action != "search" && action != "download")
    return UsageError("vk: неизвестное действие " + action);
  TVKAudio vk;
  if (!SignedIn(vk)) return kExitFailed;
  try {
    if (action == "list") return List(vk, options);
    if (action == "albums") return Albums(vk, options);
    if (action == "search") return Search(vk, options);
    return Download(vk, options);
  } catch (const EVKTokenExpired&) {
    std::fprintf(stderr, "bdtag: %s\n", kSignInAgain);
  } catch (const EOnlineCancelled& error) {
    std::fprintf(stderr, "bdtag: %s\n", error.what());
  } catch (const EVKException& error) {
    std::fprintf(stderr, "bdtag: VK: %s | %d\n", error.what(), error.ErrorCode());
  } catch (const EOnlineError& error) {
    std::fprintf(stderr, "bdtag: %s\n", error.what());
  }
  return kExitFailed;
}

}  // namespace bd::cli
