// The main window's update check against a local update service: the marker, the
// balloon, the menu item, the update window and the weekly rule kept in the settings
// file across restarts.

#include "LocalServer.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "gui/HeaderBar.h"
#include "gui/MainWindow.h"
#include "gui/UpdateBalloon.h"
#include "gui/UpdateWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using bd::test::Route;
using bd::test::TLocalServer;

constexpr const char* kManualQuery = "id=3&ver=203&lang=ru";
constexpr const char* kAutomaticQuery = "id=3&ver=203&lang=ru&autoupdate";

json UpdateAnswer(int version, const std::string& url = "https://example.org/get") {
  return json{{"body", json{{"version", version}, {"url", url}, {"change", "Исправлены ошибки\nНовые форматы"}}.dump()},
              {"headers", {{"Content-Type", "application/json"}}}};
}

class UpdateCheckWindowTest : public ::testing::Test {
 protected:
  UpdateCheckWindowTest() { Restart(); }

  // A start of the program: the settings file read again, a new main window.
  void Restart() {
    // The old window and online scope are dropped before LoadSettings, so the new scope and window
    // are built only after the settings file has been read again.
    window_.reset();
    online_.reset();
    // Reloads from the temporary directory, with settings.ini inside it as the settings file, so a
    // test never touches the user's own settings.
    bd::LoadSettings({settingsDir_.Path().string(), "", settingsDir_ / "settings.ini"});
    online_ = std::make_unique<bd::test::TOnlineSettingsScope>();
    // Only the constructor's call runs with no server. After Serve, each restart sets the running
    // server's address again on the fresh online scope.
    if (server_) online_->Set("UpdateService", server_->Address());
    window_ = std::make_unique<MainWindow>();
  }
  // Any earlier server is replaced. The ASSERT ends only this helper when it fails, so the test
  // goes on against a server that is not running.
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    online_->Set("UpdateService", server_->Address());
  }
  HeaderBar& Header() const { return *window_->Header(); }
  // findChildren looks through the whole tree under the main window, so the count includes every
  // balloon it still owns, shown or not.
  QList<UpdateBalloon*> Balloons() const { return window_->findChildren<UpdateBalloon*>(); }
  // Runs the menu item; `inWindow` is called with the update window when it opens.
  void CheckByHand(const std::function<void(UpdateWindow&)>& inWindow = {}) {
    bool windowSeen = false;
    // A zero-delay shot runs when an event loop next turns. Here that is the modal loop the menu
    // item opens. If no update window is the active modal widget at that moment, the lambda does
    // nothing.
    QTimer::singleShot(0, [&] {
      auto* window = qobject_cast<UpdateWindow*>(QApplication::activeModalWidget());
      if (!window) return;
      windowSeen = true;
      if (inWindow) inWindow(*window);
      // The callback may already have closed the window, for example by a button. Only a window
      // still open is rejected, which lets trigger() below return.
      if (window->isVisible()) window->reject();
    });
    Header().UpdateCheckItem()->trigger();
    // With the default empty callback the test expects no update window at all, as when the check
    // fails and only a message is shown.
    EXPECT_EQ(windowSeen, static_cast<bool>(inWindow));
  }

  // Members are destroyed in reverse order: the window first, then the server, the scope and the
  // interface, and the settings directory last.
  bd::test::TTempDir settingsDir_;
  bd::test::TScriptedInterface ui_;
  std::unique_ptr<bd::test::TOnlineSettingsScope> online_;
  std::unique_ptr<TLocalServer> server_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(UpdateCheckWindowTest, NewerVersionShowsTheMarkerAndTheBalloonOnceAcrossRestarts) {
  Serve({Route("/api/apps.php", UpdateAnswer(204), kAutomaticQuery)});
  // Before any check the timer is set to 10 seconds. After the first automatic check it becomes
  // one hour (3'600'000 ms).
  EXPECT_EQ(window_->UpdateTimer()->interval(), 10'000);
  EXPECT_FALSE(Header().UpdateNoticeShown());
  EXPECT_EQ(Header().UpdateCheckItem()->text(), "Проверить обновление");

  // The check is run directly rather than by waiting for the timer.
  window_->RunAutomaticUpdateCheck();
  EXPECT_EQ(window_->UpdateTimer()->interval(), 3'600'000);
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_TRUE(Header().UpdateNoticeShown());
  // The menu item's text changes from its usual wording to the announcement, and it gains an icon.
  EXPECT_EQ(Header().UpdateCheckItem()->text(), "Доступна новая версия");
  EXPECT_FALSE(Header().UpdateCheckItem()->icon().isNull());
  ASSERT_EQ(Balloons().size(), 1);
  EXPECT_TRUE(Balloons().front()->isVisible());
  EXPECT_EQ(Balloons().front()->Title(), "Обновление");
  EXPECT_EQ(Balloons().front()->Text(), "Доступна новая версия");
  // The automatic check reports through the marker and the balloon only, never through a message.
  EXPECT_TRUE(ui_.Messages.empty());

  // The next hour: the version is announced, nothing is asked, no second balloon.
  window_->RunAutomaticUpdateCheck();
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_EQ(Balloons().size(), 1);

  // The notice and the date were written to the settings file.
  Restart();
  // The marker comes back from the reloaded settings file alone; the second window sends no
  // request and shows no balloon.
  EXPECT_TRUE(Header().UpdateNoticeShown());
  EXPECT_EQ(Header().UpdateCheckItem()->text(), "Доступна новая версия");
  EXPECT_TRUE(Balloons().empty());
  window_->RunAutomaticUpdateCheck();
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_TRUE(Balloons().empty());

  // Eight days later the check would be due, but the announced version is not asked again.
  bd::Settings().WriteDate("Update", "LastCheck", bd::TodayDate() - 8);
  // Eight days is past the week, yet the log stays at one request.
  window_->RunAutomaticUpdateCheck();
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_TRUE(Balloons().empty());
}

TEST_F(UpdateCheckWindowTest, TheWeeklyRuleReadsTheDateOfTheSettingsFile) {
  // Version 203 equals the ver=203 the query reports, so nothing is announced and the check only
  // records its date.
  Serve({Route("/api/apps.php", UpdateAnswer(203), kAutomaticQuery)});
  window_->RunAutomaticUpdateCheck();
  EXPECT_EQ(server_->Log().size(), 1u);
  EXPECT_FALSE(Header().UpdateNoticeShown());
  EXPECT_TRUE(Balloons().empty());

  Restart();
  window_->RunAutomaticUpdateCheck();
  // After a restart within the week, the date read from the file stops a second request.
  EXPECT_EQ(server_->Log().size(), 1u) << "checked again within the week";

  bd::Settings().WriteDate("Update", "LastCheck", bd::TodayDate() - 8);
  // The date is saved so that the Restart below, which reads the file again, sees the older date.
  bd::SaveSettings();
  Restart();
  window_->RunAutomaticUpdateCheck();
  EXPECT_EQ(server_->Log().size(), 2u);
  EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(UpdateCheckWindowTest, ManualCheckOpensTheUpdateWindowAndDropsTheMarker) {
  // The automatic and the manual check each have their own route, told apart by the query.
  Serve({Route("/api/apps.php", UpdateAnswer(204), kAutomaticQuery),
         Route("/api/apps.php", UpdateAnswer(204), kManualQuery)});
  window_->RunAutomaticUpdateCheck();
  ASSERT_TRUE(Header().UpdateNoticeShown());

  CheckByHand([](UpdateWindow& window) {
    EXPECT_EQ(window.windowTitle(), "Новая версия");
    // Version 204 is shown as 2.0.4.
    EXPECT_EQ(window.VersionLabel()->text(), "Доступна новая версия 2.0.4");
    EXPECT_EQ(window.ChangeText()->toPlainText(), "Исправлены ошибки\nНовые форматы");
    EXPECT_TRUE(window.ChangeText()->isReadOnly());
    EXPECT_EQ(window.UpdateButton()->text(), "Обновить");
  });
  EXPECT_FALSE(Header().UpdateNoticeShown());
  EXPECT_EQ(Header().UpdateCheckItem()->text(), "Проверить обновление");
  EXPECT_TRUE(Header().UpdateCheckItem()->icon().isNull());
  // The default of true means a missing key would fail this check; the manual check must have
  // written false.
  EXPECT_FALSE(bd::Settings().ReadBool("Update", "New", true));
  EXPECT_TRUE(ui_.Messages.empty());
}

TEST_F(UpdateCheckWindowTest, ADownloadAddressThatIsNoWebPageIsNotOpened) {
  // Each address gets a fresh server, and the message list is cleared so each turn counts only its
  // own message.
  for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "", "http://"}) {
    Serve({Route("/api/apps.php", UpdateAnswer(204, address), kManualQuery)});
    ui_.Messages.clear();
    CheckByHand([](UpdateWindow& window) {
      window.UpdateButton()->click();
      // A window still open shows the click did not take the path that opens the address.
      // CheckByHand then rejects it.
      EXPECT_TRUE(window.isVisible()) << "the window closed as if the address had opened";
    });
    ASSERT_EQ(ui_.Messages.size(), 1u) << address;
    // The message ends with the address exactly as the answer gave it.
    EXPECT_EQ(ui_.Messages.front().Text, std::string("Не удалось открыть адрес загрузки: ") + address);
  }
}

TEST_F(UpdateCheckWindowTest, AnUnreachableServiceIsSilentOnTheTimerAndAMessageByHand) {
  std::string address;
  {
    // The server is started only to get a free address and is stopped as the block ends, so
    // nothing listens there afterwards.
    TLocalServer gone({});
    ASSERT_TRUE(gone.Running());
    address = gone.Address();
  }
  online_->Set("UpdateService", address);
  window_->RunAutomaticUpdateCheck();
  EXPECT_TRUE(ui_.Messages.empty());
  EXPECT_FALSE(Header().UpdateNoticeShown());
  EXPECT_TRUE(Balloons().empty());
  Restart();
  // The default of 0 would fail unless the failed check stored today's date.
  EXPECT_EQ(bd::Settings().ReadDate("Update", "LastCheck", 0), bd::TodayDate()) << "a failed check waits a week too";

  // Restart built a new online scope, and server_ is null here, so the unreachable address has to
  // be set again.
  online_->Set("UpdateService", address);
  CheckByHand();
  ASSERT_EQ(ui_.Messages.size(), 1u);
  // The manual check reports the failure with the connection error's number in the text.
  EXPECT_EQ(ui_.Messages.front().Text, "Не удалось проверить обновление. Ошибка №10061");
  EXPECT_EQ(ui_.Messages.front().Caption, "Ошибка");
}

TEST_F(UpdateCheckWindowTest, ClosingTheMainWindowEndsASilentCheck) {
  // The answer would announce a version, were it waited for.
  Serve({Route("/api/apps.php", json{{"delay", 5}, {"body", UpdateAnswer(204)["body"]}}, kAutomaticQuery)});
  window_->show();
  // The program's waits let the window handle its events, as main() sets up.
  bd::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  // The close is due 100 ms later. It can only run because the hook turns the event loop during
  // the check's wait.
  QTimer::singleShot(100, window_.get(), &QWidget::close);
  window_->RunAutomaticUpdateCheck();
  // The hook is removed so later waits no longer turn the event loop.
  bd::SetProcessMessagesHook({});
  EXPECT_FALSE(window_->isVisible());
  EXPECT_FALSE(Header().UpdateNoticeShown());
  EXPECT_TRUE(Balloons().empty());
  // With a default of false, this passes only if no announcement was stored by the ended check.
  EXPECT_FALSE(bd::Settings().ReadBool("Update", "New", false));
}

}  // namespace
