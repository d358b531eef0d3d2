/*
 * Tests for spotting and undoing mis-decoded text. ProposeRepair returns at most one repair,
 * holding the recovered Text, the Original encoding, a Gain that RepairConfidence turns into a
 * score, and a Describe naming the damage relative to the reading code page. RepairCandidates
 * lists weaker readings for callers that decide with more context. DecodeAs and EncodeAs convert
 * between UTF-8 and fixed encodings. SetCodePage, FromCodePage and ToCodePage share a process-wide
 * code page that the AutoCodePage fixture switches to automatic detection and back.
 */
#include "base/Text.h"
#include "base/TextRepair.h"

#include <gtest/gtest.h>

namespace bd::text {
namespace {

// Correct text in any language is never changed, read from bytes or stored as Unicode.
TEST(TextRepair, CorrectTextOfAnyLanguageHasNoProposal) {
  const char* kCorrect[] = {
      "Привет, как дела", "Очи чёрные",        "Щедрик",       "Ніч яка місячна",   "Ґавот",
      "Мой родны кут",    "Ђорђе Балашевић",   "Motörhead",    "Café del Mar",      "Frère Jacques",
      "Über den Wolken",  "Ñandú",             "À la claire fontaine", "Björk Guðmundsdóttir", "Dvořák",
      "Εσύ",              "東京",               "Ария - Live in Moscow", "Симфония № 5", "«Прогулка»",
      "Сон",              "Я",                 "Ж",            "© 1986",            "Guten Abend, gut’ Nacht",
  };
  // gtest evaluates the streamed message only on failure, so ->Text is reached only when a
  // proposal exists.
  for (const char* text : kCorrect) EXPECT_FALSE(ProposeRepair(text)) << text << " -> " << ProposeRepair(text)->Text;
}

// One damaged sample: the text as it arrived, what it must become, and Describe's expected wording
// when Windows-1251 is the reading code page.
struct TDamaged {
  const char* AsRead;
  const char* Original;
  const char* Encoding;  // as described to the user
};

TEST(TextRepair, EveryDamageIsUndoneWithItsEncodingNamed) {
  const TDamaged kCases[] = {
      {"рТЙЧЕФ НЙТ", "Привет мир", "KOI8-R"},
      {"ЏаЁўҐв ¬Ёа", "Привет мир", "CP866"},
      {"їаШТХв ЬШа", "Привет мир", "ISO-8859-5"},
      {"Џривет мир", "Привет мир", "MacCyrillic"},
      {"Motцrhead", "Motörhead", "Windows-1252"},
      {"РџСЂРёРІРµС‚ РјРёСЂ", "Привет мир", "UTF-8"},
      {"Ïðèâåò ìèð", "Привет мир", "Windows-1251, прочитанный как Latin-1"},
      {"Ð\u009FÑ\u0080Ð¸Ð²ÐµÑ\u0082 Ð¼Ð¸Ñ\u0080", "Привет мир", "UTF-8, прочитанный как Latin-1"},
      {"CafÃ© del Mar", "Café del Mar", "UTF-8, прочитанный как Latin-1"},
      {"О•ПѓПЌ", "Εσύ", "UTF-8"},
  };
  for (const TDamaged& damaged : kCases) {
    const auto proposal = ProposeRepair(damaged.AsRead);
    ASSERT_TRUE(proposal) << damaged.AsRead;
    EXPECT_EQ(proposal->Text, damaged.Original) << damaged.AsRead;
    EXPECT_EQ(proposal->Describe(TEncoding::Windows1251), damaged.Encoding) << damaged.AsRead;
    // RepairConfidence maps the proposal's Gain to a score, and every listed repair must reach at
    // least 0.75.
    EXPECT_GE(RepairConfidence(proposal->Gain), 0.75);
  }
}

TEST(TextRepair, ShortFieldAloneIsLeftForItsAlbumToDecide) {
  // "Я" stored in KOI8-R reads as "с", itself a word: alone it proves nothing.
  EXPECT_FALSE(ProposeRepair("с"));
  // Candidates are still produced even though no single proposal is made, so a caller holding the
  // rest of the album can pick among them.
  const auto candidates = RepairCandidates("с");
  ASSERT_FALSE(candidates.empty());
  EXPECT_TRUE(std::any_of(candidates.begin(), candidates.end(), [](const TRepairCandidate& c) {
    return c.Text == "Я" && c.Original == TEncoding::Koi8R;
  }));
}

TEST(TextRepair, BytesOfAnEncodingNotTriedStayAsRead) {
  // GBK bytes of Chinese read as Windows-1251: every Cyrillic reading is as meaningless.
  EXPECT_FALSE(ProposeRepair("ЅЗВдЦ®ёи"));
}

// The second argument is the code page the text was read in; undoing that step first leaves
// Describe with a single encoding name instead of a compound one.
TEST(TextRepair, ReadingCodePageIsUndoneFirst) {
  // Windows-1251 bytes read as Windows-1252 by the user's setting.
  const auto proposal = ProposeRepair("Ïðèâåò ìèð", TEncoding::Windows1252);
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->Text, "Привет мир");
  EXPECT_EQ(proposal->Describe(TEncoding::Windows1252), "Windows-1251");
}

TEST(TextRepair, EncodingsRoundTripEveryByte) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  // Each single-byte table must map all 256 bytes to distinct characters and back again.
  for (TEncoding encoding : {TEncoding::Windows1251, TEncoding::Koi8R, TEncoding::Cp866, TEncoding::Iso8859_5,
                             TEncoding::MacCyrillic, TEncoding::Windows1252, TEncoding::Latin1}) {
    const auto decoded = DecodeAs(encoding, bytes);
    ASSERT_TRUE(decoded) << EncodingName(encoding);
    EXPECT_EQ(EncodeAs(encoding, *decoded), bytes) << EncodingName(encoding);
  }
  // A lone UTF-8 lead byte fails to decode, and a character missing from KOI8-R fails to encode.
  EXPECT_FALSE(DecodeAs(TEncoding::Utf8, "\xC3"));
  EXPECT_FALSE(EncodeAs(TEncoding::Koi8R, "Ґ"));
}

TEST(TextRepair, LongTextIsJudgedWhole) {
  std::string line;
  // 20000 copies of the seven-byte word give 140000 bytes, and the proposal still comes back;
  // "Привет " is six two-byte letters plus a space, hence 13 bytes.
  for (int i = 0; i < 20000; ++i) line += "рТЙЧЕФ ";
  const auto proposal = ProposeRepair(line);
  ASSERT_TRUE(proposal);
  EXPECT_EQ(proposal->Text.substr(0, 13), "Привет ");
  EXPECT_EQ(proposal->Original, TEncoding::Koi8R);
}

// TearDown restores windows-1251 so later tests that expect the default code page are unaffected
// by the global switch.
class AutoCodePage : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(SetCodePage(kAutoCodePage)); }
  void TearDown() override { SetCodePage("windows-1251"); }
};

TEST_F(AutoCodePage, ReadsEachTextInItsLikeliestCodePage) {
  EXPECT_EQ(CodePage(), "auto");
  EXPECT_EQ(FromCodePage("\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"), "Привет мир");      // Windows-1251
  EXPECT_EQ(FromCodePage("\xF0\xD2\xC9\xD7\xC5\xD4 \xCD\xC9\xD2"), "Привет мир");      // KOI8-R
  EXPECT_EQ(FromCodePage("\x8F\xE0\xA8\xA2\xA5\xE2 \xAC\xA8\xE0"), "Привет мир");      // CP866
  EXPECT_EQ(FromCodePage("Mot\xF6rhead"), "Motörhead");                                 // Latin-1
  EXPECT_EQ(FromCodePage("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), "Привет");  // UTF-8
}

TEST_F(AutoCodePage, WritesWhatItReadsBack) {
  for (const char* text : {"Привет мир", "Café del Mar", "Motörhead"}) {
    const std::string bytes = ToCodePage(text);
    EXPECT_EQ(FromCodePage(bytes), text) << text;
  }
  EXPECT_EQ(ToCodePage("Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
  EXPECT_EQ(ToCodePage("日本"), "??");
}

}  // namespace
}  // namespace bd::text
