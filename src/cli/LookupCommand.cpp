// bdtag lookup: the online look-ups, one subcommand per service.

#include "cli/Commands.h"
#include "cli/LookupCommands.h"
#include "online/OnlineError.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

namespace bd::cli {
namespace {

using TLookupFunction = int (*)(const std::vector<std::string>&, TConsoleInterface&);

// Services are matched against the first argument in this order, by exact name. Adding a service
// means adding its handler here and raising the array's size.
constexpr std::array<std::pair<std::string_view, TLookupFunction>, 6> kServices{{
    {"musicbrainz", LookupMusicBrainz},
    {"freedb", LookupFreeDB},
    {"discogs", LookupDiscogs},
    {"cover", LookupCover},
    {"acoustid", LookupAcoustID},
    {"lyrics", LookupLyrics},
}};

}  // namespace

// The service name is dropped before the handler runs. For example, "lookup cover --release X"
// arrives as {"cover", "--release", "X"}, and LookupCover gets {"--release", "X"}.
int LookupCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  if (args.empty()) return UsageError("не указан сервис поиска (lookup musicbrainz|freedb|...)");
  for (const auto& [name, function] : kServices)
    if (args.front() == name) return function(std::vector<std::string>(args.begin() + 1, args.end()), ui);
  return UsageError("неизвестный сервис поиска " + args.front());
}

int LookupFailed(const EOnlineError& error) {
  // A cancelled look-up prints nothing but still returns the failure status.
  if (dynamic_cast<const EOnlineCancelled*>(&error) == nullptr) std::fprintf(stderr, "bdtag: %s\n", error.what());
  return kExitFailed;
}

void PrintJsonLine(const nlohmann::json& object) {
  // dump(-1) keeps the object on one line. The replace handler writes U+FFFD for invalid UTF-8
  // instead of throwing.
  std::puts(object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

}  // namespace bd::cli
