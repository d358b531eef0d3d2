#pragma once
// How a client asks a service: the request made from the settings (address, User-Agent,
// time-outs, the service's rate, the answer cache), and the synchronous fetch the
// clients call on the interface thread: the GET runs on a worker while the interface
// keeps its events flowing, and the user's cancel in the progress dialog ends the wait.

#include "base/Progress.h"
#include "online/HttpClient.h"
#include "online/OnlineSettings.h"

#include <string>
#include <string_view>

namespace bd {

// A GET of the service's address followed by `pathAndQuery` ("/ws/2/release/?query=..."),
// redirects within the service followed. Throws EOnlineError when the service's
// address or the project address (the User-Agent) is not set.
THttpRequest ServiceRequest(TService service, std::string_view pathAndQuery);
// A GET of a full address outside the known services (a lyrics site), limited to one
// request a second per host.
THttpRequest SiteRequest(std::string_view url);

// A GET of `url` with the User-Agent and time-outs of [Online], never cached, at most
// one request per `interval` under `rateKey` (empty: no limit): for addresses that
// carry an account's secret.
THttpRequest PrivateRequest(std::string_view url, std::string_view rateKey, std::chrono::milliseconds interval);

// Runs the request and waits for it. Throws EOnlineCancelled when the user cancelled
// and EOnlineError (message: the service's name and the failure's words; code: the
// error code) when it failed.
THttpResponse Fetch(const THttpRequest& request, std::string_view serviceName, const TProgress& progress = Progress());
// The same, the body decoded to UTF-8 by the charset the answer declares.
std::string FetchText(const THttpRequest& request, std::string_view serviceName,
                      const TProgress& progress = Progress());

}  // namespace bd
