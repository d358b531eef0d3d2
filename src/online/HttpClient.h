#pragma once
// One HTTP GET, run on the thread that calls it (a fetch worker): the service's rate,
// redirects within the same host, a pause and a retry when the server asks for one,
// the answer cache, and a stop that cuts the connection within a few milliseconds.

#include "base/LongJob.h"
#include "online/AnswerCache.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Error codes of a failed request besides HTTP statuses (a 3xx that is not followed,
// 404, 500...), numbered as the socket errors of the program's first platform.
inline constexpr int kErrorConnectionReset = 10054;  // also: closed without an answer
inline constexpr int kErrorTimedOut = 10060;         // no connection, or the answer stalled
inline constexpr int kErrorConnectionRefused = 10061;
inline constexpr int kErrorHostNotFound = 11001;
inline constexpr int kErrorSecureChannel = 12175;  // TLS failed: certificate not trusted
inline constexpr int kErrorAnswerTooLarge = 12176;
// Any other failure of the HTTP library.
inline constexpr int kErrorOther = 12177;

struct THttpRequest {
  std::string Url;
  std::string UserAgent;
  std::vector<std::string> Headers;  // "Name: value"
  // 3xx answers to an address on the same host (an upgrade to https included) are
  // followed; off, every 3xx is a failure whose code is its status.
  bool FollowRedirects = true;
  std::chrono::seconds ConnectTimeout{15};
  // An answer that delivers (almost) nothing for this long is given up.
  std::chrono::seconds StallTimeout{30};
  // Requests with the same key keep `MinInterval` apart; empty key: no limit.
  std::string RateKey;
  std::chrono::milliseconds MinInterval{0};
  // 429 and 503 answers are retried this many times, after the pause the server names.
  int MaxRetries = 3;
  TCachePolicy Cache;  // only successful answers are stored
  size_t MaxBodyBytes = 64u << 20;
  // Takes the body of a 2xx answer as it arrives, with the size the server announced
  // (0 when it did not), instead of the response's Body: a download straight to disk,
  // of any size. Runs on the fetching thread; false ends the transfer as a failure.
  using TBodySink = std::function<bool(std::string_view bytes, int64_t expectedBytes)>;
  TBodySink BodySink;
};

struct THttpResponse {
  int ErrorCode = 0;  // 0: a 2xx answer
  bool Cancelled = false;
  long Status = 0;  // the last HTTP status seen, 0 when none arrived
  std::string Url;  // the address that answered, after redirects
  std::string ContentType;
  std::string Location;  // of a 3xx answer that was not followed
  std::string Body;
  bool FromCache = false;
  std::string ErrorMessage;  // a person's words for a failure, Russian
  bool Ok() const { return ErrorCode == 0 && !Cancelled; }
};

THttpResponse HttpGet(const THttpRequest& request, const TJobControl& control);

// The Russian words for an error code (an HTTP status or one of the codes above).
std::string HttpErrorMessage(int errorCode);

// The pause a Retry-After value asks for: seconds, or an HTTP date; `fallback` when
// it is missing or unreadable. Never more than `limit`.
std::chrono::milliseconds RetryAfterDelay(const std::string& value, std::chrono::milliseconds fallback,
                                          std::chrono::milliseconds limit);

// True when `target` is on the host (and port) of `source`, with the same scheme or
// http upgraded to https.
bool IsSameServiceRedirect(const std::string& source, const std::string& target);

}  // namespace bd
