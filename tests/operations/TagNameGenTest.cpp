/*
 * Checks how a tag mask becomes text for one song: MaskToText replaces each <name modifiers> token
 * with the matching TSong field and passes anything it cannot read through unchanged. ChangeCase,
 * AddTrackWidth, IsInsideToken and DeleteChars are checked as the helpers behind the modifiers and
 * mask editing. Numbering tokens read a TMaskCounter, and the caller's order is to evaluate the
 * mask first, then call Next. Most tests are tables whose inputs are printed on failure. Two tests
 * change process-wide state, the numeric locale and the working folder, and set it back.
 */
#include "operations/TagNameGen.h"

#include "TestSupport.h"

#include <clocale>
#include <filesystem>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace bd {
namespace {

class TagNameGenTest : public ::testing::Test {
 protected:
  // The counter at the n-th place (from 0) of an operation.
  static TMaskCounter CounterAt(int place) {
    // Place 0 is a fresh counter. Place 3 calls Next three times, which <num> shows as 4.
    TMaskCounter counter;
    for (int i = 0; i < place; ++i) counter.Next();
    return counter;
  }
};

struct TTextCase {
  std::string Mask;
  std::string Title;
  std::string Expected;
};

TEST_F(TagNameGenTest, TextTokensAndTheirModifiers) {
  // spaceto_ and reg2 give the same result in either order, and extra spaces inside a token are
  // ignored. An unknown modifier is skipped, while an unknown token, an empty <> or an unclosed <
  // stays as written. Text that comes from a field is never expanded again. url percent-encodes
  // every UTF-8 byte, even ~, and urlclear keeps letters, digits and spaces.
  const TTextCase cases[] = {
      {"<Artist> - <TITLE>", "Back in Black", "AC/DC - Back in Black"},
      {"<  title   spaceto_  reg2 >", "hello world", "HELLO_WORLD"},
      {"<title reg2 spaceto_>", "hello world", "HELLO_WORLD"},
      {"<title spaceto->", "a b c", "a-b-c"},
      {"<title -to_>", "a-b", "a_b"},
      {"<title reg1>", "ГРУППА Крови", "группа крови"},
      {"<title reg2>", "группа крови", "ГРУППА КРОВИ"},
      {"<title reg3>", "ГРУППА КРОВИ. ЗВЕЗДА", "Группа крови. Звезда"},
      {"<title reg4>", "группа крови", "Группа Крови"},
      {"<title first>", "Ёлка", "Ё"},
      {"<title first>", "", ""},
      {"<title url>", "AC/DC Тест~", "AC%2FDC%20%D0%A2%D0%B5%D1%81%D1%82%7E"},
      {"<title urlclear>", "Don't (Stop)! 1.2/3?", "Dont Stop 123"},
      {"<title del()>", "(Live) Song (Remix)", "Live Song Remix"},
      {"<title delЁ>", "ёлка", "лка"},  // the whole token is lower-cased, its argument too
      {"<title unknownmodifier reg2>", "x", "X"},
      {"<comment> <title>", "x", "<comment> x"},
      {"<Comment  X> <title>", "x", "<Comment  X> x"},
      {"a < b <title>", "x", "a < b <title>"},  // " b <title" is one unknown token
      {"<title> and <unclosed", "x", "x and <unclosed"},
      {"<title>", "<artist> > <", "<artist> > <"},
      {"<>", "x", "<>"},
      {"plain", "x", "plain"},
      {"", "x", ""},
  };
  for (const TTextCase& c : cases) {
    TSong song;
    song.Artist = "AC/DC";
    song.Title = c.Title;
    EXPECT_EQ(MaskToText(c.Mask, song), c.Expected) << c.Mask << " / " << c.Title;
  }
}

TEST_F(TagNameGenTest, EveryTokenNameReadsItsField) {
  TSong song;
  song.Title = "t";
  song.Artist = "a";
  song.Album = "al";
  song.Genre = "g";
  song.Lyrics = "l";
  song.Year = "1988";
  song.Track = "7";
  song.Performance.BitRate = "VBR 190";
  // Every field holds a different value, so a token that reads the wrong field shows up in the
  // joined line.
  EXPECT_EQ(MaskToText("<title>|<artist>|<album>|<genre>|<lyrics>|<year>|<bitrate>|<track>|<num>", song),
            "t|a|al|g|l|1988|VBR 190|7|1");
  // Year and bit rate take no modifiers.
  EXPECT_EQ(MaskToText("<year 5d reg2>|<bitrate spaceto_>", song), "1988|VBR 190");
}

struct TTrackCase {
  std::string Mask;
  std::string Track;
  int Place;  // of the song in the operation, from 0
  std::string Expected;
};

TEST_F(TagNameGenTest, TrackNumbersArePaddedAndNumbered) {
  // nd pads the number to n digits and never cuts. "3/12" with 2d drops the total and gives 03,
  // 007 becomes 07, and -7 with 3d keeps the sign ahead of 007. A |start argument numbers each
  // song as start plus place, so |1 at place 2 gives 03. A start that cannot be read counts from
  // 1, so |x at place 4 gives 5. The |3 |10000 |7 case shows that the first start wins.
  const TTrackCase cases[] = {
      {"<track 2d>", "3/12", 0, "03"},
      {"<track 2d>", "12", 0, "12"},
      {"<track 2d>", "123", 0, "123"},
      {"<track 2d>", "A1", 0, "A1"},
      {"<track 2d>", "A1/12", 0, "A1"},
      {"<track 2d>", "", 0, ""},
      {"<track 2d>", "007", 0, "07"},
      {"<track 3d>", "-7", 0, "-007"},
      {"<track 0d>", "0", 0, "0"},
      {"<track>", "3/12", 0, "3/12"},  // no width, no cut
      {"<num 3d>", "", 3, "004"},
      {"<num>", "", 0, "1"},
      {"<track |10 2d>", "", 0, "10"},
      {"<track |1 2d>", "9", 2, "03"},
      {"<track |5>", "", 1, "6"},
      {"<track |-5>", "", 0, "5"},
      {"<track |x>", "", 4, "5"},
      {"<track |10000>", "8", 4, "8"},  // beyond 9999 the numbering pass stops
      {"<track |3 |10000 |7>", "8", 0, "3"},
      {"<track |2147483648>", "", 0, "1"},  // not an int: numbered from 1
      // Widths that are not one or two digits and a "d" never pad.
      {"<track xd>", "3/12", 0, "3/12"},
      {"<track %sd>", "3/12", 0, "3/12"},
      {"<track %n%nd>", "3/12", 0, "3/12"},
      {"<track d>", "3/12", 0, "3/12"},
      {"<track 999999999d>", "3", 0, "3"},
      {"<track 12d>", "3", 0, "000000000003"},
  };
  for (const TTrackCase& c : cases) {
    TSong song;
    song.Track = c.Track;
    EXPECT_EQ(MaskToText(c.Mask, song, CounterAt(c.Place)), c.Expected) << c.Mask << " / " << c.Track << " / " << c.Place;
  }
}

TEST_F(TagNameGenTest, TheCounterNumbersTheSongsOfAnOperation) {
  const TSong song;
  std::string numbers;
  TMaskCounter counter;
  for (int i = 0; i < 3; ++i) {
    // Evaluate, then Next. Place 0 shows as 1, so calling Next first would start the numbers at
    // 02.
    numbers += MaskToText("<num 2d> ", song, counter);
    counter.Next();
  }
  EXPECT_EQ(numbers, "01 02 03 ");
  // Value counts the Next calls, three here, while <num> showed 1 to 3.
  EXPECT_EQ(counter.Value(), 3);
  EXPECT_EQ(MaskToText("<num>", song, TMaskCounter()), "1");
  EXPECT_EQ(MaskToText("<num>", song), "1") << "a single song is the first";
}

struct TDurationCase {
  double Seconds;
  std::string Mask;
  std::string Expected;
};

TEST_F(TagNameGenTest, DurationsInMinutesAndSeconds) {
  // Seconds are truncated, so 59.9 gives 59. Minutes do not roll into hours: 3725 s is 62 min 5 s,
  // which gives 62:05. Negative, NaN and infinite values give zero, and a huge value prints as
  // 10^15.
  const TDurationCase cases[] = {
      {59.9, "<durat>", "00:59"},
      {59.9, "<durat sec>", "59"},
      {3725, "<durat>", "62:05"},
      {3725, "<durat sec>", "3725"},
      {0, "<durat>", "00:00"},
      {-5, "<durat>", "00:00"},
      {std::numeric_limits<double>::quiet_NaN(), "<durat>", "00:00"},
      {std::numeric_limits<double>::infinity(), "<durat sec>", "0"},
      {1e300, "<durat sec>", "1000000000000000"},
  };
  for (const TDurationCase& c : cases) {
    TSong song;
    song.Performance.Duration = c.Seconds;
    EXPECT_EQ(MaskToText(c.Mask, song), c.Expected) << c.Seconds << " " << c.Mask;
  }
}

struct TSizeCase {
  int64_t Bytes;
  std::string Mask;
  std::string Expected;
};

constexpr int64_t kMegabyte = 1024 * 1024;

TEST_F(TagNameGenTest, SizesInMegabytesWithFourSignificantDigits) {
  // Megabytes are rounded to four significant digits and printed with two decimals. 1234567 /
  // 1048576 = 1.1774 gives 1.18, 99.996 rounds up to 100.00, and 12345.6 gives 12350.00. The
  // int64_t maximum, about 8796093022208 MB, prints as 8796000000000.00. bt prints plain bytes.
  const TSizeCase cases[] = {
      {1234567, "<size bt>", "1234567"},
      {5 * kMegabyte, "<size>", "5.00"},
      {1234567, "<size>", "1.18"},
      {0, "<size>", "0.00"},
      {kMegabyte / 2, "<size>", "0.50"},
      {kMegabyte * 123456 / 1000, "<size>", "123.50"},        // 123.456 MB
      {kMegabyte * 1234567 / 1000, "<size>", "1235.00"},      // 1234.567 MB
      {kMegabyte * 99996 / 1000, "<size>", "100.00"},          // 99.996 MB
      {kMegabyte * 9999600 / 1000, "<size>", "10000.00"},      // 9999.6 MB
      {kMegabyte * 12345600 / 1000, "<size>", "12350.00"},     // 12345.6 MB
      {kMegabyte * 123456789, "<size>", "123500000.00"},
      {std::numeric_limits<int64_t>::max(), "<size>", "8796000000000.00"},
  };
  for (const TSizeCase& c : cases) {
    TSong song;
    song.Performance.FileSize = c.Bytes;
    EXPECT_EQ(MaskToText(c.Mask, song), c.Expected) << c.Bytes << " " << c.Mask;
  }
}

TEST_F(TagNameGenTest, SizesUseTheLocalesDecimalSeparator) {
  // The name is copied because the pointer setlocale returns may be overwritten by the next call.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") == nullptr) GTEST_SKIP() << "no Russian locale installed";
  TSong song;
  song.Performance.FileSize = 5 * kMegabyte;
  const std::string megabytes = MaskToText("<size>", song);
  // The locale is restored before the check, so a failed expectation cannot leave the rest of the
  // run with a comma separator.
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(megabytes, "5,00");
}

struct TFileNameCase {
  std::string Mask;
  std::string Expected;
};

TEST_F(TagNameGenTest, FileNameParts) {
  const test::TTempDir dir;
  TSong song;
  // The name has two dots, so <filename> drops only the last extension, .mp3.
  song.FileName = dir / "Мой альбом/my song.live.mp3";
  const std::string folder = dir / "Мой альбом/";
  const TFileNameCase cases[] = {
      {"<filename>", "my song.live"},
      {"<filename full>", song.FileName},
      {"<filename path>", folder},
      {"<filename drive>", ""},
      {"<filename +ext>", "my song.live.mp3"},
      {"<filename ext>", ".mp3"},
      {"<filename ext reg2>", ".MP3"},
      {"<filename +ext reg2>", "MY SONG.LIVE.MP3"},
      {"<filename spaceto_>", "my_song.live"},
      {"<filename relative>", "Мой альбом/my song.live.mp3"},
      {"<filename path ext>", ".mp3"},  // each part replaces the value
  };
  const auto previous = std::filesystem::current_path();
  // relative is measured from the working folder, so the test moves into dir and moves back.
  // EXPECT rather than ASSERT lets the loop finish and the folder be restored.
  std::filesystem::current_path(dir.Path());
  for (const TFileNameCase& c : cases) EXPECT_EQ(MaskToText(c.Mask, song), c.Expected) << c.Mask;
  std::filesystem::current_path(previous);

  song.FileName = "bare";
  EXPECT_EQ(MaskToText("<filename>|<filename ext>|<filename path>", song), "bare||");
}

struct TCaseCase {
  std::string Text;
  int Mode;
  std::string Expected;
};

TEST_F(TagNameGenTest, CaseConversions) {
  // Modes 1 and 2 lower or raise all of the text, Cyrillic and ё included. Mode 3 capitalises
  // after ., ! and line breaks and lowers the rest. The cases show that ? starts no sentence and a
  // leading space keeps the first word lower. Mode 4 capitalises after spaces and the listed
  // separators, but not after ' or /. Modes 0 and 5 leave the text alone.
  const TCaseCase cases[] = {
      {"ПрИвЕт World", 1, "привет world"},
      {"привет world ё", 2, "ПРИВЕТ WORLD Ё"},
      {"hello. world! again", 3, "Hello. World! Again"},
      {"ПРИВЕТ.   МИР? ДА", 3, "Привет.   Мир? да"},
      {"one\r\ntwo\nthree", 3, "One\r\nTwo\nThree"},
      {"wait... what", 3, "Wait... What"},
      {" leading", 3, " leading"},
      {"the (best) of-them", 4, "The (Best) Of-Them"},
      {"(abc def", 4, "(abc Def"},  // the second character is never capitalised
      {"a_b#c%d+e=f[g]h{i}j!k.l", 4, "A_B#C%D+E=F[G]H{I}J!K.L"},
      {"it's a/b", 4, "It's A/b"},
      {"МОЯ ПЕСНЯ-ПРО любовь", 4, "Моя Песня-Про Любовь"},
      {"", 3, ""},
      {"", 4, ""},
      {"Как Есть", 0, "Как Есть"},
      {"Как Есть", 5, "Как Есть"},
  };
  for (const TCaseCase& c : cases) EXPECT_EQ(ChangeCase(c.Text, c.Mode), c.Expected) << c.Text << " " << c.Mode;
}

struct TWidthCase {
  std::string Mask;
  int Width;
  std::string Expected;
};

TEST_F(TagNameGenTest, TrackWidthIsAddedToEveryTrackToken) {
  // " Nd" goes before the closing > of each token named track in any case, after its other
  // modifiers. The bare word track and a token without > stay as they are.
  const TWidthCase cases[] = {
      {"<track>", 2, "<track 2d>"},
      {"<Track |1> - <title> <track fromweb>", 3, "<Track |1 3d> - <title> <track fromweb 3d>"},
      {"track <title>", 2, "track <title>"},
      {"<track", 2, "<track"},
  };
  for (const TWidthCase& c : cases) EXPECT_EQ(AddTrackWidth(c.Mask, c.Width), c.Expected) << c.Mask;
}

struct TInsideCase {
  std::string Mask;
  std::string Word;
  bool Inside;
};

TEST_F(TagNameGenTest, WhetherAWordLiesInsideAToken) {
  // The word must sit between a < and the next >, with case ignored. An empty word never counts.
  const TInsideCase cases[] = {
      {"<title fromweb>", "fromweb", true},
      {"<TITLE FromWeb>", "fromweb", true},
      {"fromweb <title>", "fromweb", false},
      {"<title> fromweb <artist>", "fromweb", false},
      {"<title fromweb", "fromweb", false},
      {"title fromweb>", "fromweb", false},
      {"x fromweb <title fromweb>", "fromweb", false},  // only the first occurrence counts
      {"<title>", "artist", false},
      {"<title>", "", false},
  };
  for (const TInsideCase& c : cases) EXPECT_EQ(IsInsideToken(c.Mask, c.Word), c.Inside) << c.Mask << " " << c.Word;
}

// The first argument lists the characters to drop from the second. Matching keeps case, so ё goes
// and Ё stays.
TEST_F(TagNameGenTest, DeleteCharsRemovesWholeCharacters) {
  EXPECT_EQ(DeleteChars("()", "(a)(b)"), "ab");
  EXPECT_EQ(DeleteChars("ё!", "ёлка! Ёж"), "лка Ёж");
  EXPECT_EQ(DeleteChars("", "abc"), "abc");
  EXPECT_EQ(DeleteChars("б", "Бё"), "Бё");  // shares a byte with each, yet is neither
}

}  // namespace
}  // namespace bd
