/*
 * Tests lyrics extraction and the lyrics site search. ExtractLyrics takes a page and a "key=value"
 * rule, finds the element the rule names and renders its text with CRLF line ends. TLyricsSearch
 * loads a JSON service file whose "data" array lists sites and expands a site's URL mask through
 * the function given to its constructor. It then fetches the page and extracts the block, keeping
 * the text, the address asked, and a reason on failure. The site tests use a local server with the
 * online settings scoped to each test.
 */
#include "LocalServer.h"
#include "TestSupport.h"
#include "base/Base64.h"
#include "base/Text.h"
#include "base/UrlUtils.h"
#include "online/HttpClient.h"
#include "online/LyricsHtml.h"
#include "online/LyricsSearch.h"
#include "online/OnlineError.h"
#include "operations/TagNameGen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bd {
namespace {

using nlohmann::json;
using test::Answer;
using test::Route;
using test::TLocalServer;

// One extraction case: the page, the rule and the expected text, where an empty string means no
// block or no text was found.
struct TExtractCase {
  const char* Html;
  const char* Rule;
  const char* Lyrics;
};

// The element rule: which element is the block, matched whole and without letter case.
TEST(LyricsHtmlTest, RuleNamesTheFirstMatchingElement) {
  // The value must equal the whole attribute, so a class list matches only when given in full, and
  // key and value ignore letter case, Cyrillic included. A rule without "=", with an empty value,
  // or with the key name finds nothing.
  const TExtractCase cases[] = {
      {R"(<div id="LYRICS">Да</div>)", "id=lyrics", "Да"},
      {R"(<div id="lyrics-body">Нет</div>)", "id=lyrics", ""},
      {R"(<div class="lyrics big">Нет</div>)", "class=lyrics", ""},
      {R"(<div class="lyrics big">Да</div>)", "CLASS=Lyrics Big", "Да"},
      {R"(<div class="lyrics">Первый</div><div class="lyrics">Второй</div>)", "class=lyrics", "Первый"},
      // Document order: the outer element comes before the one inside it.
      {R"(<div class="t">внешний <p class="t">внутренний</p></div>)", "class=t", "внешний\r\n\r\nвнутренний"},
      {R"(<div id="Текст">Кириллица в имени</div>)", "id=текст", "Кириллица в имени"},
      {R"(<div id="lyrics">Без знака равенства</div>)", "idlyrics", ""},
      {R"(<div name="lyrics">Другой ключ</div>)", "name=lyrics", ""},
      {R"(<div id="lyrics">Пустое значение</div>)", "id=", ""},
      {R"(<div id="x">Нет такого</div>)", "id=lyrics", ""},
      {"", "id=lyrics", ""},
  };
  for (const TExtractCase& c : cases) EXPECT_EQ(ExtractLyrics(c.Html, c.Rule), c.Lyrics) << c.Html << " / " << c.Rule;
}

// The inner text as a reader sees the block.
TEST(LyricsHtmlTest, InnerTextKeepsTheLinesAReaderSees) {
  // Runs of whitespace fold into one space, and <br> ends a line, two in a row leaving an empty
  // one. Paragraphs are parted by an empty line, other blocks and table rows by a line break, and
  // table cells by a space. &nbsp; becomes a space, and <pre> keeps its spacing once the whole
  // result is trimmed. Scripts, styles, noscript, comments, hidden or display:none elements, links
  // and spans reading just "Ad" are dropped.
  const TExtractCase cases[] = {
      {"<div id=l>\n   Строка   один<br>строка\tдва<br/>\n<br>куплет два  </div>", "id=l",
       "Строка один\r\nстрока два\r\n\r\nкуплет два"},
      {"<div id=l><p>Куплет один,<br>строка два</p><p>Куплет два</p></div>", "id=l",
       "Куплет один,\r\nстрока два\r\n\r\nКуплет два"},
      {"<div id=l><div>раз</div><div>два</div><h3>[Припев]</h3>три</div>", "id=l", "раз\r\nдва\r\n[Припев]\r\nтри"},
      {"<div id=l>a<b>b</b> <i>c</i>&nbsp;&amp;&nbsp;d</div>", "id=l", "ab c & d"},
      {"<div id=l><pre>  с отступом\n\n  и пустой строкой</pre></div>", "id=l", "с отступом\r\n\r\n  и пустой строкой"},
      {"<div id=l>текст<script>var x = '<b>нет</b>';</script><style>p{}</style><noscript>включите JS</noscript>"
       "<!-- комментарий --> дальше</div>",
       "id=l", "текст дальше"},
      {"<div id=l>видно<span hidden>скрыто</span><div style=\"color:red; DISPLAY : none\">тоже</div></div>",
       "id=l", "видно"},
      {"<div id=l>Строка<br><span>Ad</span><br><span> Ad </span>Конец <a href='/x'>ссылка</a>!</div>", "id=l",
       "Строка\r\n\r\nКонец !"},
      {"<div id=l><span>Adele</span> <span><b>A</b>d</span></div>", "id=l", "Adele"},
      {"<table id=l><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "id=l", "a b\r\nc"},
      {"<div id=l><ul><li>раз<li>два</ul></div>", "id=l", "раз\r\nдва"},
      {"<div id=l>\r\n\r\n   </div>", "id=l", ""},
      // The block itself may be hidden by the page: the rule named it.
      {"<div id=l style='display:none'>Слова</div>", "id=l", "Слова"},
  };
  for (const TExtractCase& c : cases) EXPECT_EQ(ExtractLyrics(c.Html, c.Rule), c.Lyrics) << c.Html;
}

// The layouts of lyrics sites: a block beside menus, ads and scripts, in an unclosed,
// sloppy document.
TEST(LyricsHtmlTest, BlockIsCutOutOfAWholeSitePage) {
  // A whole page: the block holds br lines, an ad span, a nested div and two unclosed <p>
  // elements, all of which end at the block's own </div>.
  const std::string page = R"(<!DOCTYPE html>
<html lang="ru"><head><meta charset="utf-8"><title>Кино — Группа крови | Тексты</title>
<script>window.dataLayer = [{"page": "lyrics"}];</script>
<style>.lyrics-body { white-space: normal }</style></head>
<body><div class="menu"><a href="/">Главная</a> | <a href="/a">Исполнители</a></div>
<div id="content"><h1>Кино — Группа крови</h1>
<div class="ad-slot"><span>Ad</span><iframe src="https://ads.example/x"></iframe></div>
<div id="lyrics_text" class="lyrics-body js-share">
Тёплое место, но улицы ждут<br>
Отпечатков наших ног.<br>
Звёздная пыль - на сапогах.<br>
<br>
<span class="ad">Ad</span>
<div class="chorus">Группа крови - на рукаве,<br>
Мой порядковый номер - на рукаве,<br></div>
<p>Пожелай мне удачи в бою, <a href="/x">пожелай мне</a>
<p>Не остаться в этой траве
</div>
<div class="comments"><p>Комментарии (3)</div>
</body></html>)";
  EXPECT_EQ(ExtractLyrics(page, "id=lyrics_text"),
            "Тёплое место, но улицы ждут\r\nОтпечатков наших ног.\r\nЗвёздная пыль - на сапогах.\r\n\r\n"
            "Группа крови - на рукаве,\r\nМой порядковый номер - на рукаве,\r\n\r\n"
            "Пожелай мне удачи в бою,\r\n\r\nНе остаться в этой траве");
  // The full class attribute picks the same block; a single class out of it picks none.
  EXPECT_EQ(ExtractLyrics(page, "class=lyrics-body js-share"), ExtractLyrics(page, "id=lyrics_text"));
  EXPECT_EQ(ExtractLyrics(page, "class=lyrics-body"), "");
}

// A page nesting elements far deeper than any real one is cut there, still quickly;
// the text before the cut is kept.
TEST(LyricsHtmlTest, HostileNestingIsCut) {
  // 200000 nested divs reach the depth cut: the text before the cut survives and the deeper text
  // is dropped.
  std::string page = "<div id=l>Слова до<br>";
  for (int i = 0; i < 200000; ++i) page += "<div>";
  page += "глубоко";
  EXPECT_EQ(ExtractLyrics(page, "id=l"), "Слова до");

  // Closing tags that match no open element do not end the block early.
  std::string stray = "<div id=l>начало";
  for (int i = 0; i < 200; ++i) stray += "<div>";
  for (int i = 0; i < 100000; ++i) stray += "x</b>";
  EXPECT_TRUE(ExtractLyrics(stray, "id=l").starts_with("начало\r\nx"));

  // Raw text and comments do not count as nesting.
  std::string script = "<div id=l>видно<script>";
  for (int i = 0; i < 1000; ++i) script += "<div>";
  script += "</SCRIPT><!--";
  for (int i = 0; i < 1000; ++i) script += "<div>";
  script += "--> и это</div>";
  // The 1000 divs inside the script and inside the comment open nothing, so the closing </div>
  // still ends the block; </SCRIPT> closes the raw text despite its letter case.
  EXPECT_EQ(ExtractLyrics(script, "id=l"), "видно и это");
}

// Uses the compile-time source directory directly, without the BD_SOURCE_DIR override.
std::string ShippedServiceFile() { return std::string(BD_TEST_ONLINE_SOURCE_DIR) + "/default-settings/lyrics.js"; }

std::string ExpandMask(std::string_view mask, const TSong& song) { return MaskToText(mask, song); }

TEST(LyricsSearchTest, ShippedServiceFileListsUsableSites) {
  TLyricsSearch search(ExpandMask);
  ASSERT_TRUE(search.LoadFromFile(ShippedServiceFile()));
  ASSERT_GE(search.ServiceCount(), 2);
  TSong song;
  // Spaces and apostrophes in artist and title check that each site's mask leaves none of them raw
  // in the address.
  song.Artist = "Guns N' Roses";
  song.Title = "Sweet Child O' Mine";
  for (int i = 0; i < search.ServiceCount(); ++i) {
    const TLyricsService& service = search.Service(i);
    EXPECT_FALSE(service.Name.empty());
    EXPECT_TRUE(service.LyricsBlock.starts_with("id=") || service.LyricsBlock.starts_with("class="))
        << service.LyricsBlock;
    const std::string address = ExpandMask(service.URL, song);
    EXPECT_TRUE(address.starts_with("https://")) << address;
    EXPECT_EQ(address.find_first_of(" '<>\""), std::string::npos) << address;
    // An icon file: reserved 0, type 1 (icon), at least one image.
    const std::string icon = search.GetIcon(i);
    // 22 bytes is the 6-byte icon header plus one 16-byte directory entry, the least a file with
    // one image can have.
    ASSERT_GE(icon.size(), 22u) << service.Name;
    EXPECT_EQ(icon.substr(0, 4), std::string("\0\0\1\0", 4)) << service.Name;
  }
  // Indexes past either end give an empty icon instead of failing.
  EXPECT_EQ(search.GetIcon(search.ServiceCount()), "");
  EXPECT_EQ(search.GetIcon(-1), "");
}

TEST(LyricsSearchTest, ServiceFileVariants) {
  test::TTempDir dir;
  TLyricsSearch search(ExpandMask);
  const std::string utf16 = text::ToUtf16Bytes(
      R"({"data": [{"name": "Тексты", "url": "http://x/<artist>", "lyricsblock": "id=t", "image": ""}]})", false);
  // The FF FE byte order mark goes ahead of the UTF-16 text, and the Cyrillic name must survive
  // the decoding.
  ASSERT_TRUE(search.LoadFromFile(dir.WriteFile("utf16.js", "\xFF\xFE" + utf16)));
  ASSERT_EQ(search.ServiceCount(), 1);
  EXPECT_EQ(search.Service(0).Name, "Тексты");

  ASSERT_TRUE(search.LoadFromFile(dir.WriteFile("empty.js", R"({"data": []})")));
  EXPECT_EQ(search.ServiceCount(), 0);

  // A missing file empties the list.
  ASSERT_TRUE(search.LoadFromFile(dir.WriteFile("one.js", R"({"data": [{"name": "a"}]})")));
  EXPECT_EQ(search.ServiceCount(), 1);
  // It returns false instead of throwing, unlike the broken and data-less files below, which throw
  // EOnlineError.
  EXPECT_FALSE(search.LoadFromFile(dir / "missing.js"));
  EXPECT_EQ(search.ServiceCount(), 0);

  EXPECT_THROW(search.LoadFromFile(dir.WriteFile("broken.js", R"({"data": [)")), EOnlineError);
  EXPECT_THROW(search.LoadFromFile(dir.WriteFile("nodata.js", R"({"services": []})")), EOnlineError);
}

TEST(LyricsSearchTest, ErrorCodesGiveTheReasons) {
  // Only 301 maps to the not-found reason; 302 and 500 get the numbered form.
  EXPECT_EQ(LyricsErrorText(301), "Эта песня не найдена");
  EXPECT_EQ(LyricsErrorText(404), "Не найдено");
  EXPECT_EQ(LyricsErrorText(kErrorConnectionReset), "Соединение разорвано");
  EXPECT_EQ(LyricsErrorText(kErrorHostNotFound), "Сервер не найден");
  EXPECT_EQ(LyricsErrorText(500), "Ошибка №500");
  EXPECT_EQ(LyricsErrorText(302), "Ошибка №302");
}

// A service file whose one site is the local server.
class LyricsSiteTest : public ::testing::Test {
 protected:
  // Each call replaces the server, and with it the routes, then writes a one-site service file.
  // The URL mask turns spaces in artist and title into hyphens before they are encoded into the
  // path.
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes, false);
    ASSERT_TRUE(server_->Running());
    const json file = {{"data",
                        {{{"name", "Local"},
                          {"url", server_->Address() + "/lyrics/<artist spaceto- url>/<title spaceto- url>.html"},
                          {"lyricsblock", "id=lyrics"},
                          {"image", ""}}}}};
    ASSERT_TRUE(search_.LoadFromFile(dir_.WriteFile("lyrics.js", file.dump())));
  }
  bool Lookup(const std::string& artist, const std::string& title) { return search_.LyricsLookup(0, artist, title); }

  test::TTempDir dir_;
  // Members are destroyed in reverse order, so the search and the server go before the settings
  // are restored.
  test::TOnlineSettingsScope settings_;
  std::unique_ptr<TLocalServer> server_;
  TLyricsSearch search_{ExpandMask};
};

TEST_F(LyricsSiteTest, CyrillicPagesInTheirDeclaredCodePages) {
  const std::string page = "<html><body><div id=lyrics>Группа крови<br>на рукаве</div></body></html>";
  // The server matches the path as sent: percent-encoded.
  const std::string kino = "/lyrics/" + URLEncode("Кино") + "/";
  Serve({Route(kino + URLEncode("Группа-крови") + ".html",
               json{{"body", page},
                    {"encoding", "windows-1251"},
                    {"headers", {{"Content-Type", "text/html; charset=windows-1251"}}}}),
         Route(kino + URLEncode("Звезда") + ".html",
               json{{"body", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
                             "</head><body><div id=lyrics>Звезда по имени Солнце</div></body></html>"},
                    {"headers", {{"Content-Type", "text/html"}}}}),
         Route(kino + URLEncode("Кукушка") + ".html",
               json{{"body", "<html><head><meta charset=\"windows-1251\"></head><body><div id=lyrics>Песен ещё "
                             "ненаписанных</div></body></html>"},
                    {"encoding", "windows-1251"},
                    {"headers", {{"Content-Type", "text/html"}}}})});
  // The artist's surrounding spaces are trimmed and the title's space becomes a hyphen, or the
  // path would match no route.
  ASSERT_TRUE(Lookup("  Кино ", "Группа крови"));
  EXPECT_EQ(search_.Lyrics(), "Группа крови\r\nна рукаве");
  EXPECT_EQ(search_.LyricsErrorMsg(), "");
  EXPECT_EQ(search_.LyricsURL(), server_->Address() + "/lyrics/%D0%9A%D0%B8%D0%BD%D0%BE/"
                                                      "%D0%93%D1%80%D1%83%D0%BF%D0%BF%D0%B0-%D0%BA%D1%80%D0%BE%D0%B2%D0%B8.html");
  // The header names no charset here, so the meta http-equiv tag decides; on the next page a meta
  // charset names windows-1251 and the body is sent in it.
  ASSERT_TRUE(Lookup("Кино", "Звезда"));
  EXPECT_EQ(search_.Lyrics(), "Звезда по имени Солнце");
  ASSERT_TRUE(Lookup("Кино", "Кукушка"));
  EXPECT_EQ(search_.Lyrics(), "Песен ещё ненаписанных");
}

TEST_F(LyricsSiteTest, FailuresGiveReasonsNotExceptions) {
  // Each title maps to a reason: Missing has no route and gets 404, Closed has the server drop the
  // connection, and a block that is absent or holds only a link counts as empty text.
  Serve({Route("/lyrics/A/Moved.html", json{{"status", 301}, {"headers", {{"Location", "/lyrics/A/Found.html"}}}}),
         Route("/lyrics/A/Found.html", Answer(200, "<div id=lyrics>Не должно прийти</div>", "text/html")),
         Route("/lyrics/A/Broken.html", Answer(500, "oops")),
         Route("/lyrics/A/Closed.html", json{{"close", true}}),
         Route("/lyrics/A/NoBlock.html", Answer(200, "<div id=other>Текст</div>", "text/html")),
         Route("/lyrics/A/Blank.html", Answer(200, "<div id=lyrics> <a href=x>только ссылка</a> </div>", "text/html"))});
  const struct {
    const char* Title;
    const char* Reason;
  } cases[] = {
      {"Moved", "Эта песня не найдена"}, {"Missing", "Не найдено"},   {"Broken", "Ошибка №500"},
      {"Closed", "Соединение разорвано"}, {"NoBlock", "Пустый текст"}, {"Blank", "Пустый текст"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Lookup("A", c.Title)) << c.Title;
    EXPECT_EQ(search_.LyricsErrorMsg(), c.Reason) << c.Title;
  }
  // The 301 was not followed.
  for (const json& request : server_->Log()) EXPECT_NE(request["path"], "/lyrics/A/Found.html");
}

TEST_F(LyricsSiteTest, WithoutProjectAddressThePageIsStillAsked) {
  Serve({Route("/lyrics/A/B.html", Answer(200, "<div id=lyrics>x</div>", "text/html"))});
  // ProjectAddress is cleared after the service file loads; the page must still be fetched.
  settings_.Set("ProjectAddress", "");
  ASSERT_TRUE(Lookup("A", "B"));
  EXPECT_EQ(search_.Lyrics(), "x");
  ASSERT_EQ(server_->Log().size(), 1u);
  // With no project address, the User-Agent carries only the program name and version.
  EXPECT_EQ(server_->Log()[0]["headers"]["User-Agent"], "Brevant Durova/" BD_VERSION_TEXT);
}

}  // namespace
}  // namespace bd
