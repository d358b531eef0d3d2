/*
 * Tests the update check against a local server reached through the "UpdateService" setting, with
 * scripted UI and progress objects recording what would be shown. Pure helpers come first: version
 * formatting and strict parsing of the JSON answer. Then manual checks, which show a message for
 * each outcome. Then automatic checks, which run at most weekly, stay silent, and record their
 * state under the "Update" settings section. The last test covers how that state is read at
 * start-up.
 */
#include "LocalServer.h"
#include "ScriptedUI.h"
#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "online/UpdateCheck.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace bd {
namespace {

using nlohmann::json;
using test::Route;
using test::TLocalServer;

// The program reports itself as version 203, so only answers above 203 count as an update.
// Automatic checks add the `autoupdate` flag.
constexpr const char* kQuery = "id=3&ver=203&lang=ru";
constexpr const char* kAutomaticQuery = "id=3&ver=203&lang=ru&autoupdate";

json UpdateAnswer(int version) {
  return json{{"body", json{{"version", version}, {"url", "https://example.org/get"}, {"change", "Исправления"}}.dump()},
              {"headers", {{"Content-Type", "application/json"}}}};
}

// The last digit is the third part, the next digit the second, and all the rest the first: 1234
// gives "12.3.4", and 5 gives "0.0.5".
TEST(UpdateCheckTest, VersionNumbersForDisplay) {
  EXPECT_EQ(FormatVersion(203), "2.0.3");
  EXPECT_EQ(FormatVersion(204), "2.0.4");
  EXPECT_EQ(FormatVersion(1234), "12.3.4");
  EXPECT_EQ(FormatVersion(5), "0.0.5");
}

TEST(UpdateCheckTest, AnswersThatAreNotTheServicesObject) {
  // Accepted only as an object with a numeric "version" and a string "url". Quoted numbers, a
  // missing "url" and a null "url" are all rejected.
  EXPECT_TRUE(ParseUpdateAnswer(R"({"version":204,"url":"u","change":"c"})"));
  for (const char* text : {"", "<html>", "[]", R"({"version":"204","url":"u","change":"c"})",
                           R"({"version":204,"change":"c"})", R"({"version":204,"url":null,"change":"c"})"})
    EXPECT_FALSE(ParseUpdateAnswer(text)) << text;
}

class UpdateCheckServiceTest : public ::testing::Test {
 protected:
  // Each test starts its own server through `Serve` and points "UpdateService" at it, inside the
  // settings scope.
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    settings_.Set("UpdateService", server_->Address());
  }
  // The one message the manual check showed.
  test::TShownMessage OnlyMessage() const {
    // Expects exactly one message. If there is none, it returns an empty one so the calling test
    // can go on to its own checks.
    EXPECT_EQ(ui_.Messages.size(), 1u);
    return ui_.Messages.empty() ? test::TShownMessage{} : ui_.Messages.front();
  }

  test::TOnlineSettingsScope settings_;
  test::TScriptedInterface ui_;
  test::TScriptedProgress progress_;
  std::unique_ptr<TLocalServer> server_;
};

TEST_F(UpdateCheckServiceTest, ManualCheckFindsANewerVersion) {
  Serve({Route("/api/apps.php", UpdateAnswer(204), kQuery)});
  // The "New" flag is preset so the test can see a manual check clear it.
  Settings().WriteBool("Update", "New", true);
  // 204 is above the running 203, so an update is found and no message is shown.
  const std::optional<TUpdateInfo> info = ManualUpdateCheck();
  ASSERT_TRUE(info);
  EXPECT_EQ(FormatVersion(info->Version), "2.0.4");
  EXPECT_EQ(info->Change, "Исправления");
  EXPECT_EQ(UpdateDownloadAddress(), "https://example.org/get");
  EXPECT_TRUE(ui_.Messages.empty());
  EXPECT_FALSE(Settings().ReadBool("Update", "New", true));
  EXPECT_EQ(progress_.Inits, 1);
  EXPECT_EQ(progress_.Closes, 1);
}

TEST_F(UpdateCheckServiceTest, EveryCheckAsksTheServiceEvenWithTheAnswerCacheOn) {
  Serve({Route("/api/apps.php", json::array({UpdateAnswer(203), UpdateAnswer(204)}), kQuery)});
  test::TTempDir cache;
  const std::string savedCache = std::getenv("XDG_CACHE_HOME") ? std::getenv("XDG_CACHE_HOME") : "";
  ::setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
  settings_.Set("CacheHours", "24");
  // The first answer is 203, which is no update.
  EXPECT_FALSE(ManualUpdateCheck());
  // Finding 204 here proves the second check reached the service rather than reusing the cached
  // 203.
  const std::optional<TUpdateInfo> second = ManualUpdateCheck();
  if (savedCache.empty())
    ::unsetenv("XDG_CACHE_HOME");
  else
    ::setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->Version, 204);
}

TEST_F(UpdateCheckServiceTest, ManualCheckMessages) {
  // Answers in order: the current version, an HTML page, then status 500.
  Serve({Route("/api/apps.php", json::array({UpdateAnswer(203), json{{"body", "<html>nope</html>"}},
                                             json{{"status", 500}, {"body", "down"}}}))});
  EXPECT_FALSE(ManualUpdateCheck());
  EXPECT_EQ(OnlyMessage().Text, "Вы используете последнюю версию программы");
  EXPECT_EQ(OnlyMessage().Caption, "Актуальная версия");
  ui_.Messages.clear();

  EXPECT_FALSE(ManualUpdateCheck());
  EXPECT_EQ(OnlyMessage().Text, "Некорректный ответ сервера");
  EXPECT_EQ(OnlyMessage().Caption, "Ошибка");
  ui_.Messages.clear();

  EXPECT_FALSE(ManualUpdateCheck());
  EXPECT_EQ(OnlyMessage().Text, "Не удалось проверить обновление. Ошибка №500");
  ui_.Messages.clear();

  // With nothing listening on port 1, the message carries the connection failure's code instead of
  // an HTTP status.
  settings_.Set("UpdateService", "http://127.0.0.1:1");
  EXPECT_FALSE(ManualUpdateCheck());
  EXPECT_EQ(OnlyMessage().Text, "Не удалось проверить обновление. Ошибка №10061");
  ui_.Messages.clear();

  // An empty address gives a message that names the setting to fix.
  settings_.Set("UpdateService", "");
  EXPECT_FALSE(ManualUpdateCheck());
  EXPECT_NE(OnlyMessage().Text.find("UpdateService"), std::string::npos);
}

TEST_F(UpdateCheckServiceTest, AutomaticCheckRunsWeeklyAndOnlyUntilAVersionIsAnnounced) {
  Serve({Route("/api/apps.php", UpdateAnswer(204), kAutomaticQuery)});
  const bool stop = false;
  const TDateTime today = 46000;
  // Six days since the last check: too soon, so no request is sent.
  Settings().WriteDate("Update", "LastCheck", today - 6);
  EXPECT_FALSE(AutomaticUpdateCheck(today, stop));
  EXPECT_TRUE(server_->Log().empty());

  // Eight days: the check runs. It sets "New", stores the running version 203 and records today as
  // "LastCheck".
  Settings().WriteDate("Update", "LastCheck", today - 8);
  EXPECT_TRUE(AutomaticUpdateCheck(today, stop));
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_TRUE(Settings().ReadBool("Update", "New", false));
  EXPECT_EQ(Settings().ReadInteger("Update", "CurrentVersion", 0), 203);
  EXPECT_EQ(Settings().ReadDate("Update", "LastCheck", 0), today);

  // Announced: a week later nothing is asked, but the date is kept.
  EXPECT_FALSE(AutomaticUpdateCheck(today + 7, stop));
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_EQ(Settings().ReadDate("Update", "LastCheck", 0), today + 7);
  EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(UpdateCheckServiceTest, FailedAutomaticCheckIsSilentAndStillRecordsTheDate) {
  // The 404 is swallowed. The date is still written so a failing service is not asked again before
  // a week passes.
  Serve({Route("/api/apps.php", json{{"status", 404}})});
  const bool stop = false;
  EXPECT_FALSE(AutomaticUpdateCheck(46000, stop));
  EXPECT_EQ(Settings().ReadDate("Update", "LastCheck", 0), 46000);
  EXPECT_FALSE(Settings().ValueExists("Update", "New"));
  EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(UpdateCheckServiceTest, ClosingTheWindowEndsTheSilentWait) {
  // The server holds its answer for 30 s. The message hook sets `stop` on its third call, while
  // the check is waiting.
  Serve({Route("/api/apps.php", json{{"delay", 30}, {"body", "{}"}})});
  bool stop = false;
  int polls = 0;
  SetProcessMessagesHook([&] {
    if (++polls == 3) stop = true;  // the main window closes
  });
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(AutomaticUpdateCheck(46000, stop));
  SetProcessMessagesHook({});
  // Returning in under 10 s shows the wait is cut short by `stop` rather than by the server's
  // delay.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));  // not the server's 30 s
}

TEST(UpdateCheckStartTest, NoticeOfAnOlderProgramIsDropped) {
  test::TOnlineSettingsScope settings;
  // A notice saved while version 202 ran is older than the running 203. It is not shown, and the
  // "New" flag is cleared.
  Settings().WriteBool("Update", "New", true);
  Settings().WriteInteger("Update", "CurrentVersion", 202);
  EXPECT_FALSE(UpdateNoticeAtStart());
  EXPECT_FALSE(Settings().ReadBool("Update", "New", true));
  Settings().WriteBool("Update", "New", true);
  Settings().WriteInteger("Update", "CurrentVersion", 203);
  // A notice saved by the running version itself is still shown.
  EXPECT_TRUE(UpdateNoticeAtStart());
}

}  // namespace
}  // namespace bd
