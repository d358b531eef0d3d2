#pragma once
// Answers kept on disk for a while, so that asking the same thing again (the next song
// of the same album) costs no request. One file per address in the user's cache
// folder; old answers are dropped when the folder grows past its size.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace bd {

struct TCachePolicy {
  std::string Folder;  // empty: no cache
  std::chrono::seconds MaxAge{0};
  uint64_t MaxBytes = 0;
  bool Enabled() const { return !Folder.empty() && MaxAge.count() > 0 && MaxBytes > 0; }
};

struct TCachedAnswer {
  std::string ContentType;
  std::string Body;
};

// "brevant-durova/online" in $XDG_CACHE_HOME (by default ~/.cache).
std::string DefaultAnswerCacheFolder();

// The stored answer for `address` while it is younger than the policy's age.
std::optional<TCachedAnswer> ReadCachedAnswer(const TCachePolicy& policy, const std::string& address);
// Stores the answer (a failure only loses the cache entry) and trims the folder to
// its size, oldest answers first.
void StoreCachedAnswer(const TCachePolicy& policy, const std::string& address, const TCachedAnswer& answer);

}  // namespace bd
