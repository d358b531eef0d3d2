/*
 * Speaks the CDDB protocol over HTTP: each command is a GET to server_'s cddb.cgi, and each answer
 * is split into LogStr. LookUpAlbums reads a query's matches into Albums. LookUpAlbum then reads
 * one of those matches by its category and disc ID, so it needs a query first.
 * LookUpAlbumsOnServers moves one object across servers until a query gives matches.
 */
#include "online/FreeDB.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

namespace bd {
namespace {

constexpr std::string_view kServiceName = "FreeDB";
constexpr std::string_view kSeparator = " / ";

// The text after a line's key and its "=" (the first `skip` characters).
std::string After(const std::string& line, size_t skip) { return line.size() > skip ? line.substr(skip) : ""; }

// 210 and 211 start a list of matches, one per line, ended by a "." line; 200 puts the single
// match on the status line itself.
bool StartsMatchList(std::string_view code) { return code == "210" || code == "211"; }

}  // namespace

std::vector<std::string> FreeDBServers() {
  // The first entry is used as ServiceAddress gives it; only the extra servers lose trailing
  // slashes, and unset ones are skipped.
  std::vector<std::string> servers{ServiceAddress(TService::FreeDB)};
  for (const std::string_view key : {"FreeDB2", "FreeDB3"}) {
    std::string server = Settings().ReadString(kOnlineSection, key, "");
    while (!server.empty() && server.back() == '/') server.pop_back();
    if (!server.empty()) servers.push_back(std::move(server));
  }
  return servers;
}

TFreeDB::TFreeDB(std::string Email, std::string AppName, std::string AppVersion)
    : server_(ServiceAddress(TService::FreeDB)),
      email_(std::move(Email)),
      appName_(std::move(AppName)),
      appVersion_(std::move(AppVersion)) {}

void TFreeDB::SetServer(std::string server) {
  while (!server.empty() && server.back() == '/') server.pop_back();
  server_ = std::move(server);
}

std::string TFreeDB::Hello() const {
  std::string user = email_;
  // Example: "a@b", "My App", "2" gives "a+b+%22My+App%22+2": blanks become "+" and the name sits
  // in URL-encoded quotes.
  text::ReplaceAll(user, "@", "+");
  std::string name = appName_;
  text::ReplaceAll(name, " ", "+");
  return user + "+%22" + name + "%22+" + appVersion_;
}

// The GET of one command ("cddb+query+..."), its answer as text.
std::string TFreeDB::Command(std::string_view command) const {
  THttpRequest request = ServiceRequest(TService::FreeDB, "");
  // The address from ServiceRequest is replaced, so the request goes to the server last set by
  // SetServer.
  request.Url = server_ + "/~cddb/cddb.cgi?cmd=" + std::string(command) + "&hello=" + Hello() + "&proto=6";
  return FetchText(request, kServiceName);
}

void TFreeDB::SplitAnswer(std::string_view answer) {
  LogStr.clear();
  // Text after the last newline is not kept, and an empty line is appended. Example: "200 rock
  // 1a2b3c4d A / B\r\n" gives {"200 rock 1a2b3c4d A / B", ""}.
  for (size_t begin = 0, end; (end = answer.find('\n', begin)) != std::string_view::npos; begin = end + 1) {
    std::string_view line = answer.substr(begin, end - begin);
    if (line.ends_with('\r')) line.remove_suffix(1);
    LogStr.emplace_back(line);
  }
  LogStr.emplace_back();
}

void TFreeDB::LookUpAlbums(std::string_view DiscID) {
  // An empty text leaves Albums as the previous query left it.
  if (DiscID.empty()) return;
  std::string query(DiscID);
  text::ReplaceAll(query, " ", "+");
  SplitAnswer(Command("cddb+query+" + query));
  ReadQueryAnswer();
}

void TFreeDB::ReadQueryAnswer() {
  Albums.clear();
  if (LogStr.size() < 2) return;
  const size_t last = LogStr.size() - 1;
  for (size_t i = 0; i < last; ++i) {
    const std::string_view code = std::string_view(LogStr[i]).substr(0, 3);
    if (code == "200") {
      Albums.push_back(After(LogStr[i], 4));
    } else if (StartsMatchList(code)) {
      // The outer ++i then steps over the closing "." line.
      for (++i; i < last && !LogStr[i].starts_with('.'); ++i) Albums.push_back(LogStr[i]);
    }
  }
}

void TFreeDB::LookUpAlbum(int Index) {
  if (Index < 0 || static_cast<size_t>(Index) >= Albums.size())
    throw EOnlineError(std::string(kServiceName) + ": нет совпадения с номером " + std::to_string(Index + 1));
  const std::string& match = Albums[static_cast<size_t>(Index)];
  const size_t first = match.find(' ');
  const size_t second = first == std::string::npos ? first : match.find(' ', first + 1);
  const std::string category = match.substr(0, first);
  // Example: "rock 1a2b3c4d Artist / Album" gives category "rock" and disc ID "1a2b3c4d"; a match
  // without a blank gives the whole line as the category and an empty ID.
  const std::string discId = first == std::string::npos ? "" : match.substr(first + 1, second - first - 1);
  SplitAnswer(Command("cddb+read+" + category + "+" + discId));
  ReadRecord();
}

void TFreeDB::ReadRecord() {
  // Only the track lists are cleared: Album, Year and Genre keep their last values when the record
  // has no line for them.
  Artist.clear();
  Title.clear();
  std::string discArtist;
  int track = 0;
  for (const std::string& line : LogStr) {
    if (line.starts_with("DYEAR")) {
      Year = After(line, 6);
    } else if (line.starts_with("DGENRE")) {
      Genre = After(line, 7);
    } else if (line.starts_with("DTITLE")) {
      const std::string value = After(line, 7);
      const size_t separator = value.find(kSeparator);
      discArtist = separator == std::string::npos ? "" : value.substr(0, separator);
      Album = separator == std::string::npos ? value : value.substr(separator + kSeparator.size());
    } else if (const size_t equals = line.find('=');
               equals != std::string::npos && line.compare(0, equals, "TTITLE" + std::to_string(track)) == 0) {
      const std::string value = line.substr(equals + 1);
      const size_t separator = value.find(kSeparator);
      // A title without " / " takes the disc artist, which is set only if DTITLE came earlier in
      // the answer.
      Artist.push_back(separator == std::string::npos ? discArtist : value.substr(0, separator));
      Title.push_back(separator == std::string::npos ? value : value.substr(separator + kSeparator.size()));
      ++track;
    }
  }
}

int LookUpAlbumsOnServers(TFreeDB& freeDB, std::string_view queryText, const std::vector<std::string>& servers) {
  for (size_t i = 0; i < servers.size(); ++i) {
    // When no server matches, the last one tried stays selected; an EOnlineError from one server
    // ends the loop without trying the rest.
    freeDB.SetServer(servers[i]);
    freeDB.LookUpAlbums(queryText);
    if (!freeDB.Albums.empty()) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace bd
