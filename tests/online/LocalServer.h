#pragma once
// The local HTTP(S) server of the online tests (local_http_server.py), started on
// 127.0.0.1 with a free port and stopped with the object.

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bd::test {

// A file of tests/online ("local_http_server.py").
std::string ServerFile(const std::string& name);
// Runs `argv`, a server that prints "PORT <n>" as its first line; its port, 0 when it
// did not start. `pid` is the process to stop with SIGTERM.
int StartServerProcess(std::vector<std::string> argv, pid_t& pid);

class TLocalServer {
 public:
  // `routes`: the server's route list (see local_http_server.py). `tls`: serve HTTPS
  // with a self-signed certificate, which clients must refuse.
  explicit TLocalServer(std::initializer_list<nlohmann::json> routes, bool tls = false);
  ~TLocalServer();
  TLocalServer(const TLocalServer&) = delete;
  TLocalServer& operator=(const TLocalServer&) = delete;

  bool Running() const { return port_ > 0; }
  int Port() const { return port_; }
  // "http://127.0.0.1:<port>" (https with TLS), without a trailing slash.
  std::string Address() const;
  // The requests served so far: path, query, headers, time.
  nlohmann::json Log() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
  std::string routesFile_;
};

// The answer of one route: status, headers and body.
nlohmann::json Answer(int status, const std::string& body, const std::string& contentType = "text/plain");
// A route answering `path` (and `query`, when not empty) with `answers` in turn.
nlohmann::json Route(const std::string& path, nlohmann::json answers, const std::string& query = "");
// A file of ../shared/fixtures/online ("musicbrainz/search-release.xml").
std::string OnlineFixture(const std::string& relativePath);
// Answers serving a fixture file, or a text, with the services' own content types.
nlohmann::json XmlFile(const std::string& fixture);
nlohmann::json JsonFile(const std::string& fixture);
nlohmann::json JsonText(const std::string& text);
// Points the service's address setting at the server, sets the project address and
// turns the answer cache off; returns the old settings document's text on destruction.
class TOnlineSettingsScope {
 public:
  TOnlineSettingsScope();
  ~TOnlineSettingsScope();
  TOnlineSettingsScope(const TOnlineSettingsScope&) = delete;
  TOnlineSettingsScope& operator=(const TOnlineSettingsScope&) = delete;
  void Set(const std::string& key, const std::string& value);

 private:
  std::string saved_;
};

}  // namespace bd::test
