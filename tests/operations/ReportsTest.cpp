// Reports: template texts stored in Reports.ini and read back, the extension a name
// gives, the report built over the selected songs and the bytes of its file.

#include "operations/Reports.h"

#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "model/SongListView.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

// Each text must come back unchanged after encoding and decoding. The stored form must hold no CR
// or LF, and trimming must not change it, because the INI file trims values. This covers texts
// with leading or trailing blanks and tabs, a trailing backslash, and a literal
// backslash-r-backslash-n.
TEST(ReportTemplateText, EveryTextReadsBackAsWritten) {
  const std::string texts[] = {
      "<html>\n<body>\n",
      "a literal \\r\\n is no line break",
      "C:\\music\\",
      "  <li><title></li>\n",
      "\t<td><durat></td> ",
      " ",
      "",
  };
  for (const std::string& text : texts) {
    const std::string stored = EncodeTemplateText(text);
    EXPECT_EQ(stored.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_EQ(text::Trim(stored), stored) << "the file would trim " << text;
    EXPECT_EQ(DecodeTemplateText(stored), text) << stored;
  }
}

TEST(ReportTemplateText, LineBreaksOfAnyKindAreStoredAsCrLfText) {
  // Each of CRLF, CR and LF becomes the four characters \r\n.
  EXPECT_EQ(EncodeTemplateText("a\r\nb\rc\nd"), "a\\r\\nb\\r\\nc\\r\\nd");
  // As other programs write the file: each stored break reads as a line break.
  EXPECT_EQ(DecodeTemplateText("<track>. <title>\\r\\n"), "<track>. <title>\n");
  // Other backslashes of such files are kept.
  EXPECT_EQ(DecodeTemplateText("C:\\music\\new"), "C:\\music\\new");
}

class ReportTemplatesFile : public ::testing::Test {
 protected:
  // Settings point at a temporary folder, so Reports.ini belongs to the test.
  void SetUp() override { LoadSettings({dir_.Path().string(), "", dir_ / "settings.ini"}); }

  test::TTempDir dir_;
};

TEST_F(ReportTemplatesFile, TemplatesSurviveTheFileAndNamesIgnoreLetterCase) {
  const TReportTemplate album{"<album>\n\n", "  <track 2d>. <title>\n", "\\r\\n <count>"};
  TReportTemplates written;
  written.Load();
  written.Write("Альбом (html)", album);
  // A template with all parts empty is still written and listed.
  written.Write("список треков", {});
  ASSERT_TRUE(written.Save());

  TReportTemplates read;
  read.Load();
  EXPECT_EQ(read.Names(), (std::vector<std::string>{"Альбом (html)", "список треков"}));
  // Exists, Read and Erase ignore letter case, shown here with upper- and lower-case Cyrillic.
  EXPECT_TRUE(read.Exists("АЛЬБОМ (HTML)"));
  EXPECT_EQ(read.Read("альбом (html)"), album);
  read.Erase("Альбом (HTML)");
  EXPECT_FALSE(read.Exists("Альбом (html)"));
}

TEST(ReportTemplatesChanged, IsSetUntilTakenAndByEveryMark) {
  // The flag is one shared value: each take returns it and clears it, and each mark sets it again.
  MarkReportTemplatesChanged();
  EXPECT_TRUE(TakeReportTemplatesChanged());
  EXPECT_FALSE(TakeReportTemplatesChanged());
  MarkReportTemplatesChanged();
  EXPECT_TRUE(TakeReportTemplatesChanged());
}

TEST(ReportExtension, ComesFromTheParenthesesThatEndTheName) {
  const std::pair<const char*, const char*> cases[] = {
      {"Список треков", "txt"}, {"Альбом (html)", "html"}, {"Album (HTML)", "html"},
      {"a (b) (Csv)", "csv"},   {"a (b) c", "txt"},        {"broken (", "txt"},
      {"empty ()", "txt"},      {"path (a/b)", "txt"},     {"dots (tar.gz)", "txt"},
  };
  // The extension is the text in the final parentheses, in lower case. It falls back to "txt" when
  // the parentheses do not end the name, are unclosed or empty, or hold "/" or ".".
  for (const auto& [name, extension] : cases) EXPECT_EQ(ReportExtension(name), extension) << name;
}

class ReportBuilding : public ::testing::Test {
 protected:
  void AddSong(const std::string& title, const std::string& artist, bool selected = true) {
    TSong song;
    song.FileName = "/music/" + title + ".mp3";
    song.Title = title;
    song.Artist = artist;
    song.Album = "Album";
    song.Year = "1999";
    song.Performance.Duration = 61.5;
    song.Performance.FileSize = 1000;
    songs.push_back(song);
    TListItem row;
    // The row's Data is the song's 1-based position, the size of songs after push_back.
    row.Data = static_cast<int>(songs.size());
    row.Selected = selected;
    view.Add(row);
  }

  TListView view{FileSongColumns()};
  TSongs songs;
};

TEST_F(ReportBuilding, HeaderAndFooterSeeWhatTheSelectedSongsShare) {
  AddSong("One", "A");
  AddSong("Skipped", "C", false);
  AddSong("Two", "B");
  TListItem folderRow;  // selected, but no song
  folderRow.Selected = true;
  view.Add(folderRow);

  const TReportTemplate report{"[<artist>|<album>|<year>|<COUNT>|<Count>]\n", "<num>. <title>\n",
                               "<durat> <size bt> <count>"};
  // Artists A and B differ, so <artist> is empty, while album and year agree. <count> in any
  // letter case gives 2, because the unselected song and the songless row are left out. The
  // duration is 2 × 61.5 = 123 s, shown as 02:03, and the size is 2 × 1000 bytes.
  EXPECT_EQ(BuildReport(report, view, songs), "[|Album|1999|2|2]\n1. One\n2. Two\n02:03 2000 2");
}

TEST_F(ReportBuilding, NoSelectedSongsGiveAnEmptyBodyAndCountZero) {
  AddSong("One", "A", false);
  // With no song selected the body is empty, the count is 0 and the duration 00:00.
  EXPECT_EQ(BuildReport({"<count> songs\n", "<title>\n", "<durat>"}, view, songs), "0 songs\n00:00");
}

TEST_F(ReportBuilding, CountInAValueIsNoToken) {
  AddSong("<count>", "A");
  // A title that reads "<count>" goes in as literal text and is not expanded.
  EXPECT_EQ(BuildReport({"<count>", "<title>", ""}, view, songs), "1<count>");
}

TEST_F(ReportBuilding, MarkupReportsEscapeValuesButNotTheTemplate) {
  AddSong("Rock & <Roll>", "\"Q\"");
  const TReportTemplate report{"<h1><artist></h1>", "<td><title></td><td><comment></td>", ""};
  // For html, the value's &, <, > and " are escaped, while the template's tags stay as written.
  EXPECT_EQ(BuildReport(report, view, songs, "html"),
            "<h1>&quot;Q&quot;</h1><td>Rock &amp; &lt;Roll&gt;</td><td><comment></td>");
  // For txt, values go in as they are.
  EXPECT_EQ(BuildReport(report, view, songs, "txt"), "<h1>\"Q\"</h1><td>Rock & <Roll></td><td><comment></td>");
}

TEST(ReportFileBytes, CodePageOnlyWhenItHoldsEveryCharacter) {
  ASSERT_TRUE(text::SetCodePage("windows-1251"));
  const std::string russian = "Кино — Группа крови";
  // windows-1251 can hold every character of this text, so the file is in that code page with no
  // byte order mark.
  EXPECT_EQ(ReportFileBytes(russian, "txt"), text::ToCodePage(russian));
  const std::string japanese = "Кино / 君の名は";
  // The Japanese characters do not fit the code page, so the bytes are UTF-8 with a byte order
  // mark.
  EXPECT_EQ(ReportFileBytes(japanese, "txt"), std::string(text::kUtf8Bom) + japanese);
  // HTML declares UTF-8, whatever the code page could hold.
  EXPECT_EQ(ReportFileBytes(russian, "html"), std::string(text::kUtf8Bom) + russian);
}

}  // namespace
}  // namespace bd
