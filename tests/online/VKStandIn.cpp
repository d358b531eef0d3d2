/*
 * Runs the Python VK server (vk_stand_in.py) as a child process for the tests, and reads its
 * control paths as JSON. TVKSettings fills the process settings with that server as API and OAuth
 * host and stores its token. The constructor starts the server and keeps its port and pid, and the
 * destructor stops it. A test builds the server first, then the settings from its address, then
 * the client.
 */
#include "VKStandIn.h"

#include "base/BrevantDurovaConfig.h"
#include "online/HttpClient.h"
#include "online/OnlineSettings.h"
#include "online/VK.h"

#include <signal.h>
#include <sys/wait.h>

namespace bd::test {

TVKStandIn::TVKStandIn(const TVKStandInOptions& options) {
  // StartServerProcess returns the port and sets pid_. Running() is true only for a positive port.
  port_ = StartServerProcess({"/usr/bin/python3", ServerFile("vk_stand_in.py"), "--tracks", std::to_string(options.Tracks),
                              "--albums", std::to_string(options.Albums), "--token", kVKStandInToken,
                              "--audio-bytes", std::to_string(options.AudioBytes), "--chunk-delay",
                              std::to_string(options.ChunkDelay), "--fixtures", OnlineFixture("vk")},
                             pid_);
}

TVKStandIn::~TVKStandIn() {
  // There is nothing to stop when no child was started. waitpid reaps the child after SIGTERM, so
  // it does not linger.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
}

nlohmann::json TVKStandIn::Get(const std::string& pathAndQuery) const {
  THttpRequest request;
  request.Url = Address() + pathAndQuery;
  TJobControl control;
  // Parsing with exceptions off yields a discarded JSON value, rather than a throw, for a body
  // that is not JSON.
  return nlohmann::json::parse(HttpGet(request, control).Body, nullptr, false);
}

std::vector<std::string> TVKStandIn::Methods() const {
  std::vector<std::string> methods;
  for (const nlohmann::json& entry : Log()) {
    const std::string path = entry.value("path", "");
    // substr(8) drops the "/method/" prefix, leaving names such as audio.get.
    if (path.starts_with("/method/")) methods.push_back(path.substr(8));
  }
  return methods;
}

TVKSettings::TVKSettings(const std::string& address) {
  LoadSettings({folder_.Path().string(), "", File()});
  Settings().WriteString(kOnlineSection, kProjectAddressKey, "https://example.org/brevant-durova-tests");
  Settings().WriteString(kOnlineSection, kCacheHoursKey, "0");
  Settings().WriteString(kVKSection, kVKApiHostKey, address);
  Settings().WriteString(kVKSection, kVKOAuthHostKey, address);
  Settings().WriteString(kVKSection, kVKClientIDKey, "1234567");
  StoreVKAccessToken(kVKStandInToken);
}

// Empties the process settings so the next test starts from none.
TVKSettings::~TVKSettings() { Settings().LoadFromText(""); }

}  // namespace bd::test
