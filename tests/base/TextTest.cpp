#include "base/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace bd::text {
namespace {

TEST(Text, Utf16RoundTripKeepsCyrillicAndAstralCharacters) {
  const std::string s = "Кино — Звезда 🎵";
  std::u16string u = ToUtf16(s);
  EXPECT_EQ(u.size(), 16u);  // the emoji takes a surrogate pair
  EXPECT_EQ(FromUtf16(u), s);
  for (bool bigEndian : {false, true}) EXPECT_EQ(FromUtf16Bytes(ToUtf16Bytes(s, bigEndian), bigEndian), s);
  EXPECT_EQ(ToUtf16Bytes("Я", false), std::string("\x2F\x04", 2));
  EXPECT_EQ(ToUtf16Bytes("Я", true), std::string("\x04\x2F", 2));
}

TEST(Text, MalformedInputIsReplacedNotRejected) {
  EXPECT_FALSE(IsValidUtf8("\xD0"));
  EXPECT_TRUE(IsValidUtf8("Привет"));
  EXPECT_EQ(FromUtf16(u"\xD800x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(FromUtf16(u"日本\xDC00"), "日本\xEF\xBF\xBD");  // three bytes for every unit
  EXPECT_EQ(FromUtf16Bytes(std::string("A\0B", 3), false), "A");  // odd byte dropped
  EXPECT_EQ(Length("Ёлка"), 4u);
}

TEST(Text, CodePageDefaultsToWindows1251AndCanBeChanged) {
  EXPECT_EQ(CodePage(), "windows-1251");
  EXPECT_EQ(FromCodePage("\xCF\xF0\xE8\xE2\xE5\xF2"), "Привет");
  EXPECT_EQ(ToCodePage("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(ToCodePage("日本"), "??");  // unmappable characters are substituted

  ASSERT_TRUE(SetCodePage("1252"));
  EXPECT_EQ(CodePage(), "windows-1252");
  EXPECT_EQ(FromCodePage("caf\xE9"), "café");
  EXPECT_FALSE(SetCodePage("no-such-code-page"));
  EXPECT_EQ(CodePage(), "windows-1252");
  ASSERT_TRUE(SetCodePage("windows-1251"));
  EXPECT_EQ(FromLatin1("caf\xE9"), "café");
}

TEST(Text, CaseMappingAndComparisonCoverCyrillic) {
  EXPECT_EQ(Lower("ЁЛКА Mix"), "ёлка mix");
  EXPECT_EQ(Upper("ёлка mix"), "ЁЛКА MIX");
  EXPECT_TRUE(EqualsNoCase("ЗВЕЗДА.MP3", "звезда.mp3"));
  EXPECT_LT(CompareNoCase("abc", "ABD"), 0);
  EXPECT_GT(CompareNoCase("b", "A"), 0);
  EXPECT_FALSE(EqualsNoCase("ab", "abc"));
  // Folded keys agree with the comparison, beyond what lower-casing gives.
  EXPECT_EQ(FoldCase("ЁЛКА Mix"), FoldCase("ёлка mIX"));
  EXPECT_EQ(FoldCase("Straße"), FoldCase("STRASSE"));
  EXPECT_EQ(FoldCase("ΣΟΦΟΣ"), FoldCase("σοφος"));
  EXPECT_NE(FoldCase("ab"), FoldCase("abc"));
  // The ASCII form leaves every other byte, Cyrillic and CP1251 alike, as it is.
  EXPECT_EQ(LowerAscii("Content-TYPE: ЁЛКА \xC0\xDF @[`{"), "content-type: ЁЛКА \xC0\xDF @[`{");
}

TEST(Text, LocaleSortIgnoresCase) {
  std::vector<std::string> names{"b.mp3", "Б.mp3", "A.mp3", "а.mp3", "C.mp3", "в.mp3"};
  SortLocale(names);
  // Latin and Cyrillic each keep alphabetical order whatever the letter case.
  auto pos = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  EXPECT_LT(pos("A.mp3"), pos("b.mp3"));
  EXPECT_LT(pos("b.mp3"), pos("C.mp3"));
  EXPECT_LT(pos("а.mp3"), pos("Б.mp3"));
  EXPECT_LT(pos("Б.mp3"), pos("в.mp3"));
  EXPECT_LT(CompareLocale("apple", "Banana"), 0);
}

// A ligature that stands for a whole phrase gives a sort key many times the name's
// length: such names keep their order all the way to the end of their keys.
TEST(Text, LocaleSortOrdersNamesWithLongKeysAsTheComparisonDoes) {
  const std::string phrase = "\uFDFA";
  std::vector<std::string> names{phrase + "b", phrase + "ä", phrase + phrase + "z", phrase + phrase + "Ё",
                                 phrase + phrase + "е", "b", "ä"};
  SortLocale(names);
  for (size_t i = 1; i < names.size(); ++i)
    EXPECT_LT(CompareLocale(names[i - 1], names[i]), 0) << names[i - 1] << " before " << names[i];
}

// Names built from pieces that rank alike at some level (letter case, "е" and "ё",
// marks, digits against letters): every neighbour is in the comparison's order, and names
// that rank alike keep the order they were given in.
TEST(Text, LocaleSortOfManyNamesKeepsTheComparisonsOrder) {
  const std::vector<std::string> pieces = {"a", "A", "ä", "b", "е", "ё", "Ё", "Е", "ж", "1", "10", "2", " ", "-", "_", "."};
  std::mt19937 random(28);
  std::vector<std::string> names;
  std::map<std::string, size_t> givenAt;
  while (names.size() < 3000) {
    std::string name;
    for (size_t length = 1 + random() % 5; length > 0; --length) name += pieces[random() % pieces.size()];
    if (givenAt.emplace(name, names.size()).second) names.push_back(name);
  }
  std::vector<std::string> sorted = names;
  SortLocale(sorted);
  ASSERT_EQ(sorted.size(), names.size());
  for (size_t i = 1; i < sorted.size(); ++i) {
    const std::string& before = sorted[i - 1];
    const std::string& after = sorted[i];
    const int order = CompareLocale(before, after);
    EXPECT_LE(order, 0) << before << " before " << after;
    if (order == 0) {
      EXPECT_LT(givenAt.at(before), givenAt.at(after)) << before << " before " << after;
    }
  }
}

TEST(Text, SmallStringHelpers) {
  EXPECT_EQ(Trim("\t  a b \r\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Left("Привет", 4), "Прив");
  EXPECT_EQ(Left("ab", 4), "ab");
  EXPECT_EQ(TrimRight(std::string_view(" a\0 \x01", 5)), " a");
  EXPECT_EQ(Split("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(Split("", ';'), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitLines("a\r\nb\n\nc\rd\r\n"), (std::vector<std::string>{"a", "b", "", "c", "d"}));
  EXPECT_TRUE(SplitLines("").empty());
  EXPECT_TRUE(EndsWith("song.mp3", ".mp3"));
  EXPECT_FALSE(EndsWith("mp3", ".mp3"));
  std::string s = "a\\\\b\\\\\\c";
  ReplaceAll(s, "\\\\", "\\");
  EXPECT_EQ(s, "a\\b\\\\c");
}

TEST(Text, ReplaceAllReplacesEachMatchOfTheOriginalOnce) {
  struct Case {
    std::string Text, From, To, Expected;
  };
  const Case cases[] = {
      {"a\r\rb\r", "\r", "\r\n", "a\r\n\r\nb\r\n"},  // a replacement holding the match
      {"aaa", "a", "aa", "aaaaaa"},
      {"aaaa", "aa", "a", "aa"},                      // matches do not overlap
      {"abab", "ab", "", ""},
      {"xabx", "ab", "ba", "xbax"},
      {"", "a", "b", ""},
      {"ab", "", "x", "ab"},                          // nothing to look for
      {"Привет", "и", "ы", "Прывет"},
  };
  for (const Case& c : cases) {
    std::string text = c.Text;
    ReplaceAll(text, c.From, c.To);
    EXPECT_EQ(text, c.Expected) << c.Text;
  }
}

TEST(Text, ReplaceAllOverMegabytesOfLineBreaks) {
  // A crafted lyrics frame of nothing but carriage returns, through the line-break
  // rules: replacing in place moved the rest of the text at each of them.
  std::string lyrics(4 << 20, '\r');
  ReplaceAll(lyrics, "\r\n", "\r");
  ReplaceAll(lyrics, "\r", "\r\n");
  ASSERT_EQ(lyrics.size(), size_t{8} << 20);
  EXPECT_EQ(lyrics.find("\r\r"), std::string::npos);
  EXPECT_EQ(lyrics.find("\n\n"), std::string::npos);
  ReplaceAll(lyrics, "\r\n", "");
  EXPECT_TRUE(lyrics.empty());
}

}  // namespace
}  // namespace bd::text
