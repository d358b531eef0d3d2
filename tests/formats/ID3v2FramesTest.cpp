/*
 * Unit tests for TID3v2Tag's frame getters and setters. They check the exact bytes each setter
 * stores and what each getter decodes from hand-built frame bodies. WithFrame seeds a tag with one
 * raw frame, so readers can be fed bytes as other writers lay them out. DataOf pulls a frame's
 * stored bytes back out to compare with the expected layout. Text cases cover encoding bytes 0 to
 * 3, byte-order marks, multi-value lists and missing frames; content cases cover comments,
 * pictures, links, user texts, counters, dates and the library's own frames, ending with a save
 * and load round trip.
 */
#include "formats/ID3v2Library.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace bd {
namespace {


// Encodes UTF-8 as UTF-16 without a mark, little-endian here and big-endian in BE, so expected
// frame bodies can be spelled out next to their encoding byte.
std::string LE(std::string_view utf8) { return text::ToUtf16Bytes(utf8, false); }
std::string BE(std::string_view utf8) { return text::ToUtf16Bytes(utf8, true); }
// kZero ends an 8-bit or UTF-8 value and kZero2 a UTF-16 one; kMark is the little-endian
// byte-order mark that the UTF-16 setters below write.
const std::string kZero(1, '\0');
const std::string kZero2(2, '\0');
const std::string kMark = "\xFF\xFE";
// "Привет" in Windows-1251.
const std::string kPrivet1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";

// A tag holding one frame with these bytes.
TID3v2Tag WithFrame(std::string_view id, const std::string& data) {
  TID3v2Tag tag;
  // AddFrame returns the new frame's index, used here to overwrite its stream directly, so the
  // bytes skip every setter and reach the readers exactly as given.
  tag.Frames[static_cast<size_t>(tag.AddFrame(id))].Stream = TMemoryStream(data);
  return tag;
}

std::string DataOf(const TID3v2Tag& tag, std::string_view id) {
  // at() checks the index, so an unexpected lookup result throws instead of reading past the end
  // of the vector.
  return tag.Frames.at(static_cast<size_t>(tag.FrameExists(id))).Stream.Bytes();
}

TEST(ID3v2Text, ReadsEveryEncoding) {
  struct Case {
    const char* name;
    std::string data;
    std::string text;
  };
  // Each body starts with its encoding byte. A UTF-16 value with no mark reads as little-endian,
  // and a second value without its own mark takes the first one's byte order. The unknown byte
  // 0x05 stays in the text and goes through the code page. Values split by terminators are joined
  // with \r\n, and a final terminator adds no empty value, so "A\0B\0" gives "A\r\nB" while
  // "A\0\0" keeps one inner empty value and gives "A\r\n".
  const Case cases[] = {
      {"8-bit through the code page", kZero + kPrivet1251, "Привет"},
      {"UTF-16 little-endian", "\x01" + kMark + LE("Привет"), "Привет"},
      {"UTF-16 big-endian by its mark", "\x01\xFE\xFF" + BE("Привет"), "Привет"},
      {"UTF-16 without a mark is little-endian", "\x01" + LE("Привет"), "Привет"},
      {"UTF-16BE", "\x02" + BE("Привет") + kZero2, "Привет"},
      {"UTF-8", "\x03Привет", "Привет"},
      {"invalid UTF-8 is replaced", "\x03\xC3", "\xEF\xBF\xBD"},
      {"unknown encoding byte is text", "\x05" + kPrivet1251, "\x05Привет"},
      {"values joined by line breaks", std::string("\x03" "A\0B\0", 5), "A\r\nB"},
      {"an inner empty value", std::string("\x00" "A\0\0", 4), "A\r\n"},
      {"UTF-16 values with own marks", "\x01" + kMark + LE("A") + kZero2 + "\xFE\xFF" + BE("B") + kZero2, "A\r\nB"},
      {"UTF-16 values sharing a mark", "\x01" + kMark + LE("A") + kZero2 + LE("B"), "A\r\nB"},
      {"empty", "", ""},
      {"encoding byte only", "\x01", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithFrame("TIT2", c.data).GetUnicodeText("TIT2"), c.text) << c.name;
}

TEST(ID3v2Text, NativeTextReadsUtf8FramesThroughTheCodePage) {
  // The frame is labelled UTF-8 but holds Windows-1251 bytes; passing true decodes them through
  // the code page rather than replacing them with U+FFFD as in the invalid UTF-8 case above.
  const TID3v2Tag tag = WithFrame("TIT2", "\x03" + kPrivet1251);
  EXPECT_EQ(tag.GetUnicodeText("TIT2", true), "Привет");
}

TEST(ID3v2Text, SettersWriteTheirEncodingAndReadBack) {
  // Each setter writes a different layout. SetUnicodeText writes 0x01, the mark and a two-byte
  // terminator. SetText writes 0x00 and unterminated code-page bytes. SetUTF8Text writes 0x03 and
  // no terminator. SetRawText stores bare code-page bytes with no encoding byte, which is why TCOM
  // is left out of the read-back loop.
  TID3v2Tag tag;
  ASSERT_TRUE(tag.SetUnicodeText("TIT2", "Привет"));
  EXPECT_EQ(DataOf(tag, "TIT2"), "\x01" + kMark + LE("Привет") + kZero2);
  ASSERT_TRUE(tag.SetText("TPE1", "Привет"));
  EXPECT_EQ(DataOf(tag, "TPE1"), kZero + kPrivet1251);
  ASSERT_TRUE(tag.SetUTF8Text("TALB", "Привет"));
  EXPECT_EQ(DataOf(tag, "TALB"), "\x03Привет");
  ASSERT_TRUE(tag.SetRawText("TCOM", "Привет"));
  EXPECT_EQ(DataOf(tag, "TCOM"), kPrivet1251);
  for (const char* id : {"TIT2", "TPE1", "TALB"}) EXPECT_EQ(tag.GetUnicodeText(id), "Привет") << id;

  // An empty string still gets the encoding byte, the mark and the terminator, five bytes in all,
  // and reads back as empty.
  ASSERT_TRUE(tag.SetUnicodeText("TIT2", ""));
  EXPECT_EQ(DataOf(tag, "TIT2"), std::string("\x01\xFF\xFE\x00\x00", 5));
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "");

  // Every list item gets its own two-byte terminator, but only the first carries the mark.
  ASSERT_TRUE(tag.SetUnicodeTextMultiple("TCON", {"Rock", "Поп"}));
  EXPECT_EQ(DataOf(tag, "TCON"), "\x01" + kMark + LE("Rock") + kZero2 + LE("Поп") + kZero2);
  std::vector<std::string> list;
  ASSERT_TRUE(tag.GetUnicodeTextMultiple("TCON", list));
  EXPECT_EQ(list, (std::vector<std::string>{"Rock", "Поп"}));
  // A missing frame returns false and leaves the list empty, even though it held two items from
  // the call before.
  EXPECT_FALSE(tag.GetUnicodeTextMultiple("TXXX", list));
  EXPECT_TRUE(list.empty());
}

TEST(ID3v2Text, MissingFramesAndBadIndexesGiveEmptyResults) {
  // On an empty tag, lookups by id or by the out-of-range index 5 give empty text, zero or false,
  // and the failed SetUnicodeText by index adds no frame.
  TID3v2Tag tag;
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "");
  EXPECT_EQ(tag.GetUnicodeText(5), "");
  EXPECT_FALSE(tag.SetUnicodeText(5, "x"));
  EXPECT_EQ(tag.FrameCount(), 0);
  EXPECT_EQ(tag.GetUnicodeComment("COMM").Text, "");
  TMemoryStream picture;
  TID3v2PictureInfo info;
  EXPECT_FALSE(tag.GetUnicodeCoverPictureStream("APIC", picture, info));
  EXPECT_EQ(tag.GetPlayCount("PCNT"), 0u);
}

TEST(ID3v2Text, SettersReplaceTheFlagsOfStoredBytes) {
  // The flags are set after the bytes are stored, so the frame claims compression and
  // unsynchronisation its plain bytes lack; the setter is expected to clear all three as it
  // replaces the bytes.
  TID3v2Tag tag = WithFrame("TIT2", "compressed?");
  tag.Frames[0].Compressed = tag.Frames[0].Unsynchronised = tag.Frames[0].DataLengthIndicator = true;
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", "plain"));
  EXPECT_FALSE(tag.Frames[0].Compressed || tag.Frames[0].Unsynchronised || tag.Frames[0].DataLengthIndicator);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "plain");
}

TEST(ID3v2Content, CommentLayoutsAndEncodings) {
  TID3v2Tag tag;
  // SetUnicodeComment writes the encoding, the three-letter language, the marked and terminated
  // description (here empty, so only mark and terminator), then the marked and terminated text.
  // SetContent writes encoding 0 with code-page bytes and leaves the text unterminated, and
  // SetUTF8Content does the same with encoding 3.
  ASSERT_TRUE(tag.SetUnicodeComment("COMM", "Текст", "", "eng"));
  EXPECT_EQ(DataOf(tag, "COMM"), "\x01" "eng" + kMark + kZero2 + kMark + LE("Текст") + kZero2);
  ASSERT_TRUE(tag.SetContent("USLT", "Текст", "Описание", "rus"));
  EXPECT_EQ(DataOf(tag, "USLT"), std::string("\x00" "rus", 4) + text::ToCodePage("Описание") + kZero +
                                     text::ToCodePage("Текст"));
  ASSERT_TRUE(tag.SetUTF8Content("COMM", "Текст", "Описание", "rus"));
  EXPECT_EQ(DataOf(tag, "COMM"), "\x03" "rusОписание" + kZero + "Текст");

  struct Case {
    const char* name;
    std::string data;
  };
  // Readers must give the same text, description and language whether the final terminator is
  // present or not, and whether encoding 1 values carry little- or big-endian marks.
  const Case cases[] = {
      {"8-bit", std::string("\x00" "rus", 4) + text::ToCodePage("Описание") + kZero + text::ToCodePage("Текст")},
      {"UTF-16", "\x01" "rus" + kMark + LE("Описание") + kZero2 + kMark + LE("Текст") + kZero2},
      {"UTF-16 big-endian marks", "\x01" "rus\xFE\xFF" + BE("Описание") + kZero2 + "\xFE\xFF" + BE("Текст")},
      {"UTF-16BE", "\x02" "rus" + BE("Описание") + kZero2 + BE("Текст") + kZero2},
      {"UTF-8", "\x03" "rusОписание" + kZero + "Текст" + kZero},
  };
  for (const auto& c : cases) {
    const TID3v2Content content = WithFrame("COMM", c.data).GetUnicodeComment("COMM");
    EXPECT_EQ(content.Text, "Текст") << c.name;
    EXPECT_EQ(content.Description, "Описание") << c.name;
    EXPECT_EQ(std::string(content.LanguageID.data(), 3), "rus") << c.name;
  }
}

TEST(ID3v2Content, TheFirstOfSeveralFramesIsReadAndReplaced) {
  TID3v2Tag tag;
  // With two COMM frames, the getter and setter by id touch only the first, index 0, and replacing
  // it adds no frame.
  tag.SetUnicodeContent(tag.AddFrame("COMM"), "first", "", "eng");
  tag.SetUnicodeContent(tag.AddFrame("COMM"), "second", "Другое", "eng");
  EXPECT_EQ(tag.GetUnicodeComment("COMM").Text, "first");
  ASSERT_TRUE(tag.SetUnicodeComment("COMM", "changed", "", "eng"));
  EXPECT_EQ(tag.GetUnicodeContent(0).Text, "changed");
  EXPECT_EQ(tag.GetUnicodeContent(1).Text, "second");
  EXPECT_EQ(tag.FrameCount(), 2);

  std::string comment;
  // The description search ignores case in Cyrillic too and returns the frame's index. A miss
  // returns -1 and clears the output. SetUnicodeCommentByDescription replaces the text of a
  // matching frame and appends a new COMM when none matches, taking the count from 2 to 3.
  EXPECT_EQ(tag.FindUnicodeCommentByDescription("ДРУГОЕ", comment), 1);
  EXPECT_EQ(comment, "second");
  ASSERT_TRUE(tag.SetUnicodeCommentByDescription("другое", "third", "eng"));
  EXPECT_EQ(tag.GetUnicodeContent(1).Text, "third");
  ASSERT_TRUE(tag.SetUnicodeCommentByDescription("new", "fourth", "eng"));
  EXPECT_EQ(tag.FrameCount(), 3);
  EXPECT_EQ(tag.FindUnicodeCommentByDescription("missing", comment), -1);
  EXPECT_EQ(comment, "");
}

TEST(ID3v2Content, Pictures) {
  TID3v2Tag tag;
  TMemoryStream jpeg(std::string("\xFF\xD8\xFF\xE0 jpeg bytes", 15));
  jpeg.Seek(5);  // the whole stream is taken wherever it stands
  // APIC layout: encoding 0x01, then the MIME type as 8-bit text with a one-byte terminator. The
  // cover type byte (3 here) follows, then the marked UTF-16 description with its two-byte
  // terminator, and finally the raw picture bytes.
  ASSERT_TRUE(tag.SetUnicodeCoverPictureFromStream("APIC", "Обложка", jpeg, "image/jpeg", 3));
  EXPECT_EQ(DataOf(tag, "APIC"), "\x01" "image/jpeg" + kZero + "\x03" + kMark + LE("Обложка") + kZero2 + jpeg.Bytes());

  TMemoryStream picture;
  TID3v2PictureInfo info;
  // The output stream holds only the picture bytes and is rewound to 0, while info carries the
  // other fields; GetUnicodeCoverPictureInfo fills just the info.
  ASSERT_TRUE(tag.GetUnicodeCoverPictureStream("APIC", picture, info));
  EXPECT_EQ(picture.Bytes(), jpeg.Bytes());
  EXPECT_EQ(picture.Position(), 0);
  EXPECT_EQ(info.MIMEType, "image/jpeg");
  EXPECT_EQ(info.Description, "Обложка");
  EXPECT_EQ(info.CoverType, 3);
  TID3v2PictureInfo only;
  ASSERT_TRUE(tag.GetUnicodeCoverPictureInfo("APIC", only));
  EXPECT_EQ(only.Description, "Обложка");

  // Pictures written by others, in the other encodings.
  for (const auto& data : {std::string("\x00image/png\x00\x04", 12) + text::ToCodePage("Обложка") + kZero + "PNG",
                           "\x03image/png" + kZero + "\x04Обложка" + kZero + "PNG",
                           "\x02image/png" + kZero + "\x04" + BE("Обложка") + kZero2 + "PNG"}) {
    // The MIME terminator is one zero byte in every encoding, while the description's terminator
    // follows the encoding: one byte for 0 and 3, two for the big-endian 0x02.
    TMemoryStream png;
    ASSERT_TRUE(WithFrame("APIC", data).GetUnicodeCoverPictureStream("APIC", png, info));
    EXPECT_EQ(png.Bytes(), "PNG");
    EXPECT_EQ(info.Description, "Обложка");
    EXPECT_EQ(info.CoverType, 4);
  }

  test::TTempDir dir;
  const std::string file = dir.WriteFile("cover.jpg", "\xFF\xD8 from file");
  // The whole file becomes the picture bytes, and a path that does not exist makes the setter
  // return false.
  ASSERT_TRUE(tag.SetUnicodeCoverPictureFromFile("APIC", "", file, "image/jpeg", 0));
  TMemoryStream fromFile;
  ASSERT_TRUE(tag.GetUnicodeCoverPictureStream("APIC", fromFile, info));
  EXPECT_EQ(fromFile.Bytes(), "\xFF\xD8 from file");
  EXPECT_FALSE(tag.SetUnicodeCoverPictureFromFile("APIC", "", dir / "missing.jpg", "image/jpeg", 0));
}

TEST(ID3v2Content, Urls) {
  TID3v2Tag tag;
  // WOAR stores the URL bare, with no encoding byte or terminator; WXXX stores the encoding, the
  // terminated description, then the unterminated URL.
  ASSERT_TRUE(tag.SetURL("WOAR", "http://example.org/"));
  EXPECT_EQ(DataOf(tag, "WOAR"), "http://example.org/");
  EXPECT_EQ(tag.GetURL("WOAR"), "http://example.org/");

  ASSERT_TRUE(tag.SetUnicodeUserDefinedURLLink("WXXX", "http://a/", "Сайт"));
  EXPECT_EQ(DataOf(tag, "WXXX"), "\x01" + kMark + LE("Сайт") + kZero2 + "http://a/");
  const TID3v2URLLink link = tag.GetUnicodeUserDefinedURLLink("WXXX");
  EXPECT_EQ(link.URL, "http://a/");
  EXPECT_EQ(link.Description, "Сайт");

  ASSERT_TRUE(tag.SetUserDefinedURLLink("WXXX", "http://b/", "Сайт"));
  EXPECT_EQ(DataOf(tag, "WXXX"), kZero + text::ToCodePage("Сайт") + kZero + "http://b/");
  ASSERT_TRUE(tag.SetUTF8UserDefinedURLLink("WXXX", "http://c/", "Сайт"));
  EXPECT_EQ(DataOf(tag, "WXXX"), "\x03Сайт" + kZero + "http://c/");
  EXPECT_EQ(tag.GetUnicodeUserDefinedURLLink("WXXX").Description, "Сайт");

  // A terminated URL, as some writers store it.
  EXPECT_EQ(WithFrame("WXXX", kZero + kZero + "http://d/" + kZero).GetUnicodeUserDefinedURLLink("WXXX").URL,
            "http://d/");

  std::string url;
  // The description match ignores case and returns index 1 because WOAR holds index 0; an unknown
  // description makes the setter append a second WXXX.
  EXPECT_EQ(tag.FindUnicodeUserDefinedURLLinkByDescription("САЙТ", url), 1);
  EXPECT_EQ(url, "http://c/");
  ASSERT_TRUE(tag.SetUnicodeUserDefinedURLLinkByDescription("Другой", "http://e/"));
  EXPECT_EQ(tag.FrameTypeCount("WXXX"), 2);
}

TEST(ID3v2Content, UserTexts) {
  TID3v2Tag tag;
  // TXXX holds the encoding, the marked and terminated description, then the marked and terminated
  // value.
  ASSERT_TRUE(tag.SetUnicodeUserDefinedTextInformation("TXXX", "Ключ", "Значение"));
  EXPECT_EQ(DataOf(tag, "TXXX"), "\x01" + kMark + LE("Ключ") + kZero2 + kMark + LE("Значение") + kZero2);
  TID3v2UserText userText = tag.GetUnicodeUserDefinedTextInformation("TXXX");
  EXPECT_EQ(userText.Description, "Ключ");
  EXPECT_EQ(userText.Text, "Значение");

  // Only the first value gets a mark after the description, and the single-value getter joins the
  // values with \r\n.
  ASSERT_TRUE(tag.SetUnicodeUserDefinedTextInformationMultiple("TXXX", "Ключ", {"a", "б"}));
  EXPECT_EQ(DataOf(tag, "TXXX"), "\x01" + kMark + LE("Ключ") + kZero2 + kMark + LE("a") + kZero2 + LE("б") + kZero2);
  EXPECT_EQ(tag.GetUnicodeUserDefinedTextInformation("TXXX").Text, "a\r\nб");
  std::vector<std::string> list;
  std::string description;
  ASSERT_TRUE(tag.GetUnicodeUserDefinedTextInformationMultiple("TXXX", list, description));
  EXPECT_EQ(list, (std::vector<std::string>{"a", "б"}));

  ASSERT_TRUE(tag.SetUserDefinedTextInformation("TXXX", "Ключ", "Значение"));
  EXPECT_EQ(DataOf(tag, "TXXX"), kZero + text::ToCodePage("Ключ") + kZero + text::ToCodePage("Значение"));
  EXPECT_EQ(tag.GetUnicodeUserDefinedTextInformation("TXXX").Text, "Значение");
  ASSERT_TRUE(tag.SetUTF8UserDefinedTextInformation("TXXX", "Ключ", "Значение"));
  EXPECT_EQ(DataOf(tag, "TXXX"), "\x03Ключ" + kZero + "Значение");
  ASSERT_TRUE(tag.SetUnicodeTXXX("TXXX", "Ключ", "Другое"));
  EXPECT_EQ(tag.GetUnicodeUserDefinedTextInformation("TXXX").Text, "Другое");

  // The by-description setters and finders ignore case, so "Replaygain_Track_Gain" replaces the
  // existing frame. Three TXXX remain (Ключ, the gain and ARTISTS), and FindTXXXByDescription
  // returns 1, the gain frame's index. FindCustomFrame matches case exactly, so "artists" gives
  // -1.
  ASSERT_TRUE(tag.SetUnicodeTXXXByDescription("replaygain_track_gain", "-6.5 dB"));
  ASSERT_TRUE(tag.SetUnicodeTXXXByDescriptionMultiple("ARTISTS", {"A", "B"}));
  std::string value;
  EXPECT_EQ(tag.FindTXXXByDescription("REPLAYGAIN_TRACK_GAIN", value), 1);
  EXPECT_EQ(value, "-6.5 dB");
  EXPECT_EQ(tag.FindTXXXByDescriptionMultiple("artists", list), 2);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B"}));
  ASSERT_TRUE(tag.SetUnicodeTXXXByDescription("Replaygain_Track_Gain", "-7 dB"));
  EXPECT_EQ(tag.FrameTypeCount("TXXX"), 3);
  EXPECT_EQ(tag.FindCustomFrame("TXXX", "ARTISTS"), 2);
  EXPECT_EQ(tag.FindCustomFrame("TXXX", "artists"), -1);
}

TEST(ID3v2Content, ListFrames) {
  TID3v2Tag tag;
  // Each "key=value" item becomes two terminated strings, and an empty value or a missing "="
  // leaves the second one empty, so "bare" reads back as "bare=".
  ASSERT_TRUE(tag.SetUnicodeListFrame("TIPL", {"producer=Иванов", "mix=", "bare"}));
  EXPECT_EQ(DataOf(tag, "TIPL"), "\x01" + kMark + LE("producer") + kZero2 + LE("Иванов") + kZero2 + LE("mix") + kZero2 +
                                     kZero2 + LE("bare") + kZero2 + kZero2);
  std::vector<std::string> list;
  ASSERT_TRUE(tag.GetUnicodeListFrame("TIPL", list));
  EXPECT_EQ(list, (std::vector<std::string>{"producer=Иванов", "mix=", "bare="}));
}

TEST(ID3v2Content, RatingsCountersAndIdentifiers) {
  TID3v2Tag tag;
  // A zero play count is left out, leaving email, terminator and the rating byte. A count of 70000
  // is written big-endian in four bytes: 70000 = 0x11170 gives 00 01 11 70. Setting by email
  // replaces the frame for that address and appends one for a new address.
  ASSERT_TRUE(tag.SetPopularimeter("POPM", "me@example.org", 196, 0));
  EXPECT_EQ(DataOf(tag, "POPM"), "me@example.org" + kZero + "\xC4");
  ASSERT_TRUE(tag.SetPopularimeterByEmail("me@example.org", 255, 70000));
  EXPECT_EQ(DataOf(tag, "POPM"), "me@example.org" + kZero + "\xFF" + std::string("\x00\x01\x11\x70", 4));
  TID3v2Popularimeter popm = tag.GetPopularimeter("POPM");
  EXPECT_EQ(popm.Email, "me@example.org");
  EXPECT_EQ(popm.Rating, 255);
  EXPECT_EQ(popm.PlayCounter, 70000u);
  ASSERT_TRUE(tag.SetPopularimeterByEmail("you@example.org", 1, 0));
  EXPECT_EQ(tag.FindPopularimeter("you@example.org", popm), 1);
  EXPECT_EQ(popm.Rating, 1);

  ASSERT_TRUE(tag.SetPlayCount("PCNT", 0x01020304));
  EXPECT_EQ(DataOf(tag, "PCNT"), "\x01\x02\x03\x04");
  EXPECT_EQ(tag.GetPlayCount("PCNT"), 0x01020304u);
  // Counters longer than four bytes still read: both five-byte examples give their low 32 bits,
  // 0x01020304 and 7.
  EXPECT_EQ(WithFrame("PCNT", "\x05\x01\x02\x03\x04").GetPlayCount("PCNT"), 0x01020304u);
  EXPECT_EQ(WithFrame("POPM", "a" + kZero + std::string("\x01\x09\x00\x00\x00\x07", 6)).GetPopularimeter("POPM").PlayCounter, 7u);

  // The identifier holds inner zero bytes and 0xFF, so it has to be carried by length after the
  // owner's terminator.
  const std::string id = std::string("\x00\x01" "binary\xFF", 9);
  ASSERT_TRUE(tag.SetUFID("UFID", "http://musicbrainz.org", id));
  EXPECT_EQ(DataOf(tag, "UFID"), "http://musicbrainz.org" + kZero + id);
  EXPECT_EQ(tag.GetUFID("UFID").Identifier, id);
  ASSERT_TRUE(tag.SetUFIDByOwnerIdentifier("other", "x"));
  std::string found;
  // The new UFID is appended, so its index is the last one.
  EXPECT_EQ(tag.FindUFIDByOwnerIdentifier("other", found), tag.FrameCount() - 1);
  EXPECT_EQ(found, "x");
}

TEST(ID3v2Content, LengthsAndTimes) {
  TID3v2Tag tag;
  // TLEN and TDRC use encoding 0 and unterminated text, and the time is written with zero-padded
  // fields.
  ASSERT_TRUE(tag.SetTLEN("TLEN", 215040));
  EXPECT_EQ(DataOf(tag, "TLEN"), std::string("\x00" "215040", 7));
  ASSERT_TRUE(tag.SetTime("TDRC", {2024, 3, 5, 7, 8, 9}));
  EXPECT_EQ(DataOf(tag, "TDRC"), std::string("\x00" "2024-03-05T07:08:09", 20));
  TID3v2DateTime time;
  ASSERT_TRUE(tag.GetTime("TDRC", time));
  EXPECT_EQ(time, (TID3v2DateTime{2024, 3, 5, 7, 8, 9}));

  struct Case {
    std::string text;
    bool valid;
    TID3v2DateTime time;
  };
  // A missing month or day defaults to 1 and a missing time to zero. The zero year reads as 2000
  // and a zero month and day as 1, and the unreadable "xx" falls back to the default. An
  // impossible date or an empty frame makes GetTime return false.
  const Case cases[] = {
      {"\x03" "1999", true, {1999, 1, 1, 0, 0, 0}},
      {"\x03" "0000-00-00", true, {2000, 1, 1, 0, 0, 0}},
      {"\x03" "2001-xx-15T10", true, {2001, 1, 15, 10, 0, 0}},
      {"\x03" "2001-02-30", false, {}},
      {"\x03" "2001-13-01", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    TID3v2DateTime parsed;
    EXPECT_EQ(WithFrame("TDRC", c.text).GetTime("TDRC", parsed), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(parsed, c.time) << c.text;
    }
  }
}

TEST(ID3v2Content, TheLibrarysOwnFrames) {
  TID3v2Tag tag;
  // Each SetSEBR replaces the one frame, which always holds 10 bytes, and the value reads back
  // exactly, fractions included.
  for (const double rate : {128.0, 320.5, 0.75}) {
    ASSERT_TRUE(tag.SetSEBR("SEBR", rate));
    EXPECT_EQ(tag.Frames[0].Size(), 10u);
    EXPECT_DOUBLE_EQ(tag.GetSEBR("SEBR"), rate);
  }
  // 128 as an 80-bit extended float: mantissa 0x8000000000000000, exponent 16383 + 7.
  EXPECT_EQ(DataOf(tag, "SEBR").size(), 10u);
  ASSERT_TRUE(tag.SetSEBR("SEBR", 128));
  EXPECT_EQ(DataOf(tag, "SEBR"), std::string("\0\0\0\0\0\0\0\x80\x06\x40", 10));
  EXPECT_EQ(tag.GetSEBRString("SEBR"), "128");
  // A frame holding text instead of the 10-byte float is parsed as a number after the leading "~",
  // and the string getter returns the text as stored.
  const TID3v2Tag approximate = WithFrame("SEBR", "~192");
  EXPECT_DOUBLE_EQ(approximate.GetSEBR("SEBR"), 192);
  EXPECT_EQ(approximate.GetSEBRString("SEBR"), "~192");

  // SEFC stores encoding 0 and the decimal digits, so a value past 32 bits survives.
  ASSERT_TRUE(tag.SetSEFC("SEFC", 1234567890123));
  EXPECT_EQ(DataOf(tag, "SEFC"), std::string("\x00" "1234567890123", 14));
  EXPECT_EQ(tag.GetSEFC("SEFC"), 1234567890123);

  ASSERT_TRUE(tag.SetAlbumColors("SEAC", 0x00FF0000, 0x000000FF));
  uint32_t title = 0, textColor = 0;
  ASSERT_TRUE(tag.GetAlbumColors("SEAC", title, textColor));
  EXPECT_EQ(title, 0x00FF0000u);
  EXPECT_EQ(textColor, 0x000000FFu);

  // Five hundred equal samples are stored with the frame marked compressed. The save and load
  // round trip then checks that every sample and the channel count come back.
  const std::vector<TID3v2SampleCache> samples(500, TID3v2SampleCache{1, 2, 3, 4});
  ASSERT_TRUE(tag.SetSampleCache("SECC", samples, 2));
  EXPECT_TRUE(tag.Frames.back().Compressed);
  TMemoryStream saved;
  ASSERT_EQ(tag.SaveToStream(saved, 0), id3OK);
  TID3v2Tag loaded;
  saved.Seek(0);
  ASSERT_EQ(loaded.LoadFromStream(saved), id3OK);
  std::vector<TID3v2SampleCache> read;
  uint32_t channels = 0;
  ASSERT_TRUE(loaded.GetSampleCache("SECC", read, channels));
  EXPECT_EQ(channels, 2u);
  EXPECT_EQ(read, samples);
}

}  // namespace
}  // namespace bd
