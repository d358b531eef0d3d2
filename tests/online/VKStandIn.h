#pragma once
// The VK stand-in of the tests (vk_stand_in.py) on 127.0.0.1, and settings that point
// the VK client at it, signed in with its token.

#include "LocalServer.h"
#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace bd::test {

struct TVKStandInOptions {
  int Tracks = 12;
  int Albums = 3;
  int64_t AudioBytes = 256 * 1024;
  double ChunkDelay = 0;  // seconds between the 64 KiB chunks of an audio file
};

inline constexpr const char* kVKStandInToken = "stand-in-token";

class TVKStandIn {
 public:
  explicit TVKStandIn(const TVKStandInOptions& options = {});
  ~TVKStandIn();
  TVKStandIn(const TVKStandIn&) = delete;
  TVKStandIn& operator=(const TVKStandIn&) = delete;

  bool Running() const { return port_ > 0; }
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // "/_control?..." and friends: the answer as JSON.
  nlohmann::json Get(const std::string& pathAndQuery) const;
  // The collection: {"tracks": [...], "albums": [...]}.
  nlohmann::json State() const { return Get("/_state"); }
  // The API calls so far: {"path", "query"}.
  nlohmann::json Log() const { return Get("/_log"); }
  // The methods called so far, in order ("audio.get", ...).
  std::vector<std::string> Methods() const;

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// Settings of the test's own in a temporary folder: [VK] points at the stand-in and
// holds its token; [Online] as TOnlineSettingsScope sets it.
class TVKSettings {
 public:
  explicit TVKSettings(const TVKStandIn& standIn) : TVKSettings(standIn.Address()) {}
  explicit TVKSettings(const std::string& address);
  ~TVKSettings();
  const TTempDir& Folder() const { return folder_; }
  std::string File() const { return folder_ / "settings.ini"; }

 private:
  TTempDir folder_;
};

}  // namespace bd::test
