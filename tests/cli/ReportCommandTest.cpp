/*
 * Runs the report command end to end on MP3 files tagged by the Song helper, all sharing one album
 * and year. A test uses either a shipped template, named by its display name, or its own templates
 * written as INI text into the settings folder: a [name] section whose Header, Body and Footer
 * values hold <field> masks and escaped line breaks. Results are checked on standard output, on
 * the bytes and encoding of the -o file, and on exit codes and error text.
 */
#include "CliTestSupport.h"

#include "base/Text.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

class ReportCommandTest : public test::TBdtagTest {
 protected:
  std::string Song(const std::string& name, const std::string& artist, const std::string& title,
                   const std::string& track) {
    TSong song;
    song.Artist = artist;
    song.Title = title;
    song.Track = track;
    song.Album = "Группа крови";
    song.Year = "1988";
    return Mp3(name, song);
  }

  // Templates of the test's own; the settings folder then gets no factory files.
  void WriteTemplates(const std::string& ini) const { config.WriteFile("Brevant Durova/Reports.ini", ini); }
};

TEST_F(ReportCommandTest, TheShippedTrackListListsAFolderInNameOrder) {
  // Written out of order, so the expected 01-then-02 lines show that the report follows file
  // names.
  Song("album/02.mp3", "Кино", "Закрой за мной дверь", "2");
  Song("album/01.mp3", "Кино", "Группа крови", "1");
  const auto result = Bdtag({"report", "--template", "СПИСОК ТРЕКОВ", dir / "album"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  // The total size depends on the tags' padding.
  EXPECT_TRUE(result.Out.starts_with("Кино — Группа крови (1988)\n\n"
                                     "01. Кино — Группа крови (00:00)\n"
                                     "02. Кино — Закрой за мной дверь (00:00)\n"
                                     "\nТреков: 2, время: 00:00, размер: 0."))
      << result.Out;
  EXPECT_TRUE(result.Out.ends_with(" МБ\n")) << result.Out;
}

TEST_F(ReportCommandTest, TheShippedHtmlPageEscapesTagsAndIsUtf8) {
  // '&', '<' and '>' must each reach the title element as an HTML entity.
  Song("album/01.mp3", "AC/DC & <Friends>", "Back in Black", "1");
  const std::string page = dir / "out/album.html";
  std::filesystem::create_directories(dir / "out");
  const auto result = Bdtag({"report", "--template", "Альбом (html)", "-o", page, dir / "album"});
  ASSERT_EQ(result.ExitCode, 0) << result.Err;
  const std::string bytes = test::ReadWholeFile(page);
  ASSERT_TRUE(bytes.starts_with(text::kUtf8Bom));
  EXPECT_NE(bytes.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(bytes.find("<title\tlang=\"ru\">AC/DC &amp; &lt;Friends&gt; — Группа крови</title>"), std::string::npos)
      << bytes;
  EXPECT_NE(bytes.find("<td>Back in Black</td>"), std::string::npos);
  EXPECT_NE(bytes.find("Треков: 1"), std::string::npos);
}

TEST_F(ReportCommandTest, AFileIsInTheCodePageWhenItHoldsTheTextAndPathsAreRelativeToIt) {
  WriteTemplates("[Files]\r\nHeader=<count>\\r\\n\r\nBody=<filename relative> <artist>\\r\\n\r\n");
  const std::string song = Song("album/01.mp3", "Кино", "Группа крови", "1");
  const std::string report = dir / "reports/list.txt";
  std::filesystem::create_directories(dir / "reports");
  ASSERT_EQ(Bdtag({"report", "--template", "files", "-o", report, song}).ExitCode, 0);
  // The report sits in reports/, so the song's path is ../album/01.mp3. Cyrillic text fits the
  // code page, so the whole file is expected in it.
  EXPECT_EQ(test::ReadWholeFile(report), text::ToCodePage("1\n../album/01.mp3 Кино\n"));

  // This rewrites the same file with Japanese text, and the expected bytes switch to UTF-8 behind
  // a BOM.
  Song("album/01.mp3", "君の名は", "Группа крови", "1");
  ASSERT_EQ(Bdtag({"report", "--template", "files", "-o", report, song}).ExitCode, 0);
  EXPECT_EQ(test::ReadWholeFile(report), std::string(text::kUtf8Bom) + "1\n../album/01.mp3 君の名は\n");
}

TEST_F(ReportCommandTest, UnreadFilesAreSaidAndTheOthersStillReported) {
  WriteTemplates("[Titles]\r\nBody=<title>\\r\\n\r\nFooter=<count>\r\n");
  const std::string song = Song("01.mp3", "Кино", "Группа крови", "1");
  const auto result = Bdtag({"report", "--template", "Titles", dir / "missing.mp3", song});
  EXPECT_EQ(result.ExitCode, 1);
  // The count of 1 shows the unread file is neither printed nor counted, while exit code 1 still
  // marks its failure.
  EXPECT_EQ(result.Out, "Группа крови\n1");
  EXPECT_NE(result.Err.find("missing.mp3"), std::string::npos) << result.Err;
}

TEST_F(ReportCommandTest, UsageErrors) {
  WriteTemplates("[Titles]\r\nBody=<title>\r\n");
  const std::string song = Song("01.mp3", "Кино", "Группа крови", "1");
  ExpectUsageError({"report", song});
  ExpectUsageError({"report", "--template", "Titles"});
  ExpectUsageError({"report", "--template", "Titles", "--json", song});
  // An unknown template exits with 2, and the message lists the existing names, here the one
  // written above.
  const auto unknown = Bdtag({"report", "--template", "Nope", song});
  EXPECT_EQ(unknown.ExitCode, 2);
  EXPECT_NE(unknown.Err.find("Titles"), std::string::npos) << "names the templates there are: " << unknown.Err;
}

}  // namespace
}  // namespace bd
