/*
 * Starts a Python test server as a child process and stops it again. The routes go to the server
 * as a temporary JSON file named on its command line, and the parent reads the port from the first
 * line the child writes to a pipe. TLocalServer owns the process id and the routes file and
 * releases both in its destructor. The free functions build route and answer JSON for it, and
 * TOnlineSettingsScope saves the settings text on construction and loads it back on destruction.
 */
#include "LocalServer.h"

#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "online/OnlineSettings.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace bd::test {
namespace {

// The BD_SOURCE_DIR environment variable, when set, overrides the directory compiled in as
// BD_TEST_ONLINE_SOURCE_DIR.
std::string SourceDir() {
  const char* dir = std::getenv("BD_SOURCE_DIR");
  return dir ? dir : BD_TEST_ONLINE_SOURCE_DIR;
}

std::string NewRoutesFile(const nlohmann::json& routes) {
  char name[] = "/tmp/bd-routes-XXXXXX";
  // mkstemp replaces the six X's in place with a unique suffix and creates the file, so `name` is
  // the path returned.
  const int fd = ::mkstemp(name);
  if (fd < 0) throw std::runtime_error("cannot create the routes file");
  const std::string text = routes.dump();
  // A single write is used, and anything shorter than the whole text counts as a failure; the
  // descriptor is closed before throwing.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written) throw std::runtime_error("cannot write the routes file");
  return name;
}

}  // namespace

std::string ServerFile(const std::string& name) { return SourceDir() + "/tests/online/" + name; }

int StartServerProcess(std::vector<std::string> argv, pid_t& pid) {
  int pipeFds[2];
  // On a pipe failure nothing is forked and `pid` keeps its previous value.
  if (::pipe(pipeFds) != 0) return 0;
  pid = ::fork();
  // In the child, the pipe's write end becomes stdout, so the server's "PORT <n>" line reaches the
  // parent. execv does not search PATH, so argv[0] must be a full path. If exec fails, _exit(127)
  // ends the child without running atexit handlers or flushing stdio buffers copied from the
  // parent.
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test that crashes takes its server along
    ::dup2(pipeFds[1], 1);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    // The pointers point into the child's own copy of `argv`, which lives until execv replaces the
    // process; the null entry ends the list.
    std::vector<char*> args;
    for (std::string& arg : argv) args.push_back(arg.data());
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  // The parent closed its write end first, so a child that exits without printing gives EOF,
  // fscanf fails and the port stays 0.
  int port = 0;
  FILE* out = ::fdopen(pipeFds[0], "r");
  if (out && std::fscanf(out, "PORT %d", &port) != 1) port = 0;
  if (out) std::fclose(out);
  return port;
}

TLocalServer::TLocalServer(std::initializer_list<nlohmann::json> routes, bool tls)
    : tls_(tls), routesFile_(NewRoutesFile(nlohmann::json(std::vector<nlohmann::json>(routes)))) {
  std::vector<std::string> argv{"/usr/bin/python3", ServerFile("local_http_server.py"), routesFile_};
  if (tls) argv.insert(argv.end(), {"--tls", ServerFile("self-signed-cert.pem"), ServerFile("self-signed-key.pem")});
  port_ = StartServerProcess(std::move(argv), pid_);
}

TLocalServer::~TLocalServer() {
  // pid_ is -1 when no child was forked. Otherwise the server is stopped and reaped even if it
  // never reported a port, and the routes file is removed in every case.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  std::remove(routesFile_.c_str());
}

std::string TLocalServer::Address() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

nlohmann::json TLocalServer::Log() const {
  const TCommandResult run = RunProgram({"/usr/bin/python3", "-c",
                                         "import sys, urllib.request; "
                                         "sys.stdout.write(urllib.request.urlopen(sys.argv[1]).read().decode())",
                                         "http://127.0.0.1:" + std::to_string(port_) + "/_log"});
  // Exceptions are off, so output that is not JSON yields a discarded value instead of throwing.
  return nlohmann::json::parse(run.Out, nullptr, false);
}

nlohmann::json Answer(int status, const std::string& body, const std::string& contentType) {
  return {{"status", status}, {"body", body}, {"headers", {{"Content-Type", contentType}}}};
}

nlohmann::json Route(const std::string& path, nlohmann::json answers, const std::string& query) {
  // A single answer is wrapped into a one-element array, so the server always receives a list.
  if (!answers.is_array()) answers = nlohmann::json::array({answers});
  nlohmann::json route = {{"path", path}, {"answers", answers}};
  if (!query.empty()) route["query"] = query;
  return route;
}

std::string OnlineFixture(const std::string& relativePath) {
  return SourceDir() + "/../shared/fixtures/online/" + relativePath;
}

nlohmann::json XmlFile(const std::string& fixture) {
  return {{"file", OnlineFixture(fixture)}, {"headers", {{"Content-Type", "application/xml; charset=utf-8"}}}};
}

nlohmann::json JsonFile(const std::string& fixture) {
  return {{"file", OnlineFixture(fixture)}, {"headers", {{"Content-Type", "application/json; charset=UTF-8"}}}};
}

nlohmann::json JsonText(const std::string& text) {
  return {{"body", text}, {"headers", {{"Content-Type", "application/json"}}}};
}

TOnlineSettingsScope::TOnlineSettingsScope() : saved_(Settings().ToText()) {
  Set(std::string(kProjectAddressKey), "https://example.org/brevant-durova-tests");
  Set(std::string(kCacheHoursKey), "0");
}

TOnlineSettingsScope::~TOnlineSettingsScope() { Settings().LoadFromText(saved_); }

void TOnlineSettingsScope::Set(const std::string& key, const std::string& value) {
  Settings().WriteString(kOnlineSection, key, value);
}

}  // namespace bd::test
