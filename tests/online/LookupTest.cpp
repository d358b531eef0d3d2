/*
 * Exercises the asynchronous TLookup and the blocking Fetch against a local server. Get starts a
 * request, Wait runs until it finishes or the progress dialog is cancelled, and Stop abandons it.
 * TCancelAfterPolls presses cancel from the process-messages hook, as a user would.
 */
#include "LocalServer.h"
#include "base/UserInterface.h"
#include "online/Lookup.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"

#include <gtest/gtest.h>

#include <chrono>

namespace bd {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Answer;
using test::Route;
using test::TLocalServer;

THttpRequest LocalRequest(const TLocalServer& server, const std::string& path) {
  THttpRequest request;
  request.Url = server.Address() + path;
  request.UserAgent = "Brevant Durova/test";
  return request;
}

// Presses the progress dialog's cancel once the interface has handled its events
// `polls` times, as a user pressing it during the wait.
class TCancelAfterPolls {
 public:
  TCancelAfterPolls(TProgress& progress, int polls) {
    progress.Init();
    // The lambda holds `progress` by reference, so the TProgress must outlive this object; the
    // destructor removes the hook so later waits are not cancelled.
    SetProcessMessagesHook([&progress, polls, count = 0]() mutable {
      if (++count == polls) progress.Cancel();
    });
  }
  ~TCancelAfterPolls() { SetProcessMessagesHook({}); }
};

TEST(LookupTest, FinishedRequestIsDeliveredOnTheWaitingThread) {
  // /page claims windows-1251 in its header but UTF-8 in its meta tag and is sent as UTF-8; /cp is
  // really re-encoded as windows-1251.
  TLocalServer server({Route("/page", Answer(200, "<html><head><meta charset=\"utf-8\"></head>Привет</html>",
                                             "text/html; charset=windows-1251")),
                       Route("/cp", json{{"body", "Привет"},
                                         {"encoding", "windows-1251"},
                                         {"headers", {{"Content-Type", "text/plain; charset=windows-1251"}}}})});
  ASSERT_TRUE(server.Running());
  TLookup lookup;
  EXPECT_FALSE(lookup.IsLookup());
  lookup.Get(LocalRequest(server, "/page"));
  EXPECT_TRUE(lookup.IsLookup());
  TProgress progress;
  ASSERT_TRUE(lookup.Wait(progress));
  EXPECT_EQ(lookup.ErrorCode(), 0);
  // The page's own declaration wins over the header's.
  EXPECT_EQ(lookup.CharSet(), "utf-8");
  EXPECT_NE(lookup.Text().find("Привет"), std::string::npos);

  lookup.Get(LocalRequest(server, "/cp"));
  ASSERT_TRUE(lookup.Wait(progress));
  EXPECT_EQ(lookup.CharSet(), "windows-1251");
  EXPECT_EQ(lookup.Text(), "Привет");

  // No route matches /missing, so the server's 404 comes back as the error code while Wait still
  // returns true.
  lookup.Get(LocalRequest(server, "/missing"));
  ASSERT_TRUE(lookup.Wait(progress));
  EXPECT_EQ(lookup.ErrorCode(), 404);
}

TEST(LookupTest, StoppedRequestDeliversNothingAndEndsTheWaitAtOnce) {
  TLocalServer server({Route("/first", Answer(200, "first answer")), Route("/slow", json{{"delay", 30}, {"body", "x"}})});
  ASSERT_TRUE(server.Running());
  TLookup lookup;
  TProgress progress;
  lookup.Get(LocalRequest(server, "/first"));
  ASSERT_TRUE(lookup.Wait(progress));

  lookup.Get(LocalRequest(server, "/slow"));
  // Stop right after Get leaves no request running and keeps the previous answer and error code.
  lookup.Stop();
  EXPECT_FALSE(lookup.IsLookup());
  EXPECT_EQ(lookup.Stream(), "first answer");  // the previous answer stays
  EXPECT_EQ(lookup.ErrorCode(), 0);

  lookup.Get(LocalRequest(server, "/slow"));
  {
    const TCancelAfterPolls cancel(progress, 3);
    // The hook cancels on the third poll, so Wait returns false long before the 30 s delay.
    EXPECT_FALSE(lookup.Wait(progress));
  }
  EXPECT_FALSE(lookup.IsLookup());
  EXPECT_EQ(lookup.Stream(), "first answer");
}

TEST(LookupTest, CancelInTheProgressDialogEndsASynchronousFetch) {
  TLocalServer server({Route("/slow", json{{"delay", 30}, {"body", "x"}})});
  ASSERT_TRUE(server.Running());
  TProgress progress;
  const TCancelAfterPolls cancel(progress, 5);
  const auto started = std::chrono::steady_clock::now();
  // Here the cancel comes on the fifth poll, and Fetch reports it by throwing EOnlineCancelled.
  EXPECT_THROW(Fetch(LocalRequest(server, "/slow"), "Test", progress), EOnlineCancelled);
  // Far below the server's 30 s delay.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

}  // namespace
}  // namespace bd
