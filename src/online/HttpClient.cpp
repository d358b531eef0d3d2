/*
 * Performs HTTP GETs through libcurl, which is loaded at the first request. HttpGet answers from
 * the cache when it can; otherwise FetchFollowing waits for the shared rate limiter before each
 * transfer and follows redirects itself, but only within the same service. HttpGet repeats that
 * whole chain after a 429 or 503. TransferOnce runs one transfer on fresh handles and polls the
 * stop flag, while WriteBody and ReadHeader fill a TTransfer, which ResponseOf turns into the
 * response with its error code and message.
 */
#include "online/HttpClient.h"

#include "base/SharedLibrary.h"
#include "base/Text.h"
#include "online/RateLimiter.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace bd {
namespace {

using namespace std::chrono_literals;

// How often a running transfer looks at the stop flag.
constexpr int kPollMilliseconds = 10;
// FetchFollowing follows at most this many redirects, six transfers in all; the sixth answer is
// returned even when it redirects.
constexpr int kMaxRedirects = 5;
// An answer delivering fewer bytes a second than this for StallTimeout is given up.
constexpr long kStallBytesPerSecond = 16;
// A 429 or 503 without Retry-After waits this long; no server gets more than the limit.
constexpr auto kDefaultRetryPause = 1000ms;
// The cap applies to a longer Retry-After and to the fallback alike.
constexpr auto kRetryPauseLimit = 120000ms;

// The libcurl functions this client calls, found at the first request.
struct TCurl {
  TSharedLibrary library{"libcurl.so.4", "libcurl4"};
  BD_LIBRARY_FUNCTION(library, curl_global_init);
  BD_LIBRARY_FUNCTION(library, curl_easy_init);
  BD_LIBRARY_FUNCTION(library, curl_easy_cleanup);
  BD_LIBRARY_FUNCTION(library, curl_easy_setopt);
  BD_LIBRARY_FUNCTION(library, curl_easy_getinfo);
  BD_LIBRARY_FUNCTION(library, curl_easy_strerror);
  BD_LIBRARY_FUNCTION(library, curl_multi_init);
  BD_LIBRARY_FUNCTION(library, curl_multi_cleanup);
  BD_LIBRARY_FUNCTION(library, curl_multi_add_handle);
  BD_LIBRARY_FUNCTION(library, curl_multi_remove_handle);
  BD_LIBRARY_FUNCTION(library, curl_multi_perform);
  BD_LIBRARY_FUNCTION(library, curl_multi_poll);
  BD_LIBRARY_FUNCTION(library, curl_multi_info_read);
  BD_LIBRARY_FUNCTION(library, curl_slist_append);
  BD_LIBRARY_FUNCTION(library, curl_slist_free_all);
  BD_LIBRARY_FUNCTION(library, curl_url);
  BD_LIBRARY_FUNCTION(library, curl_url_cleanup);
  BD_LIBRARY_FUNCTION(library, curl_url_set);
  BD_LIBRARY_FUNCTION(library, curl_url_get);
  BD_LIBRARY_FUNCTION(library, curl_free);
  BD_LIBRARY_FUNCTION(library, curl_getdate);

  // Libcurl()'s function-local static builds this once and thread-safely, so the global init runs
  // once, and only when the library loaded.
  TCurl() {
    if (library.Ok()) curl_global_init(CURL_GLOBAL_DEFAULT);
  }
};

const TCurl& Libcurl() {
  static const TCurl curl;
  return curl;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// What one transfer gave: the answer of one address, no redirect followed.
struct TTransfer {
  CURLcode Result = CURLE_OK;
  long Status = 0;
  std::string ContentType;
  std::string RetryAfter;
  std::string RedirectUrl;
  std::string EffectiveUrl;
  std::string Body;
  bool TooLarge = false;
  bool Cancelled = false;
  size_t MaxBodyBytes = 0;
  const THttpRequest::TBodySink* Sink = nullptr;
  // Decides in WriteBody whether bytes go to the sink; Status is read only after the transfer
  // ends.
  long HeaderStatus = 0;  // of the answer whose headers came last
  int64_t ContentLength = 0;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  // Only bodies of 2xx answers reach the sink; a 3xx or error body goes to Body, under the limit.
  // A sink returning false makes the callback return 0, and libcurl aborts on that short write.
  if (transfer->Sink && transfer->HeaderStatus >= 200 && transfer->HeaderStatus < 300)
    return (*transfer->Sink)(std::string_view(data, bytes), transfer->ContentLength) ? bytes : 0;
  // Example: with MaxBodyBytes 1000 and 900 bytes held, a 200-byte chunk sets TooLarge and aborts.
  // ErrorCodeOf checks TooLarge first, because the abort itself surfaces as a write error.
  if (transfer->Body.size() + bytes > transfer->MaxBodyBytes) {
    transfer->TooLarge = true;
    return 0;
  }
  transfer->Body.append(data, bytes);
  return bytes;
}

// Headers of every answer on the way arrive here; a new status line starts afresh.
size_t ReadHeader(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<TTransfer*>(user);
  const std::string_view line(data, size * count);
  // Content-Type, Retry-After and the length must belong to the last answer, so each status line
  // clears them. Example: "HTTP/1.1 429 Too Many Requests" gives HeaderStatus 429, from the three
  // characters after the first blank.
  if (line.starts_with("HTTP/")) {
    transfer->ContentType.clear();
    transfer->RetryAfter.clear();
    transfer->ContentLength = 0;
    const size_t space = line.find(' ');
    transfer->HeaderStatus =
        space == std::string_view::npos ? 0 : std::atol(std::string(line.substr(space + 1, 3)).c_str());
  }
  const size_t colon = line.find(':');
  if (colon != std::string_view::npos) {
    // Header names are case-insensitive, hence the lower-casing; an unreadable Content-Length
    // becomes 0 through atoll.
    const std::string name = text::LowerAscii(line.substr(0, colon));
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (name == "content-type") transfer->ContentType = value;
    if (name == "retry-after") transfer->RetryAfter = value;
    if (name == "content-length") transfer->ContentLength = std::atoll(std::string(value).c_str());
  }
  return size * count;
}

using TEasy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using TMulti = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;
using THeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

THeaderList MakeHeaderList(const TCurl& libcurl, const std::vector<std::string>& headers) {
  curl_slist* list = nullptr;
  for (const std::string& header : headers) list = libcurl.curl_slist_append(list, header.c_str());
  return THeaderList(list, libcurl.curl_slist_free_all);
}

void Configure(const TCurl& libcurl, CURL* easy, const THttpRequest& request, const std::string& url, curl_slist* headers,
               TTransfer& transfer) {
  libcurl.curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  libcurl.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl.curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  libcurl.curl_easy_setopt(easy, CURLOPT_USERAGENT, request.UserAgent.c_str());
  libcurl.curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  // An empty string lets libcurl offer every encoding it supports and decode the body before
  // WriteBody sees it.
  libcurl.curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  // libcurl follows no redirect itself, so FetchFollowing can check each target and wait its
  // rate-limit turn for each hop.
  libcurl.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  libcurl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  libcurl.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  libcurl.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The count is multiplied by 1000, so ConnectTimeout is read as seconds.
  libcurl.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.ConnectTimeout.count() * 1000));
  libcurl.curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kStallBytesPerSecond);
  // Fewer than kStallBytesPerSecond bytes a second for this many seconds aborts the transfer as a
  // timeout.
  libcurl.curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.StallTimeout.count()));
  libcurl.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
  // Both callbacks get this TTransfer, which TransferOnce keeps alive until Perform returns.
  libcurl.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  libcurl.curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, ReadHeader);
  libcurl.curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
}

// Runs the transfer, looking at the stop flag between short polls of the socket.
void Perform(const TCurl& libcurl, CURLM* multi, CURL* easy, TTransfer& transfer, const TJobControl& control) {
  // The multi interface returns every kPollMilliseconds so the loop can check the stop flag. On a
  // stop the transfer is left unfinished and removing the handle ends it; Cancelled marks that
  // case.
  libcurl.curl_multi_add_handle(multi, easy);
  int running = 1;
  while (running > 0) {
    if (control.StopRequested()) {
      transfer.Cancelled = true;
      break;
    }
    if (libcurl.curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running > 0) libcurl.curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
  }
  int pending = 0;
  // A finished transfer posts a DONE message with its final CURLcode; draining the messages sets
  // Result.
  while (CURLMsg* message = libcurl.curl_multi_info_read(multi, &pending))
    if (message->msg == CURLMSG_DONE) transfer.Result = message->data.result;
  libcurl.curl_multi_remove_handle(multi, easy);
}

TTransfer TransferOnce(const TCurl& libcurl, const THttpRequest& request, const std::string& url, const TJobControl& control) {
  TTransfer transfer;
  transfer.MaxBodyBytes = request.MaxBodyBytes;
  if (request.BodySink) transfer.Sink = &request.BodySink;
  TEasy easy(libcurl.curl_easy_init(), libcurl.curl_easy_cleanup);
  TMulti multi(libcurl.curl_multi_init(), libcurl.curl_multi_cleanup);
  // A handle that cannot be created is reported as out of memory, which ErrorCodeOf maps to
  // kErrorOther.
  if (!easy || !multi) {
    transfer.Result = CURLE_OUT_OF_MEMORY;
    return transfer;
  }
  const THeaderList headers = MakeHeaderList(libcurl, request.Headers);
  Configure(libcurl, easy.get(), request, url, headers.get(), transfer);
  Perform(libcurl, multi.get(), easy.get(), transfer, control);
  libcurl.curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &transfer.Status);
  const char* redirect = nullptr;
  // With following off, libcurl still reports where a 3xx answer points.
  if (libcurl.curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
    transfer.RedirectUrl = redirect;
  const char* effective = nullptr;
  if (libcurl.curl_easy_getinfo(easy.get(), CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
    transfer.EffectiveUrl = effective;
  return transfer;
}

int ErrorCodeOf(const TTransfer& transfer) {
  if (transfer.TooLarge) return kErrorAnswerTooLarge;
  switch (transfer.Result) {
    case CURLE_OK:
      // Example: a finished transfer with status 404 gives error code 404, which HttpErrorMessage
      // words; any 2xx gives 0.
      return transfer.Status >= 200 && transfer.Status < 300 ? 0 : static_cast<int>(transfer.Status);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kErrorHostNotFound;
    case CURLE_COULDNT_CONNECT:
      return kErrorConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return kErrorTimedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
      return kErrorConnectionReset;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
      return kErrorSecureChannel;
    default:
      return kErrorOther;
  }
}

bool IsRetryStatus(long status) { return status == 429 || status == 503; }

struct TUrlParts {
  std::string Scheme, Host, Port;
};

// Empty parts when the address cannot be read.
TUrlParts PartsOf(const std::string& url) {
  TUrlParts parts;
  const TCurl& libcurl = Libcurl();
  if (!libcurl.library.Ok()) return parts;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(libcurl.curl_url(), libcurl.curl_url_cleanup);
  if (!handle || libcurl.curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return parts;
  for (auto [part, target] : {std::pair{CURLUPART_SCHEME, &parts.Scheme}, std::pair{CURLUPART_HOST, &parts.Host},
                              std::pair{CURLUPART_PORT, &parts.Port}}) {
    char* value = nullptr;
    if (libcurl.curl_url_get(handle.get(), part, &value, CURLU_DEFAULT_PORT) == CURLUE_OK && value) {
      *target = text::LowerAscii(value);
      libcurl.curl_free(value);
    }
  }
  return parts;
}

// Follows the redirects of one request within its service.
TTransfer FetchFollowing(const TCurl& libcurl, const THttpRequest& request, std::string& url, const TJobControl& control) {
  for (int redirects = 0;; ++redirects) {
    // Each hop waits its turn under the request's RateKey and MinInterval; a false return means a
    // stop and gives a cancelled transfer.
    if (!TRateLimiter::Shared().WaitTurn(request.RateKey, request.MinInterval, control)) {
      TTransfer cancelled;
      cancelled.Cancelled = true;
      return cancelled;
    }
    TTransfer transfer = TransferOnce(libcurl, request, url, control);
    const bool redirected = transfer.Result == CURLE_OK && transfer.Status >= 300 && transfer.Status < 400 &&
                            !transfer.RedirectUrl.empty();
    // A 3xx is returned unfollowed when following is off, the limit is reached or the target
    // leaves the service; ResponseOf then reports it as an error with its Location. Otherwise url
    // moves on, so the caller ends with the address of the last answer.
    if (!redirected || !request.FollowRedirects || redirects == kMaxRedirects ||
        !IsSameServiceRedirect(url, transfer.RedirectUrl))
      return transfer;
    url = transfer.RedirectUrl;
  }
}

THttpResponse ResponseOf(const TCurl& libcurl, TTransfer&& transfer, std::string url) {
  THttpResponse response;
  response.Cancelled = transfer.Cancelled;
  response.Status = transfer.Status;
  response.Url = std::move(url);
  response.ContentType = std::move(transfer.ContentType);
  response.Body = std::move(transfer.Body);
  // A cancelled response carries no error code or message.
  if (response.Cancelled) return response;
  response.ErrorCode = ErrorCodeOf(transfer);
  if (response.ErrorCode == 0) return response;
  if (transfer.Status >= 300 && transfer.Status < 400) response.Location = transfer.RedirectUrl;
  response.ErrorMessage = HttpErrorMessage(response.ErrorCode);
  // The kErrorOther text ends in ": ", and libcurl's own message is appended to it.
  if (response.ErrorCode == kErrorOther) response.ErrorMessage += libcurl.curl_easy_strerror(transfer.Result);
  return response;
}

}  // namespace

THttpResponse HttpGet(const THttpRequest& request, const TJobControl& control) {
  // A body that goes to a sink is never cached.
  const TCachePolicy cache = request.BodySink ? TCachePolicy{} : request.Cache;
  // A cached answer comes back as a 200 with FromCache set, with no transfer and no rate-limit
  // wait.
  if (auto cached = ReadCachedAnswer(cache, request.Url)) {
    THttpResponse response;
    response.Status = 200;
    response.Url = request.Url;
    response.ContentType = std::move(cached->ContentType);
    response.Body = std::move(cached->Body);
    response.FromCache = true;
    return response;
  }
  const TCurl& libcurl = Libcurl();
  // When libcurl could not be loaded, every request fails with the loader's message.
  if (!libcurl.library.Ok()) {
    THttpResponse response;
    response.Url = request.Url;
    response.ErrorCode = kErrorOther;
    response.ErrorMessage = libcurl.library.Error();
    return response;
  }
  for (int attempt = 0;; ++attempt) {
    // Each attempt restarts from the requested address, not from where the last redirect chain
    // ended.
    std::string url = request.Url;
    TTransfer transfer = FetchFollowing(libcurl, request, url, control);
    if (!transfer.Cancelled && transfer.Result == CURLE_OK && IsRetryStatus(transfer.Status) &&
        attempt < request.MaxRetries) {
      const auto resume =
          TRateLimiter::TClock::now() + RetryAfterDelay(transfer.RetryAfter, kDefaultRetryPause, kRetryPauseLimit);
      // The resume time is handed to the shared limiter under the request's RateKey, as well as
      // slept here.
      TRateLimiter::Shared().Defer(request.RateKey, resume);
      // SleepUntil returning false means a stop during the pause; the 429 or 503 transfer is then
      // returned as cancelled.
      if (SleepUntil(resume, control)) continue;
      transfer.Cancelled = true;
    }
    THttpResponse response = ResponseOf(libcurl, std::move(transfer), std::move(url));
    // Only successful answers are cached, under the requested address rather than the final one.
    if (response.Ok()) StoreCachedAnswer(cache, request.Url, {response.ContentType, response.Body});
    return response;
  }
}

std::string HttpErrorMessage(int errorCode) {
  switch (errorCode) {
    case kErrorConnectionReset:
      return "Соединение разорвано сервером";
    case kErrorTimedOut:
      return "Сервер не отвечает";
    case kErrorConnectionRefused:
      return "Сервер отказал в соединении";
    case kErrorHostNotFound:
      return "Сервер не найден";
    case kErrorSecureChannel:
      return "Не удалось установить защищённое соединение: сертификат сервера не прошёл проверку";
    case kErrorAnswerTooLarge:
      return "Ответ сервера слишком велик";
    case kErrorOther:
      return "Ошибка соединения: ";
    case 404:
      return "Страница не найдена (HTTP 404)";
    case 429:
      return "Сервер просит повторить запрос позже (HTTP 429)";
    case 503:
      return "Сервис временно недоступен (HTTP 503)";
    default:
      // Any other 3xx is a redirect that was not followed; remaining codes get the generic message
      // with their number.
      if (errorCode >= 300 && errorCode < 400) return "Сервер перенаправляет запрос (HTTP " + std::to_string(errorCode) + ")";
      return "Сервер ответил ошибкой HTTP " + std::to_string(errorCode);
  }
}

std::chrono::milliseconds RetryAfterDelay(const std::string& value, std::chrono::milliseconds fallback,
                                          std::chrono::milliseconds limit) {
  const std::string_view text = TrimBlanks(value);
  std::chrono::milliseconds delay = fallback;
  const TCurl& libcurl = Libcurl();
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos) {
    // Retry-After is either whole seconds or an HTTP date. Example: "120" gives 120000 ms. More
    // than nine digits goes straight to the limit, which keeps stoll and the multiplication in
    // range.
    delay = text.size() > 9 ? limit : std::chrono::milliseconds(std::stoll(std::string(text)) * 1000);
  } else if (const time_t when = libcurl.library.Ok() ? libcurl.curl_getdate(std::string(text).c_str(), nullptr) : -1;
             !text.empty() && when >= 0) {
    delay = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::from_time_t(when) -
                                                                  std::chrono::system_clock::now());
    if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  }
  return std::min(delay, limit);
}

bool IsSameServiceRedirect(const std::string& source, const std::string& target) {
  const TUrlParts from = PartsOf(source);
  const TUrlParts to = PartsOf(target);
  // An unreadable source has an empty host and is never counted as the same service; hosts must
  // match exactly, both lower-cased.
  if (from.Host.empty() || from.Host != to.Host) return false;
  // With the same scheme the ports must match, defaults filled in; a move from https to http is
  // refused.
  if (from.Scheme == to.Scheme) return from.Port == to.Port;
  // An upgrade to https goes to the https port, whatever the http one was.
  return from.Scheme == "http" && to.Scheme == "https";
}

}  // namespace bd
