#pragma once
// bdtag lookup SERVICE ...: one function per online service, each in its own file
// (LookupMusicBrainz.cpp, ...). Each gets the arguments after the service's name and
// returns the exit status. Results are printed as the look-up windows show them, or
// with --json as one JSON object per result on a line.

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace bd {
class EOnlineError;
}

namespace bd::cli {

class TConsoleInterface;

int LookupMusicBrainz(const std::vector<std::string>& args, TConsoleInterface& ui);
int LookupFreeDB(const std::vector<std::string>& args, TConsoleInterface& ui);
int LookupDiscogs(const std::vector<std::string>& args, TConsoleInterface& ui);
int LookupCover(const std::vector<std::string>& args, TConsoleInterface& ui);
int LookupAcoustID(const std::vector<std::string>& args, TConsoleInterface& ui);
int LookupLyrics(const std::vector<std::string>& args, TConsoleInterface& ui);

// A failed look-up: its message on standard error (nothing for a cancel); the status.
int LookupFailed(const EOnlineError& error);
// One result as a line of JSON on standard output.
void PrintJsonLine(const nlohmann::json& object);

}  // namespace bd::cli
