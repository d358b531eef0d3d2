#include "base/CompactText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <utility>

namespace bd {
namespace {

// Sizes around the inline limit and the one-, two- and three-byte size prefixes.
constexpr size_t kSizes[] = {0, 1, 5, 6, 7, 8, 15, 16, 22, 23, 127, 128, 129, 16383, 16384, 70000};

std::string Sample(size_t size) {
  std::string text;
  for (size_t i = 0; i < size; ++i) text += static_cast<char>('a' + i % 26);
  if (size > 2) text[size / 2] = '\0';  // zeros inside are kept
  return text;
}

TEST(CompactText, KeepsEveryTextWhole) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string sample = Sample(size);
    const TCompactText text(sample);
    EXPECT_EQ(text.size(), size);
    EXPECT_EQ(text.empty(), size == 0);
    EXPECT_EQ(text.view(), sample);
    EXPECT_EQ(text.c_str()[size], '\0');
    EXPECT_EQ(std::string(text), sample);

    TCompactText copy(text);
    EXPECT_EQ(copy, text);
    TCompactText moved(std::move(copy));
    EXPECT_EQ(moved.view(), sample);
    EXPECT_TRUE(copy.empty());  // a moved-from text is empty
    TCompactText assigned = "x";
    assigned = moved;
    EXPECT_EQ(assigned.view(), sample);
  }
}

TEST(CompactText, AssignsFromAPartOfItself) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string sample = Sample(size);
    TCompactText text(sample);
    text = text.view().substr(size / 3);
    EXPECT_EQ(text.view(), std::string_view(sample).substr(size / 3));
    text = text;
    EXPECT_EQ(text.view(), std::string_view(sample).substr(size / 3));
  }
}

TEST(CompactText, CopiesShareALongTextUntilOneIsAssigned) {
  TCompactText title = "A title longer than a word";
  const TCompactText copy = title;
  EXPECT_EQ(copy.data(), title.data());
  title = "Another";
  EXPECT_EQ(copy, "A title longer than a word");
  title += " one";
  EXPECT_EQ(title, "Another one");
  EXPECT_EQ(copy, "A title longer than a word");
}

// Songs are copied to worker threads while the list keeps them.
TEST(CompactText, ThreadsCopyAndDropOneSharedText) {
  const TCompactText shared = "A title shared between threads";
  const auto copyMany = [&shared] {
    for (int i = 0; i < 20000; ++i) {
      TCompactText copy = shared;
      TCompactText other;
      other = copy;
    }
  };
  std::thread first(copyMany), second(copyMany);
  first.join();
  second.join();
  EXPECT_EQ(shared, "A title shared between threads");
}

TEST(CompactText, AppendsAndJoinsLikeAString) {
  TCompactText text = "VBR";
  text += " ";
  text += std::string("192");
  EXPECT_EQ(text, "VBR 192");
  EXPECT_EQ(text + " kbit/s", "VBR 192 kbit/s");
  EXPECT_EQ("(" + text + ")", "(VBR 192)");
  EXPECT_EQ(std::string("[") + text, "[VBR 192");
  EXPECT_EQ(text + TCompactText("!"), "VBR 192!");
  text.clear();
  EXPECT_TRUE(text.empty());
  EXPECT_STREQ(text.c_str(), "");
}

TEST(CompactText, ComparesAndSearchesLikeAString) {
  const TCompactText title = "Последний";
  EXPECT_EQ(title, std::string("Последний"));
  EXPECT_EQ(title, std::string_view("Последний"));
  EXPECT_NE(title, "Последни");
  EXPECT_LT(TCompactText("abc"), TCompactText("abd"));
  EXPECT_LT(TCompactText("abc"), "abcd");
  EXPECT_GT(TCompactText("b"), std::string("abcdefghij"));
  EXPECT_EQ(title.find("сле"), 4u);
  EXPECT_EQ(title.find("x"), std::string::npos);
  EXPECT_TRUE(title.starts_with("По"));
  EXPECT_TRUE(title.ends_with("ний"));
  std::ostringstream out;
  out << title;
  EXPECT_EQ(out.str(), "Последний");
}

}  // namespace
}  // namespace bd
