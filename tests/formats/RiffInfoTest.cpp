/*
 * Checks TRiffInfo against INFO list bodies built by hand. Item lays out one item: an id, a 32-bit
 * size from Size32, the text with a terminating zero, and a pad byte. List puts the list type in
 * front of the items. Loaded feeds the bytes to LoadFromChunkData and expects it to succeed, so
 * each test starts from a parsed list. Each test reads texts back with GetText and ItemExists and
 * compares ChunkData with exact bytes, which pins down both how damaged items are read and how
 * lists are written byte for byte.
 */
#include "formats/RiffInfo.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "base/Text.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using namespace std::literals;
using test::Size32;

// An item as ffmpeg writes it: the text, a terminating zero and a pad byte when odd.
std::string Item(std::string_view id, std::string_view text) {
  // The size field counts the terminating zero. "abc" gives 4 bytes and no pad, while "ab" gives 3
  // bytes and one pad byte.
  const std::string data = std::string(text) + '\0';
  // The pad byte follows the data but is not counted in the size field.
  return std::string(id) + Size32(static_cast<uint32_t>(data.size()), false) + data + (data.size() % 2 ? "\0"s : "");
}

// The chunk data as LoadFromChunkData takes it: the four-byte list type followed directly by the
// items, with no LIST chunk header.
std::string List(const std::string& items) { return "INFO" + items; }

// EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros cannot be used in a function
// that returns a value.
TRiffInfo Loaded(const std::string& data) {
  TRiffInfo info;
  EXPECT_TRUE(info.LoadFromChunkData(data));
  return info;
}

TEST(RiffInfo, ItemsReadAsTextsAndAnUnchangedListIsWrittenAsItWasRead) {
  // An odd item without its pad byte, an item whose pad is not zero, and bytes that
  // are no whole item at the end.
  const std::string noPad = "ISFT" + Size32(3, false) + "abc";
  // The size is 1, so one data byte is followed by a pad byte of 0x7F instead of zero.
  const std::string oddPad = "IENG" + Size32(1, false) + "x\x7F";
  // The trailing "ICM" is three bytes, too short even for an item header.
  const std::string data = List(Item("INAM", "Звезда") + noPad + Item("IART", "Кино") + oddPad + "ICM");
  const TRiffInfo info = Loaded(data);
  EXPECT_EQ(info.GetText("INAM"), "Звезда");
  EXPECT_EQ(info.GetText("IART"), "Кино");
  EXPECT_EQ(info.GetText("ISFT"), "abc");
  // An item whose pad byte is not zero is still read.
  EXPECT_TRUE(info.ItemExists("IENG"));
  EXPECT_FALSE(info.ItemExists("ICMT"));
  EXPECT_EQ(info.GetText("ICMT"), "");
  // A list that was not changed is written back identical, including its broken parts.
  EXPECT_EQ(info.ChunkData(), data);
}

TEST(RiffInfo, TextThatIsNoUtf8ReadsInTheCodePage) {
  // The bytes are not valid UTF-8, so GetText has to decode them in the code page that ToCodePage
  // wrote.
  const TRiffInfo info = Loaded(List(Item("INAM", text::ToCodePage("Группа крови"))));
  EXPECT_EQ(info.GetText("INAM"), "Группа крови");
}

TEST(RiffInfo, ListsOfOtherTypesAreNotRead) {
  TRiffInfo info;
  // A list of type "adtl" is refused even though it holds a well-formed item.
  EXPECT_FALSE(info.LoadFromChunkData("adtl" + Item("INAM", "Title")));
  // Two bytes cannot even hold the four-byte list type.
  EXPECT_FALSE(info.LoadFromChunkData("IN"));
  // A failed load exposes no items.
  EXPECT_FALSE(info.ItemExists("INAM"));
}

TEST(RiffInfo, SettingTextsChangesOnlyTheirItems) {
  const std::string software = Item("ISFT", "Lavf59.27.100");
  const std::string cp1251Title = Item("INAM", text::ToCodePage("Кукушка"));
  struct Case {
    const char* name;
    std::string before;
    const char* id;
    const char* text;
    std::string after;
  };
  // Each case gives the list before the change, the id and text passed to SetText, and the exact
  // bytes expected afterwards.
  const Case cases[] = {
      {"a new text", List(Item("IART", "Old") + software), "IART", "Новый", List(Item("IART", "Новый") + software)},
      {"a missing item is added at the end", List(software), "ICMT", "Comment",
       List(software + Item("ICMT", "Comment"))},
      {"repeated items leave one", List(Item("IART", "A") + software + Item("IART", "B")), "IART", "C",
       List(Item("IART", "C") + software)},
      {"an empty text removes every one", List(Item("IART", "A") + software + Item("IART", "B")), "IART", "",
       List(software)},
      {"an empty text for a missing item", List(software), "IART", "", List(software)},
      {"the same text keeps its 8-bit bytes", List(cp1251Title + software), "INAM", "Кукушка",
       List(cp1251Title + software)},
  };
  // Every case loads a fresh list, so no case depends on an earlier one.
  for (const Case& c : cases) {
    TRiffInfo info = Loaded(c.before);
    info.SetText(c.id, c.text);
    EXPECT_EQ(info.ChunkData(), c.after) << c.name;
    // The text set must also read back through GetText, including the empty text for removed
    // items.
    EXPECT_EQ(info.GetText(c.id), c.text) << c.name;
  }
}

TEST(RiffInfo, AnItemClaimingMoreThanTheListHoldsIsKeptAsBytes) {
  // The size claims 1000 bytes, but only 5 follow, and the list ends there.
  const std::string broken = "ICMT" + Size32(1000, false) + "short";
  const std::string data = List(Item("INAM", "Title") + broken);
  TRiffInfo info = Loaded(data);
  // The overrunning item is not offered as an item.
  EXPECT_FALSE(info.ItemExists("ICMT"));
  info.SetText("INAM", "New");
  // After another item is changed, the broken bytes are written out unchanged after it.
  EXPECT_EQ(info.ChunkData(), List(Item("INAM", "New") + broken));
}

}  // namespace
}  // namespace bd
