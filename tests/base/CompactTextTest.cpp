#include "base/CompactText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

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

// A row's caption is the end of its song's path.
TEST(CompactText, TailsShareTheirBlockAndOutliveIt) {
  for (const size_t size : kSizes) {
    for (const size_t start : {size_t{0}, size_t{1}, size / 2, size > 7 ? size - 7 : 0, size > 6 ? size - 6 : 0, size}) {
      const size_t from = std::min(start, size);
      SCOPED_TRACE(testing::Message() << size << " from " << from);
      const std::string sample = Sample(size);
      std::optional<TCompactText> whole(sample);
      const TCompactText tail = whole->Tail(from);
      EXPECT_EQ(tail.view(), std::string_view(sample).substr(from));
      EXPECT_EQ(tail.c_str()[tail.size()], '\0');
      // A tail of a tail counts from the first tail's start.
      const TCompactText tailOfTail = tail.Tail(1);
      EXPECT_EQ(tailOfTail.view(), std::string_view(sample).substr(std::min(from + 1, size)));
      // Parts of up to six bytes live in their word; a part starts at most 65535 bytes
      // into a block, else it is a copy.
      constexpr size_t kFarthestStart = 0xFFFF;
      if (size - from > 6 && from <= kFarthestStart) {
        EXPECT_EQ(tail.data(), whole->data() + from);
      }
      if (size - from > 6 && from > kFarthestStart) {
        EXPECT_NE(tail.data(), whole->data() + from);
      }
      if (from + 7 < size && from + 1 <= kFarthestStart) {
        EXPECT_EQ(tailOfTail.data(), whole->data() + from + 1);
      }
      whole.reset();  // the tails keep the block
      EXPECT_EQ(tail.view(), std::string_view(sample).substr(from));
      TCompactText copy = tail;
      copy += "!";
      EXPECT_EQ(copy.view(), std::string(sample.substr(from)) + "!");
    }
  }
  const TCompactText path = "/music/Аквариум/01 - Город золотой.flac";
  EXPECT_EQ(path.Tail(path.view().rfind('/') + 1), "01 - Город золотой.flac");
  EXPECT_EQ(path.Tail(path.size() + 5), "");
}

// Two threads copy every text, assign the copy and drop both, `rounds` times over.
void CopyAndDropOnTwoThreads(const std::vector<TCompactText>& texts, int rounds) {
  const auto copyMany = [&texts, rounds] {
    for (int i = 0; i < rounds; ++i)
      for (const TCompactText& text : texts) {
        TCompactText copy = text;
        TCompactText other;
        other = copy;
      }
  };
  std::thread first(copyMany), second(copyMany);
  first.join();
  second.join();
}

// Songs are copied to worker threads while the list keeps them.
TEST(CompactText, ThreadsCopyAndDropOneSharedText) {
  const std::vector<TCompactText> shared{"A title shared between threads"};
  CopyAndDropOnTwoThreads(shared, 20000);
  EXPECT_EQ(shared[0], "A title shared between threads");
}

TEST(TextPool, TakenTextsReadTheSameAndOutliveThePool) {
  std::vector<TCompactText> texts, copies;
  {
    TTextPool pool;
    // Enough texts to fill several of the pool's blocks.
    for (int round = 0; round < 40; ++round)
      for (const size_t size : kSizes) texts.emplace_back(Sample(size + static_cast<size_t>(round)));
    for (TCompactText& text : texts) {
      pool.Take(text);
      copies.push_back(text);
    }
    pool.Take(copies.front());  // taken already: stays where it is
  }
  size_t index = 0;
  for (int round = 0; round < 40; ++round)
    for (const size_t size : kSizes) {
      SCOPED_TRACE(size + static_cast<size_t>(round));
      const std::string expected = Sample(size + static_cast<size_t>(round));
      EXPECT_EQ(texts[index].view(), expected);
      EXPECT_EQ(texts[index].c_str()[expected.size()], '\0');
      if (expected.size() > 6) {  // shorter ones live in their word
        EXPECT_EQ(copies[index].data(), texts[index].data()) << "a copy shares the pooled text";
      }
      const TCompactText tail = texts[index].Tail(expected.size() / 4);
      EXPECT_EQ(tail.view(), std::string_view(expected).substr(expected.size() / 4));
      ++index;
    }
  // Let go of in another order than taken: the blocks go with their last text (the
  // sanitizers see a block freed too early or never).
  std::reverse(texts.begin(), texts.end());
  texts.clear();
  EXPECT_EQ(copies.back().view(), Sample(kSizes[std::size(kSizes) - 1] + 39));
  copies.clear();
}

TEST(TextPool, PutsTextsTakenOneAfterAnotherSideBySide) {
  TTextPool pool;
  TCompactText first = "The first title";
  TCompactText second = "The second title";
  pool.Take(first);
  pool.Take(second);
  EXPECT_GT(second.data(), first.data());
  EXPECT_LT(second.data() - first.data(), 32) << "no heap block of its own between them";
  EXPECT_EQ(first, "The first title");
  EXPECT_EQ(second, "The second title");
}

TEST(TextPool, LeavesSharedTextsAndPartsWhereTheyAre) {
  TTextPool pool;
  TCompactText shared = "A title that a copy shares";
  const TCompactText copy = shared;
  TCompactText path = "/music/Аквариум/01 - Город золотой.flac";
  TCompactText name = path.Tail(path.view().rfind('/') + 1);
  const TCompactText longest(std::string(70000, 'x'));
  TCompactText tooLong = longest.view();
  const char* tooLongData = tooLong.data();
  pool.Take(shared);
  pool.Take(name);
  pool.Take(tooLong);
  EXPECT_EQ(shared.data(), copy.data());
  EXPECT_EQ(name.data(), path.data() + path.size() - name.size());
  EXPECT_EQ(tooLong.data(), tooLongData);
  EXPECT_EQ(tooLong, longest);

  path = "";  // the part outlives its whole
  EXPECT_EQ(name, "01 - Город золотой.flac");
}

// The listing fills the pool; worker threads copy and drop the songs' texts.
TEST(TextPool, ThreadsCopyAndDropPooledTexts) {
  std::vector<TCompactText> texts;
  {
    TTextPool pool;
    for (int i = 0; i < 64; ++i) {
      texts.emplace_back("A pooled title number " + std::to_string(i));
      pool.Take(texts.back());
    }
  }
  CopyAndDropOnTwoThreads(texts, 2000);
  EXPECT_EQ(texts[63], "A pooled title number 63");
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
