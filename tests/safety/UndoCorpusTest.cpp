// Real files of every writable format go through batches that grow, shrink and remove
// tags and covers, each under a batch of the undo journal; the batches are then undone,
// the most recent first, and after each undo every file must hold exactly the bytes it
// held before that batch.

#include "SafetyFixtures.h"
#include "TestSupport.h"
#include "model/SongFixtures.h"
#include "operations/UndoJournal.h"
#include "operations/UndoRestore.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

std::vector<test::TSongWrite> BatchSteps() {
  return {
      {"cover added", test::TSongWrite::SetCover, {}, test::Jpeg(64, 64)},
      {"fields grown", test::TSongWrite::Fields, test::GrownSong(), ""},
      {"cover replaced", test::TSongWrite::SetCover, {}, test::Jpeg(160, 120)},
      {"fields shrunk", test::TSongWrite::Fields, test::ShrunkSong(), ""},
      {"cover removed", test::TSongWrite::DeleteCover, {}, ""},
      {"fields cleared", test::TSongWrite::Fields, TSong{}, ""},
  };
}

// Up to `count` files spread over the format's corpus files, so that files of several
// sources are in.
std::vector<fs::path> SpreadFiles(TSongFormat format, size_t count) {
  const std::vector<fs::path> all = test::CorpusFilesOf(format);
  std::vector<fs::path> chosen;
  const size_t step = std::max<size_t>(1, all.size() / count);
  for (size_t i = 0; i < all.size() && chosen.size() < count; i += step) chosen.push_back(all[i]);
  return chosen;
}

std::vector<std::string> Contents(const std::vector<std::string>& paths) {
  std::vector<std::string> contents;
  for (const std::string& path : paths) contents.push_back(test::ReadWholeFile(path));
  return contents;
}

class UndoCorpusTest : public ::testing::TestWithParam<test::TWritableFormat> {};

TEST_P(UndoCorpusTest, EachUndoneBatchLeavesEveryFileAsItWasBefore) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  const std::string journal = dir / "journal";
  std::vector<std::string> paths;
  for (const fs::path& source : SpreadFiles(GetParam().Format, 8))
    paths.push_back(test::CopyInto(source, dir.Path(), "file" + std::to_string(paths.size())));
  ASSERT_FALSE(paths.empty());

  struct TSaved {
    std::string Step;
    std::vector<std::string> Before;
    bool Journalled;
  };
  std::vector<TSaved> saved;
  int writes = 0;
  for (const test::TSongWrite& step : BatchSteps()) {
    const size_t batchesBefore = ListUndoBatches(journal).size();
    saved.push_back({step.Name, Contents(paths), false});
    {
      TUndoBatch batch("сохранение", journal);
      for (const std::string& path : paths) writes += test::Apply(step, path) ? 1 : 0;
      ASSERT_FALSE(batch.Failed()) << batch.FailureText();
    }
    saved.back().Journalled = ListUndoBatches(journal).size() > batchesBefore;
  }
  ASSERT_GT(writes, 0) << "no file of the format took a write";

  for (auto step = saved.rbegin(); step != saved.rend(); ++step) {
    if (step->Journalled) {
      const TUndoBatchInfo batch = ListUndoBatches(journal).at(0);
      ASSERT_EQ(batch.Problem, "");
      const TUndoOutcome outcome = UndoBatch(batch);
      EXPECT_TRUE(outcome.Failures.Empty()) << step->Step << ":" << outcome.Failures.Text("\n");
    }
    const std::vector<std::string> now = Contents(paths);
    for (size_t i = 0; i < paths.size(); ++i)
      EXPECT_TRUE(now[i] == step->Before[i]) << "undo of \"" << step->Step << "\" left " << paths[i] << " ("
                                             << now[i].size() << " bytes, " << step->Before[i].size()
                                             << " before)";
  }
  EXPECT_TRUE(ListUndoBatches(journal).empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, UndoCorpusTest, ::testing::ValuesIn(test::kWritableFormats),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace bd
