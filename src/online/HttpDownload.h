#pragma once
// A file fetched over HTTP straight to disk: the bytes go into a replacement file beside
// the target while they arrive, so memory stays flat whatever the size, and the file
// takes its name only once it is complete. A cancelled or failed download leaves the
// target as it was.

#include "online/HttpClient.h"

#include <cstdint>
#include <functional>
#include <string>

namespace bd {

// On the interface thread, every 10 ms while the transfer runs: the bytes so far and
// the size the server announced (0 when it did not). False aborts the download.
using TDownloadProgress = std::function<bool(int64_t received, int64_t expected)>;

struct TDownloadResult {
  bool Cancelled = false;
  int ErrorCode = 0;  // an HTTP status or a request error code, or errno of the file
  std::string ErrorMessage;
  int64_t Bytes = 0;
  bool Ok() const { return !Cancelled && ErrorCode == 0; }
};

// Fetches `request` into `path`, letting the interface process its events meanwhile.
TDownloadResult DownloadToFile(THttpRequest request, const std::string& path, const TDownloadProgress& progress);

}  // namespace bd
