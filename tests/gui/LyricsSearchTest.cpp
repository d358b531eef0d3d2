// The lyrics page's "Искать в интернете" and its sites' menu against local lyrics
// sites: one song's lyrics go into the field and are saved with it, several songs'
// lyrics go into their files at once, and the songs without them are named.

#include "OnlineEditorFixture.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace bd::test {
namespace {

using nlohmann::json;

// A route response for the local server: an HTML body sent with a UTF-8 HTML content type.
json Page(const std::string& html) {
  return json{{"body", html}, {"headers", {{"Content-Type", "text/html; charset=utf-8"}}}};
}

class LyricsSearchGuiTest : public TOnlineEditorTest {
 protected:
  // Two sites on the server: the first has its page at /one/..., the second at /two/....
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    // The second site's icon is a real one, that of the factory list's first site.
    const json factory = json::parse(ReadWholeFile(BD_TEST_ONLINE_SOURCE_DIR "/default-settings/lyrics.js"));
    // Artist and title are URL-encoded into the placeholders, for example "Gruppa krovi" becomes
    // "Gruppa%20krovi". lyricsblock names the attribute of the element that holds the lyrics.
    const json sites = {{"data",
                         {{{"name", "Первый сайт"},
                           {"url", server_->Address() + "/one/<artist url>/<title url>.html"},
                           {"lyricsblock", "id=lyrics"},
                           {"image", ""}},
                          {{"name", "Второй сайт"},
                           {"url", server_->Address() + "/two/<artist url>-<title url>"},
                           {"lyricsblock", "class=text"},
                           {"image", factory["data"][0]["image"]}}}}};
    // Written to the temporary folder and loaded only by StartWithSites.
    servicesFile_ = dir.WriteFile("lyrics.js", sites.dump());
  }
  // Starts the window with the two sites in the menu.
  void StartWithSites() {
    Start();
    // The services are loaded after Start because the tag editor exists only once the window is
    // built.
    window->TagEditor().LoadLyricsServices(servicesFile_);
    ShowEditorPage(TEditorPage::Lyrics);
  }
  QToolButton& SearchButton() { return *window->TagEditor().LyricsSearchButton(); }
  // The menu: the found page's address, a separator, then the sites.
  QList<QAction*> Menu() { return SearchButton().menu()->actions(); }
  static TSong Song(std::string artist, std::string title) {
    TSong song;
    song.Artist = std::move(artist);
    song.Title = std::move(title);
    return song;
  }

  std::unique_ptr<TLocalServer> server_;
  std::string servicesFile_;
};

TEST_F(LyricsSearchGuiTest, OneSongsLyricsFromTheFirstSiteThatHasThemAreSavedWithIt) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // Only the second site serves this song, so the first site's request finds nothing and the
  // search moves on.
  Serve({Route("/two/Kino-Gruppa%20krovi",
               Page("<html><body><div class=\"text\">Тёплое место,<br>но улицы ждут<br>"
                    "<a href=\"/more\">ещё песни</a></div></body></html>"))});
  const std::string a = AddFlac("a.flac", Song("Kino", "Gruppa krovi"));
  StartWithSites();
  SelectRows({RowOf("a.flac")});
  // The menu holds four entries: the address, a separator and the two sites.
  ASSERT_EQ(Menu().size(), 4);
  EXPECT_EQ(Menu()[0]->text(), "URL");
  // The address entry stays disabled until a page has been found.
  EXPECT_FALSE(Menu()[0]->isEnabled());
  EXPECT_EQ(Menu()[2]->text(), "Первый сайт");
  EXPECT_TRUE(Menu()[2]->icon().isNull());
  EXPECT_FALSE(Menu()[3]->icon().isNull()) << "the site's icon from the service file";

  SearchButton().click();
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  // Each <br> becomes a "\r\n" line break, and the link inside the lyrics block is left out.
  EXPECT_EQ(window->TagEditor().Editor().Field(TEditorField::Lyrics).Text(), "Тёплое место,\r\nно улицы ждут");
  EXPECT_EQ(Menu()[0]->text().toStdString(), server_->Address() + "/two/Kino-Gruppa%20krovi");
  EXPECT_TRUE(Menu()[0]->isEnabled());
  EXPECT_FALSE(Menu()[2]->isChecked());
  EXPECT_TRUE(Menu()[3]->isChecked()) << "the site that had them";
  EXPECT_EQ(window->TagEditor().Editor().PageCaption(TEditorPage::Lyrics), "Слова песни *");
  // Two requests were made, and the first went to the first site.
  ASSERT_EQ(server_->Log().size(), 2u) << "the first site first";
  EXPECT_EQ(server_->Log()[0]["path"], "/one/Kino/Gruppa%20krovi.html");
  // The lyrics so far live only in the editor field; the file is unchanged until the user saves.
  EXPECT_EQ(MutagenField({a}, "lyrics").at(a), "") << "written by Сохранить, not before";

  Save();
  // The file stores the lines separated by "\n" rather than "\r\n".
  EXPECT_EQ(MutagenField({a}, "lyrics").at(a), "Тёплое место,\nно улицы ждут");
  EXPECT_EQ(Menu()[0]->text(), "URL") << "a new reading forgets the page";
  EXPECT_FALSE(Menu()[0]->isEnabled());
}

TEST_F(LyricsSearchGuiTest, SeveralSongsGetTheirLyricsWrittenAtOnceAndTheMissesAreNamed) {
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // The Pachka route closes the connection, which is reported as "Соединение разорвано". b has no
  // artist, so it is named as a miss without any request.
  Serve({Route("/one/Kino/Zvezda.html", Page("<div id=\"LYRICS\">Звезда по имени Солнце</div>")),
         Route("/one/Kino/Pachka.html", json{{"close", true}})});
  const std::string a = AddFlac("a.flac", Song("Kino", "Zvezda"));
  const std::string b = AddFlac("b.flac", Song("", "Bez artista"));
  const std::string c = AddFlac("c.flac", Song("Kino", "Pachka"));
  StartWithSites();
  SelectRows({RowOf("a.flac"), RowOf("b.flac"), RowOf("c.flac")});
  // Triggering a site entry searches that site alone, and with several rows selected it writes
  // each file directly.
  Menu()[2]->trigger();  // the first site alone
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text,
            "Не найдено для:\r\n"
            "b.flac (пустое поле название/артист)\r\n"
            "c.flac (Соединение разорвано)");
  EXPECT_EQ(ui.Messages[0].Caption, "Поиск слов песен");
  // Only a was written; each miss kept its empty lyrics.
  const auto lyrics = MutagenField({a, b, c}, "lyrics");
  EXPECT_EQ(lyrics.at(a), "Звезда по имени Солнце");
  EXPECT_EQ(lyrics.at(b), "");
  EXPECT_EQ(lyrics.at(c), "");
  // No request reached the second site, because only the first one was chosen.
  for (const json& request : server_->Log()) EXPECT_NE(request["path"].get<std::string>().substr(0, 5), "/two/");
  EXPECT_EQ(window->TagEditor().Editor().Field(TEditorField::Lyrics).Text(), "Звезда по имени Солнце")
      << "the field shows the first song's lyrics";
  EXPECT_EQ(Menu()[0]->text(), "URL") << "several songs show no single page";
}

TEST_F(LyricsSearchGuiTest, SeveralSongsAllFoundAreAnnouncedAsSaved) {
  // The attribute values differ in case from the service file ("TEXT" against "class=text"), so
  // matching the lyrics block ignores case.
  Serve({Route("/one/Kino/Zvezda.html", Page("<div id=\"lyrics\">Звезда</div>")),
         Route("/two/Kino-Pachka", Page("<p class=\"TEXT\">Пачка сигарет</p>"))});
  const std::string a = AddFlac("a.flac", Song("Kino", "Zvezda"));
  const std::string b = AddFlac("b.flac", Song("Kino", "Pachka"));
  StartWithSites();
  SelectRows({RowOf("a.flac"), RowOf("b.flac")});
  SearchButton().click();
  ASSERT_EQ(ui.Messages.size(), 1u);
  // When every song is found, one announcement is shown and both files are written without
  // pressing Сохранить.
  EXPECT_EQ(ui.Messages[0].Text, "Слова песен для выбранных файлов успешно найдены и сохранены");
  EXPECT_EQ(ui.Messages[0].Caption, "Поиск слов песен");
  EXPECT_EQ(ReadBack(a).Lyrics, "Звезда");
  EXPECT_EQ(ReadBack(b).Lyrics, "Пачка сигарет");
}

TEST_F(LyricsSearchGuiTest, ACancelKeepsWhatWasWrittenAndSaysNothing) {
  Serve({Route("/one/Kino/Zvezda.html", Page("<div id=\"lyrics\">Звезда</div>")),
         Route("/one/Kino/Pachka.html", json{{"delay", 20}, {"body", "<div id=\"lyrics\">Поздно</div>"}})});
  const std::string a = AddFlac("a.flac", Song("Kino", "Zvezda"));
  const std::string b = AddFlac("b.flac", Song("Kino", "Pachka"));
  StartWithSites();
  SelectRows({RowOf("a.flac"), RowOf("b.flac")});
  // The user cancels while the second page is held back by its site.
  SetProcessMessagesHook([&] {
    QCoreApplication::processEvents();
    if (!progress.Stop() && progress.Running() && server_->Log().size() == 2) progress.Cancel();
  });
  Menu()[2]->trigger();
  // Clears the hook so that nothing later calls a lambda holding references to this test.
  SetProcessMessagesHook({});
  // A cancel shows no message, and the progress is over with the search button enabled again.
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  EXPECT_FALSE(progress.Running());
  EXPECT_TRUE(SearchButton().isEnabled());
  EXPECT_EQ(ReadBack(a).Lyrics, "Звезда") << "written before the cancel";
  EXPECT_EQ(ReadBack(b).Lyrics, "");
  EXPECT_EQ(window->TagEditor().Editor().Field(TEditorField::Lyrics).Text(), "Звезда");
}

TEST_F(LyricsSearchGuiTest, WithoutAServiceFileTheSearchIsOffAndSaysWhy) {
  Start();
  // A missing services file turns the search off and says why in the tooltip.
  window->TagEditor().LoadLyricsServices((dir.Path() / "missing.js").string());
  EXPECT_FALSE(SearchButton().isEnabled());
  EXPECT_TRUE(SearchButton().toolTip().startsWith("Нет файла сайтов слов песен")) << SearchButton().toolTip().toStdString();
  // The sites' entries are gone, and only the address and separator remain.
  EXPECT_EQ(Menu().size(), 2) << "the address and the separator";
  // A file with an empty site list turns the search off too, with a different reason.
  window->TagEditor().LoadLyricsServices(dir.WriteFile("empty.js", R"({"data": []})"));
  EXPECT_FALSE(SearchButton().isEnabled());
  EXPECT_TRUE(SearchButton().toolTip().contains("нет сайтов")) << SearchButton().toolTip().toStdString();
}

}  // namespace
}  // namespace bd::test
