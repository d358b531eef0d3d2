/*
 * Builds THttpRequest values from the [Online] settings and runs them. BaseRequest fills the
 * address, User-Agent, time-outs and cache limits; ServiceRequest, SiteRequest and PrivateRequest
 * then set the rate key and interval for their kind of address. Fetch runs HttpGet on a TLongJob
 * and waits with progress, turning a cancel or an error code into an exception. The settings are
 * read again for every request.
 */
#include "online/OnlineRequest.h"

#include "base/BrevantDurovaConfig.h"
#include "base/LongJob.h"
#include "base/UrlUtils.h"
#include "online/HttpText.h"
#include "online/OnlineError.h"

namespace bd {
namespace {

constexpr int kDefaultConnectTimeout = 15;
constexpr int kDefaultStallTimeout = 30;
constexpr int kDefaultCacheHours = 24;
constexpr int kDefaultCacheMegabytes = 32;
constexpr auto kSiteInterval = std::chrono::milliseconds(1000);

int OnlineInteger(std::string_view key, int defaultValue) {
  // A negative setting is clamped to 0.
  return std::max(0, Settings().ReadInteger(kOnlineSection, key, defaultValue));
}

THttpRequest BaseRequest(std::string url) {
  THttpRequest request;
  request.Url = std::move(url);
  request.UserAgent = UserAgent();
  // The extra max(1, …) keeps a 0 setting from becoming a zero time-out: it gives 1 second.
  request.ConnectTimeout = std::chrono::seconds(std::max(1, OnlineInteger(kConnectTimeoutKey, kDefaultConnectTimeout)));
  request.StallTimeout = std::chrono::seconds(std::max(1, OnlineInteger(kStallTimeoutKey, kDefaultStallTimeout)));
  request.Cache.Folder = DefaultAnswerCacheFolder();
  // Unlike the time-outs, 0 is allowed here.
  request.Cache.MaxAge = std::chrono::hours(OnlineInteger(kCacheHoursKey, kDefaultCacheHours));
  // Megabytes to bytes: the default 32 << 20 = 33,554,432.
  request.Cache.MaxBytes = static_cast<uint64_t>(OnlineInteger(kCacheSizeKey, kDefaultCacheMegabytes)) << 20;
  return request;
}

}  // namespace

THttpRequest ServiceRequest(TService service, std::string_view pathAndQuery) {
  const TServiceInfo& info = ServiceInfo(service);
  THttpRequest request = BaseRequest(ServiceAddress(service) + std::string(pathAndQuery));
  // The key is the service's name, so all of that service's requests share one rate limit.
  request.RateKey = info.Name;
  request.MinInterval = info.MinInterval;
  return request;
}

THttpRequest SiteRequest(std::string_view url) {
  THttpRequest request = BaseRequest(std::string(url));
  // The key is the host, so two lyrics sites are limited separately while two pages of one site
  // wait a second between them.
  request.RateKey = URLHost(url);
  request.MinInterval = kSiteInterval;
  return request;
}

THttpRequest PrivateRequest(std::string_view url, std::string_view rateKey, std::chrono::milliseconds interval) {
  THttpRequest request = BaseRequest(std::string(url));
  // The cache settings are reset to a default-constructed value.
  request.Cache = {};
  request.RateKey = rateKey;
  request.MinInterval = interval;
  return request;
}

THttpResponse Fetch(const THttpRequest& request, std::string_view serviceName, const TProgress& progress) {
  // [request] copies the request into the job, so the worker does not depend on the caller's
  // object.
  TLongJob<THttpResponse> job([request](TJobControl& control) { return HttpGet(request, control); });
  THttpResponse response = job.Wait(progress);
  // A cancel is checked before the error code, so it always surfaces as EOnlineCancelled.
  if (response.Cancelled) throw EOnlineCancelled();
  if (response.ErrorCode != 0)
    throw EOnlineError(std::string(serviceName) + ": " + response.ErrorMessage, response.ErrorCode);
  return response;
}

std::string FetchText(const THttpRequest& request, std::string_view serviceName, const TProgress& progress) {
  const THttpResponse response = Fetch(request, serviceName, progress);
  // Only the Content-Type charset is used here, not a charset declared inside the body.
  return DecodeDeclaredBody(response.Body, CharSetOfContentType(response.ContentType));
}

}  // namespace bd
