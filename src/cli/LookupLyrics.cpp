// bdtag lookup lyrics: a song's lyrics from the sites of lyrics.js, tried in order
// until one has them, as the tag editor's lyrics button does.

#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LookupCommands.h"
#include "online/LyricsSearch.h"
#include "online/OnlineError.h"
#include "operations/TagNameGen.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <optional>

namespace bd::cli {
namespace {

// Service picks one site by its 1-based list number. ServiceFile overrides the default site list
// file.
struct TLyricsOptions {
  std::optional<std::string> Artist, Title, ServiceFile;
  std::optional<int> Service;  // 1-based; all in turn when not given
  bool List = false;
  bool Json = false;
};

TOptionKind LyricsOptionKind(std::string_view name) {
  if (name == "--json" || name == "--list") return TOptionKind::Flag;
  const bool valued = name == "--artist" || name == "--title" || name == "--service" || name == "--services";
  return valued ? TOptionKind::WithValue : TOptionKind::Unknown;
}

// --list needs neither --artist nor --title. Every other use needs both, and both must be
// non-blank.
std::string ParseOptions(const std::vector<std::string>& args, TLyricsOptions& options) {
  const TOptionRules rules{LyricsOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--json") options.Json = true;
                             if (name == "--list") options.List = true;
                             if (name == "--artist") options.Artist = value;
                             if (name == "--title") options.Title = value;
                             if (name == "--services") options.ServiceFile = value;
                             if (name == "--service") {
                               // Site numbers are accepted from 1 to 1000 and are checked against
                               // the loaded list later, in Search.
                               options.Service = IntegerIn(value, 1, 1000);
                               if (!options.Service) return "--service ждёт номер сайта в списке, от 1";
                             }
                             return "";
                           }};
  std::vector<std::string> paths;
  if (std::string error = ScanArguments(args, rules, paths); !error.empty()) return error;
  if (!paths.empty()) return "лишний параметр " + paths.front();
  if (options.List) return "";
  if (!options.Artist || !options.Title) return "укажите --artist и --title";
  // Values made only of spaces count as empty, so "--artist ' '" is rejected.
  if (text::Trim(*options.Artist).empty() || text::Trim(*options.Title).empty())
    return "пустое поле название/артист";
  return "";
}

// Without --services, the site file comes from the default settings folder found from the
// program's own path.
std::string ServiceFile(const TLyricsOptions& options) {
  if (options.ServiceFile) return *options.ServiceFile;
  std::error_code error;
  // With the error_code overload, a failed read returns an empty path instead of throwing.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  return LyricsServiceFile(DefaultConfigLocations(executable.string()).DefaultSettingsFolder);
}

std::string WithLineFeeds(std::string lyrics) {
  // The text mode prints with "\n" line ends only. JSON keeps the lyrics as returned.
  text::ReplaceAll(lyrics, "\r\n", "\n");
  return lyrics;
}

void PrintServices(const TLyricsSearch& search, bool json) {
  for (int i = 0; i < search.ServiceCount(); ++i) {
    const TLyricsService& service = search.Service(i);
    if (json)
      PrintJsonLine({{"name", service.Name}, {"url", service.URL}, {"lyricsblock", service.LyricsBlock}});
    else
      std::printf("%d. %s\t%s\t%s\n", i + 1, service.Name.c_str(), service.URL.c_str(), service.LyricsBlock.c_str());
  }
}

// One site's attempt; true when it had the lyrics.
bool TryService(TLyricsSearch& search, int index, const TLyricsOptions& options) {
  // The lookup fills Lyrics or LyricsErrorMsg, and LyricsURL. The lines below read these results
  // of the same call.
  const bool found = search.LyricsLookup(index, *options.Artist, *options.Title);
  const std::string& name = search.Service(index).Name;
  if (options.Json) {
    nlohmann::json line = {{"service", name}, {"url", search.LyricsURL()}};
    // A JSON line carries either "lyrics" or "error", never both.
    line[found ? "lyrics" : "error"] = found ? search.Lyrics() : search.LyricsErrorMsg();
    PrintJsonLine(line);
  } else if (found) {
    std::printf("%s\n", WithLineFeeds(search.Lyrics()).c_str());
  } else {
    // In text mode a failed site goes to standard error, so standard output holds only the lyrics.
    std::fprintf(stderr, "%s: %s (%s)\n", name.c_str(), search.LyricsErrorMsg().c_str(), search.LyricsURL().c_str());
  }
  return found;
}

int Search(TLyricsSearch& search, const TLyricsOptions& options) {
  // With --service, only that site is tried. Otherwise sites are tried in list order, stopping at
  // the first that has the lyrics.
  if (options.Service) {
    if (*options.Service > search.ServiceCount()) {
      std::fprintf(stderr, "bdtag: сайтов в списке: %d, сайта %d нет\n", search.ServiceCount(), *options.Service);
      return kExitFailed;
    }
    if (TryService(search, *options.Service - 1, options)) return kExitOk;
  } else {
    for (int i = 0; i < search.ServiceCount(); ++i)
      if (TryService(search, i, options)) return kExitOk;
  }
  // This is reached only when every tried site failed.
  std::fprintf(stderr, "Не найдено для:\n%s - %s\n", options.Artist->c_str(), options.Title->c_str());
  return kExitFailed;
}

// This adapts MaskToText to the callback TLyricsSearch takes for filling its address masks from a
// song.
std::string ExpandAddressMask(std::string_view mask, const TSong& song) { return MaskToText(mask, song); }

}  // namespace

int LookupLyrics(const std::vector<std::string>& args, TConsoleInterface&) {
  TLyricsOptions options;
  if (std::string error = ParseOptions(args, options); !error.empty()) return UsageError(error);
  try {
    TLyricsSearch search(ExpandAddressMask);
    const std::string file = ServiceFile(options);
    // An unreadable site file and a file with no sites both stop here, before any search.
    if (!search.LoadFromFile(file) || search.ServiceCount() == 0) {
      std::fprintf(stderr, "bdtag: нет сайтов поиска слов песен (%s)\n", file.c_str());
      return kExitFailed;
    }
    // --list prints the loaded sites and searches nothing.
    if (options.List) {
      PrintServices(search, options.Json);
      return kExitOk;
    }
    return Search(search, options);
  } catch (const EOnlineError& error) {
    return LookupFailed(error);
  }
}

}  // namespace bd::cli
