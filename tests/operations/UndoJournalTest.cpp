// The undo journal on small files: what a batch records through the safe rewrite and the
// renames, and what an undo makes of it, including files changed since, damaged
// journals, a journal that cannot be written, and the journal's limits.

#include "TestSupport.h"
#include "base/SafeFile.h"
#include "model/Song.h"
#include "operations/RenameGenerator.h"
#include "operations/UndoJournal.h"
#include "operations/UndoRestore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace bd {
namespace {

namespace fs = std::filesystem;

std::string Pattern(size_t size, char seed) {
  std::string bytes(size, '\0');
  // This parses as seed + (i * 7 % 251), so the bytes repeat every 251 positions and seed shifts
  // them all. At i = 36 the step is 252 % 251 = 1, which gives seed + 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 % 251);
  return bytes;
}

// A rest writer that flips every 1000th byte of what follows the regions, as the page
// renumbering of an Ogg stream changes a few bytes of every page.
TRestWriter FlipEveryThousandth() {
  return [](TStream& source, TStream& target) {
    // In place both are one stream: the rest goes back where it was read.
    const int64_t at = target.Position();
    std::string rest;
    if (!source.ReadBytes(rest, static_cast<size_t>(source.Remaining()))) return false;
    // Offsets 0, 1000, 2000 and so on of the rest are inverted, so the file also changes outside
    // the regions, and the undo must bring those bytes back too.
    for (size_t i = 0; i < rest.size(); i += 1000) rest[i] = static_cast<char>(~rest[i]);
    return target.Seek(at) && target.WriteBytes(rest);
  };
}

// A region that owns its new bytes.
struct TRegionCase {
  int64_t Begin;
  int64_t End;
  std::string Bytes;
};

struct TRewriteCase {
  const char* Name;
  std::vector<TRegionCase> Regions;
  // When true, FlipEveryThousandth rewrites everything after the regions.
  bool WithRest;
};

class UndoRewriteTest : public ::testing::TestWithParam<TRewriteCase> {};

// Every way the safe rewrite changes a file, in place or rebuilt, comes back exactly.
TEST_P(UndoRewriteTest, UndoGivesBackTheOldBytes) {
  const TRewriteCase& param = GetParam();
  test::TTempDir dir;
  const std::string original = Pattern(50000, 'a');
  const std::string path = dir.WriteFile("song.bin", original);
  {
    TUndoBatch batch("сохранение", dir / "journal");
    TReplaceOptions options;
    if (param.WithRest) options.Rest = FlipEveryThousandth();
    std::vector<TFileRegion> regions;
    for (const TRegionCase& region : param.Regions) regions.push_back({region.Begin, region.End, region.Bytes});
    ASSERT_TRUE(ReplaceFileRegions(path, regions, options).Ok());
  }
  const std::string written = test::ReadWholeFile(path);
  // A rewrite that left the file unchanged would let the undo pass without doing anything.
  ASSERT_NE(written, original);
  const auto batches = ListUndoBatches(dir / "journal");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].Problem, "");
  EXPECT_EQ(batches[0].FileCount, 1);

  // A dry run reports what it would restore and writes nothing.
  const TUndoOutcome dry = UndoBatch(batches[0], true);
  EXPECT_EQ(dry.Restored, std::vector<std::string>{path});
  EXPECT_TRUE(test::ReadWholeFile(path) == written) << "a dry run changed the file";

  const TUndoOutcome outcome = UndoBatch(batches[0]);
  EXPECT_TRUE(outcome.Failures.Empty()) << outcome.Failures.Text("\n");
  EXPECT_TRUE(test::ReadWholeFile(path) == original);
  // A batch that has been undone leaves the list.
  EXPECT_TRUE(ListUndoBatches(dir / "journal").empty());
}

// The lambda turns each case's Name into the test's suffix. kToEndOfFile as End makes a region run
// to the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Journal, UndoRewriteTest,
    ::testing::Values(TRewriteCase{"InPlaceSameSize", {{100, 110, "0123456789"}}, false},
                      TRewriteCase{"InPlaceTwoRegions", {{0, 4, "ABCD"}, {40000, 40004, "WXYZ"}}, false},
                      TRewriteCase{"InPlaceTailGrows", {{49000, kToEndOfFile, std::string(3000, 't')}}, false},
                      TRewriteCase{"InPlaceTailShrinks", {{30000, kToEndOfFile, "tail"}}, false},
                      TRewriteCase{"RebuiltHeadGrows", {{0, 10, std::string(9000, 'h')}}, false},
                      TRewriteCase{"RebuiltHeadShrinks", {{0, 20000, "h"}}, false},
                      TRewriteCase{"RebuiltRegionsMoveApart", {{10, 20, "x"}, {30000, 30001, "yyyyyy"}}, false},
                      TRewriteCase{"InPlaceWithRestChanged", {{0, 10, "0123456789"}}, true},
                      TRewriteCase{"RebuiltWithRestChanged", {{0, 10, std::string(777, 'r')}}, true},
                      TRewriteCase{"WholeFile", {{0, kToEndOfFile, "short"}}, false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Writes `count` files under one batch; their old contents.
std::vector<std::string> SaveBatch(const test::TTempDir& dir, const std::vector<std::string>& paths,
                                   const std::string& journal) {
  std::vector<std::string> before;
  TUndoBatch batch("сохранение", journal);
  for (const std::string& path : paths) {
    before.push_back(test::ReadWholeFile(path));
    // The 5-byte head becomes 13 bytes, so every file in the batch grows by 8.
    EXPECT_TRUE(ReplaceFileRegions(path, {{0, 5, "new tag bytes"}}).Ok());
  }
  (void)dir;
  return before;
}

TEST(UndoJournalTest, FileChangedSinceIsLeftAndListedTheOthersRestored) {
  test::TTempDir dir;
  const std::vector<std::string> paths{dir.WriteFile("a.bin", Pattern(3000, 'a')),
                                       dir.WriteFile("b.bin", Pattern(3000, 'b')),
                                       dir.WriteFile("c.bin", Pattern(3000, 'c'))};
  const auto before = SaveBatch(dir, paths, dir / "journal");
  // Changed again by someone else: once in the bytes the batch wrote, once in size.
  ASSERT_TRUE(ReplaceFileRegions(paths[0], {{0, 3, "own"}}).Ok());
  { std::ofstream(paths[2], std::ios::app) << "appended"; }
  const std::string changedA = test::ReadWholeFile(paths[0]);
  const std::string changedC = test::ReadWholeFile(paths[2]);

  const TUndoOutcome outcome = UndoBatch(ListUndoBatches(dir / "journal").at(0));
  // Only b comes back. a and c are each refused and left exactly as the other writer made them.
  EXPECT_EQ(outcome.Restored, std::vector<std::string>{paths[1]});
  ASSERT_EQ(outcome.Failures.Failures().size(), 2u);
  EXPECT_EQ(outcome.Failures.Failures()[0].Reason, "файл изменён после этого сохранения");
  EXPECT_TRUE(test::ReadWholeFile(paths[1]) == before[1]);
  EXPECT_TRUE(test::ReadWholeFile(paths[0]) == changedA);
  EXPECT_TRUE(test::ReadWholeFile(paths[2]) == changedC);
}

TEST(UndoJournalTest, FileFoundAsBeforeCountsAsUndoneWithoutAWrite) {
  test::TTempDir dir;
  const std::vector<std::string> paths{dir.WriteFile("a.bin", Pattern(3000, 'a'))};
  const auto before = SaveBatch(dir, paths, dir / "journal");
  // As after a crash between the record and the commit: the old bytes are back.
  { std::ofstream(paths[0], std::ios::binary | std::ios::trunc) << before[0]; }
  const TUndoOutcome outcome = UndoBatch(ListUndoBatches(dir / "journal").at(0));
  EXPECT_TRUE(outcome.Failures.Empty()) << outcome.Failures.Text("\n");
  // The bytes already match what the journal kept, so the file is listed under AlreadyOld and not
  // under Restored.
  EXPECT_EQ(outcome.AlreadyOld, paths);
  EXPECT_TRUE(outcome.Restored.empty());
}

TEST(UndoJournalTest, ABatchThatDiedBeforeItsFirstRecordIsNoBatch) {
  test::TTempDir dir;
  const std::vector<std::string> paths{dir.WriteFile("a.bin", Pattern(3000, 'a'))};
  SaveBatch(dir, paths, dir / "journal");
  // Two journal-named files without a single record: one empty, one all zero bytes. Neither is
  // listed, and pruning with default limits deletes both.
  dir.WriteFile("journal/999999999999998-1-000000.undo", "");
  dir.WriteFile("journal/999999999999999-1-000000.undo", std::string(4096, '\0'));
  const auto batches = ListUndoBatches(dir / "journal");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].Problem, "");
  PruneUndoJournal(dir / "journal", {});
  EXPECT_FALSE(fs::exists(dir / "journal/999999999999998-1-000000.undo"));
  EXPECT_FALSE(fs::exists(dir / "journal/999999999999999-1-000000.undo"));
}

struct TDamage {
  const char* Name;
  // Apply edits the journal's bytes in memory before they are written back.
  std::function<void(std::string&)> Apply;
};

class DamagedJournalTest : public ::testing::TestWithParam<TDamage> {};

TEST_P(DamagedJournalTest, IsRefusedWholeAndNothingIsWritten) {
  test::TTempDir dir;
  const std::vector<std::string> paths{dir.WriteFile("a.bin", Pattern(3000, 'a')),
                                       dir.WriteFile("b.bin", Pattern(3000, 'b'))};
  SaveBatch(dir, paths, dir / "journal");
  const std::string batchPath = ListUndoBatches(dir / "journal").at(0).Path;
  std::string journal = test::ReadWholeFile(batchPath);
  GetParam().Apply(journal);
  { std::ofstream(batchPath, std::ios::binary | std::ios::trunc) << journal; }
  const std::string a = test::ReadWholeFile(paths[0]);
  const std::string b = test::ReadWholeFile(paths[1]);

  // The damage is caught as soon as the batch is listed. The undo then refuses the whole batch
  // with one failure and writes neither file.
  const TUndoBatchInfo batch = ListUndoBatches(dir / "journal").at(0);
  EXPECT_EQ(batch.Problem, "журнал повреждён");
  const TUndoOutcome outcome = UndoBatch(batch);
  EXPECT_TRUE(outcome.Restored.empty());
  ASSERT_EQ(outcome.Failures.Failures().size(), 1u);
  EXPECT_EQ(outcome.Failures.Failures()[0].Reason, "журнал повреждён");
  EXPECT_TRUE(test::ReadWholeFile(paths[0]) == a);
  EXPECT_TRUE(test::ReadWholeFile(paths[1]) == b);
  EXPECT_TRUE(fs::exists(batchPath)) << "a refused batch stays for a look";
}

INSTANTIATE_TEST_SUITE_P(
    Journal, DamagedJournalTest,
    ::testing::Values(TDamage{"LastByteCut", [](std::string& j) { j.pop_back(); }},
                      TDamage{"LastRecordHalved", [](std::string& j) { j.resize(j.size() - 40); }},
                      TDamage{"ByteFlippedInOldBytes", [](std::string& j) { j[j.size() - 3] ^= 0x20; }},
                      TDamage{"ByteFlippedInFirstRecord", [](std::string& j) { j[20] ^= 0x01; }},
                      TDamage{"RecordLengthHuge", [](std::string& j) { j[8 + 3] = '\x7f'; }},
                      TDamage{"OtherMagic", [](std::string& j) { j[0] = 'X'; }},
                      TDamage{"Garbage", [](std::string& j) { j += "garbage after the last record"; }},
                      TDamage{"NoRecordAfterTheMagic", [](std::string& j) { j.resize(8); }}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(UndoJournalTest, AJournalThatCannotBeWrittenStopsTheBatchBeforeAnyChange) {
  test::TTempDir dir;
  // A plain file sits where the journal folder must be created, so no record can be written.
  const std::string blocker = dir.WriteFile("journal", "a file where the journal's folder should be");
  const std::string original = Pattern(3000, 'a');
  const std::string path = dir.WriteFile("a.bin", original);
  TUndoBatch batch("сохранение", blocker + "/undo");
  // Both a same-size write and a growing one are refused, and the file stays byte for byte as it
  // was.
  for (const TFileRegion& region : {TFileRegion{0, 5, "12345"}, TFileRegion{0, 5, "much longer"}}) {
    const TReplaceResult result = ReplaceFileRegions(path, {region});
    EXPECT_FALSE(result.Ok());
    EXPECT_TRUE(test::ReadWholeFile(path) == original);
  }
  EXPECT_TRUE(batch.Failed());
  EXPECT_NE(batch.FailureText().find("Не удалось записать журнал отмены"), std::string::npos);
}

TEST(UndoJournalTest, NothingIsJournalledOutsideABatchOrWithTheJournalSwitchedOff) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("a.bin", Pattern(3000, 'a'));
  { TUndoBatch batch("сохранение", dir / "journal"); }
  ASSERT_TRUE(ReplaceFileRegions(path, {{0, 5, "12345"}}).Ok());
  {
    // Going by the test name, the third option false switches the journal off, and the write is
    // not recorded either.
    TUndoBatch batch("сохранение", dir / "journal", {int64_t{1} << 30, 30, false});
    ASSERT_TRUE(ReplaceFileRegions(path, {{0, 5, "67890"}}).Ok());
  }
  EXPECT_TRUE(ListUndoBatches(dir / "journal").empty());
}

// Batch savers write several files at once, each thread listening to the one batch:
// every change is recorded, in place or rebuilt, and comes back.
TEST(UndoJournalTest, ChangesMadeOnSeveralThreadsAtOnceAreAllRecordedAndComeBack) {
  constexpr int kThreads = 4;
  constexpr int kFilesEach = 25;
  test::TTempDir dir;
  std::vector<std::string> paths;
  std::vector<std::string> originals;
  for (int i = 0; i < kThreads * kFilesEach; ++i) {
    originals.push_back(Pattern(5000, static_cast<char>('a' + i % 26)));
    paths.push_back(dir.WriteFile("f" + std::to_string(i) + ".bin", originals.back()));
  }
  {
    TUndoBatch batch("сохранение", dir / "journal");
    const std::string longerHead(300, 'h');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        // Each worker attaches itself to the same batch for as long as listening lives.
        const TListenToFileChanges listening(batch);
        // Thread t takes files t, t+4, t+8 and so on, so the four threads cover all 100 files
        // exactly once.
        for (int i = t; i < kThreads * kFilesEach; i += kThreads) {
          // Every other file is rebuilt with a longer head, the rest written in place.
          const TFileRegion region =
              i % 2 == 0 ? TFileRegion{100, 110, "0123456789"} : TFileRegion{0, 10, longerHead};
          EXPECT_TRUE(ReplaceFileRegions(paths[i], {region}).Ok());
        }
      });
    // The threads are joined inside the block, so every write finishes before the batch is
    // destroyed.
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(batch.Failed());
  }
  const auto batches = ListUndoBatches(dir / "journal");
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0].Problem, "");
  // All 100 files, from every thread, end up in one batch.
  EXPECT_EQ(batches[0].FileCount, kThreads * kFilesEach);
  const TUndoOutcome outcome = UndoBatch(batches[0]);
  EXPECT_TRUE(outcome.Failures.Empty()) << outcome.Failures.Text("\n");
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_TRUE(test::ReadWholeFile(paths[i]) == originals[i]) << paths[i];
}

TEST(UndoJournalTest, AJournalThatCannotBeWrittenStopsEveryThreadBeforeAnyChange) {
  test::TTempDir dir;
  const std::string blocker = dir.WriteFile("journal", "a file where the journal's folder should be");
  const std::string original = Pattern(3000, 'a');
  std::vector<std::string> paths;
  for (int i = 0; i < 4; ++i) paths.push_back(dir.WriteFile("f" + std::to_string(i) + ".bin", original));
  TUndoBatch batch("сохранение", blocker + "/undo");
  std::vector<std::thread> threads;
  for (const std::string& path : paths)
    threads.emplace_back([&batch, &path] {
      const TListenToFileChanges listening(batch);
      // Every thread is refused, not only the first one to meet the broken journal.
      EXPECT_FALSE(ReplaceFileRegions(path, {{0, 5, "12345"}}).Ok());
    });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& path : paths) EXPECT_TRUE(test::ReadWholeFile(path) == original) << path;
  EXPECT_TRUE(batch.Failed());
}

// --- Renames ---

TEST(UndoJournalTest, RenamesGoBackAndANameTakenMeanwhileFailsOnlyThatFile) {
  test::TTempDir dir;
  std::vector<TSong> songs(3);
  for (int i = 0; i < 3; ++i) songs[i].FileName = dir.WriteFile("old" + std::to_string(i) + ".mp3", "x");
  fs::create_directory(dir / "Album");
  std::string folder = dir / "Album";
  {
    TUndoBatch batch("переименование", dir / "journal");
    // Three file renames and one folder rename make up the batch.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(RenameSongFile(songs[i], "new" + std::to_string(i) + ".mp3"));
    ASSERT_TRUE(RenameFolder(folder, "Album (2001)"));
    // Refused moves leave no record.
    TSong taken;
    taken.FileName = songs[0].FileName;
    EXPECT_FALSE(RenameSongFile(taken, "new1.mp3"));
  }
  // Another file now holds old1.mp3, so moving new1.mp3 back would overwrite it.
  dir.WriteFile("old1.mp3", "someone else's");

  const TUndoBatchInfo batch = ListUndoBatches(dir / "journal").at(0);
  EXPECT_EQ(batch.FileCount, 3);
  EXPECT_EQ(batch.FolderCount, 1);
  const TUndoOutcome outcome = UndoBatch(batch);
  // Restored counts the folder as well: two files plus Album make 3.
  EXPECT_EQ(outcome.Restored.size(), 3u);
  ASSERT_EQ(outcome.Failures.Failures().size(), 1u);
  // The failure names the file by its current name, and new1.mp3 stays where it is.
  EXPECT_EQ(outcome.Failures.Failures()[0].Name, dir / "new1.mp3");
  EXPECT_TRUE(fs::exists(dir / "old0.mp3") && fs::exists(dir / "old2.mp3") && fs::exists(dir / "Album"));
  EXPECT_EQ(test::ReadWholeFile(dir / "old1.mp3"), "someone else's");
  EXPECT_TRUE(fs::exists(dir / "new1.mp3"));
}

// A record keeps the bytes the write changed, not the region the engine handed over: a
// tag written whole for one changed field costs the journal that field.
TEST(UndoJournalTest, ARecordKeepsOnlyTheChangedBytesAndTheUndoIsExact) {
  test::TTempDir dir;
  const std::string original = Pattern(200000, 'a');
  const std::string sameSize = dir.WriteFile("same.bin", original);
  const std::string grown = dir.WriteFile("grown.bin", original);
  std::string tag = original.substr(0, 100000);
  // Only 10 bytes of the first 100000-byte region differ. The second region inserts 17 bytes at
  // 70000, so that file grows.
  tag.replace(50000, 10, "0123456789");
  std::string longerTag = original.substr(0, 100000);
  longerTag.insert(70000, "an inserted field");
  {
    TUndoBatch batch("сохранение", dir / "journal");
    ASSERT_TRUE(ReplaceFileRegions(sameSize, {{0, 100000, tag}}).Ok());
    ASSERT_TRUE(ReplaceFileRegions(grown, {{0, 100000, longerTag}}).Ok());
  }
  const TUndoBatchInfo batch = ListUndoBatches(dir / "journal").at(0);
  EXPECT_LT(batch.Bytes, 1000) << "the unchanged bytes of the regions are not kept";
  const TUndoOutcome outcome = UndoBatch(batch);
  EXPECT_EQ(outcome.Restored.size(), 2u);
  EXPECT_TRUE(test::ReadWholeFile(sameSize) == original);
  EXPECT_TRUE(test::ReadWholeFile(grown) == original);
}

// A field that grows inside a tag of the same size moves what follows it, a cover, into
// the padding: the record keeps the field and the padding, not the cover.
TEST(UndoJournalTest, BytesMovedByALongerFieldAreNotKept) {
  test::TTempDir dir;
  std::string cover(90000, '\0');
  uint32_t seed = 12345;
  // A fixed-seed recurrence fills the cover with varied bytes that come out the same on every run.
  for (char& c : cover) c = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
  const std::string header(1000, 'h');
  // The tag is 1000 + 20 + 90000 + 9000 = 100020 bytes. longerField is 1000 + 30 + 90000 + 8990 =
  // 100020, the same size, so it is written in place. shorterField is 1000 + 5 + 90000 + 9015 + 5
  // = 100025, which grows the file. The cover shifts by 10 in one file and by -15 in the other.
  const std::string tag = header + std::string(20, 'f') + cover + std::string(9000, '\0');
  const std::string longerField = header + std::string(30, 'F') + cover + std::string(8990, '\0');
  const std::string shorterField = header + std::string(5, 'f') + cover + std::string(9015, '\0') + "grown";
  const std::string audio = Pattern(50000, 'a');
  const std::string inPlace = dir.WriteFile("in-place.bin", tag + audio);
  const std::string rebuilt = dir.WriteFile("rebuilt.bin", tag + audio);
  {
    TUndoBatch batch("сохранение", dir / "journal");
    ASSERT_TRUE(ReplaceFileRegions(inPlace, {{0, static_cast<int64_t>(tag.size()), longerField}}).Ok());
    ASSERT_TRUE(ReplaceFileRegions(rebuilt, {{0, static_cast<int64_t>(tag.size()), shorterField}}).Ok());
  }
  ASSERT_TRUE(test::ReadWholeFile(inPlace) == longerField + audio);
  const TUndoBatchInfo batch = ListUndoBatches(dir / "journal").at(0);
  EXPECT_LT(batch.Bytes, 2000) << "the moved cover is not kept";
  EXPECT_EQ(UndoBatch(batch).Restored.size(), 2u);
  EXPECT_TRUE(test::ReadWholeFile(inPlace) == tag + audio);
  EXPECT_TRUE(test::ReadWholeFile(rebuilt) == tag + audio);
}

// The list reads each batch's start and its closing counts; the records between are
// checked when the batch is undone.
TEST(UndoJournalTest, TheListReadsHeadAndCountsAndTheUndoChecksEveryRecord) {
  test::TTempDir dir;
  const std::vector<std::string> paths{dir.WriteFile("a.bin", Pattern(3000, 'a')),
                                       dir.WriteFile("b.bin", Pattern(3000, 'b')),
                                       dir.WriteFile("c.bin", Pattern(3000, 'c'))};
  SaveBatch(dir, paths, dir / "journal");
  const std::string batchPath = ListUndoBatches(dir / "journal").at(0).Path;
  std::string journal = test::ReadWholeFile(batchPath);
  const size_t middle = journal.find("b.bin");
  ASSERT_NE(middle, std::string::npos);
  // One byte is flipped where b's file name first appears in the journal.
  journal[middle] ^= 0x01;
  { std::ofstream(batchPath, std::ios::binary | std::ios::trunc) << journal; }
  const std::string b = test::ReadWholeFile(paths[1]);

  const TUndoBatchInfo listed = ListUndoBatches(dir / "journal").at(0);
  // The list still shows three files and no problem, because it reads only the start and the
  // closing counts.
  EXPECT_EQ(listed.FileCount, 3);
  EXPECT_EQ(listed.Problem, "");
  const TUndoOutcome outcome = UndoBatch(listed);
  // The undo refuses the whole batch, so a and c are not restored either.
  EXPECT_TRUE(outcome.Restored.empty());
  ASSERT_EQ(outcome.Failures.Failures().size(), 1u);
  EXPECT_EQ(outcome.Failures.Failures()[0].Reason, "журнал повреждён");
  EXPECT_TRUE(test::ReadWholeFile(paths[1]) == b);
}

// A batch a crash stopped has no closing counts: the list reads it whole to count.
TEST(UndoJournalTest, ABatchStoppedBeforeItsEndIsCountedWholeAndCanBeUndone) {
  test::TTempDir dir;
  const std::vector<std::string> paths{dir.WriteFile("a.bin", Pattern(3000, 'a')),
                                       dir.WriteFile("b.bin", Pattern(3000, 'b'))};
  const auto before = SaveBatch(dir, paths, dir / "journal");
  const std::string batchPath = ListUndoBatches(dir / "journal").at(0).Path;
  const std::string whole = test::ReadWholeFile(batchPath);
  constexpr size_t kClosingCounts = 8 + 9;
  // Cutting exactly these 17 bytes removes the closing counts and leaves every record whole.
  fs::resize_file(batchPath, whole.size() - kClosingCounts);

  const TUndoBatchInfo listed = ListUndoBatches(dir / "journal").at(0);
  EXPECT_EQ(listed.FileCount, 2);
  EXPECT_EQ(listed.Problem, "");
  EXPECT_EQ(UndoBatch(listed).Restored.size(), 2u);
  EXPECT_TRUE(test::ReadWholeFile(paths[0]) == before[0]);
  EXPECT_TRUE(test::ReadWholeFile(paths[1]) == before[1]);
}

// --- Limits and captions ---

TEST(UndoJournalTest, PruningDropsTheOldestFirstAndKeepsTheMostRecent) {
  test::TTempDir dir;
  const std::string journal = dir / "journal";
  const std::string path = dir.WriteFile("a.bin", Pattern(100000, 'a'));
  for (int i = 0; i < 4; ++i) {
    // A limit of 1 << 40 bytes never applies here, so only the age of 30 can prune.
    TUndoBatch batch("сохранение", journal, {int64_t{1} << 40, 30});
    // Another letter each time: every byte of the region changes.
    ASSERT_TRUE(ReplaceFileRegions(path, {{0, 30000, std::string(30000 - i, static_cast<char>('n' + i))}}).Ok());
  }
  auto batches = ListUndoBatches(journal);
  ASSERT_EQ(batches.size(), 4u);
  // Too old by its time on the disk.
  fs::last_write_time(batches[3].Path, fs::file_time_type::clock::now() - std::chrono::hours(24 * 31));
  PruneUndoJournal(journal, {int64_t{1} << 40, 30});
  EXPECT_EQ(ListUndoBatches(journal).size(), 3u);
  // Each batch holds 30 KB of old bytes: a limit of 70 KB keeps two.
  PruneUndoJournal(journal, {70000, 30});
  batches = ListUndoBatches(journal);
  ASSERT_EQ(batches.size(), 2u);
  // A one-byte limit still keeps one batch. Keeping batches[0] shows that the list puts the most
  // recent batch first.
  PruneUndoJournal(journal, {1, 30});
  ASSERT_EQ(ListUndoBatches(journal).size(), 1u);
  EXPECT_EQ(ListUndoBatches(journal)[0].Path, batches[0].Path);
}

// Batches already on the disk carry zlib's CRC-32: the checksum must never change.
TEST(UndoJournalTest, TheChecksumIsTheStandardCrc32) {
  // This is the standard CRC-32 check value for these nine digits, and empty input gives 0.
  EXPECT_EQ(UndoChecksum("123456789"), 0xCBF43926u);
  EXPECT_EQ(UndoChecksum(""), 0u);
  EXPECT_EQ(UndoChecksum(std::string(100000, '\xA5')), 0x5D5EA9CDu);
}

struct TCaptionCase {
  int Files;
  int Folders;
  bool Today;
  const char* Expected;
};

TEST(UndoJournalTest, CaptionNamesTheOperationTheFilesAndTheTime) {
  std::tm when {};
  // tm_year counts from 1900 and tm_mon from 0. tm_isdst = -1 lets mktime decide daylight saving,
  // so time is the local moment the captions print.
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 13;
  when.tm_hour = 14;
  when.tm_min = 2;
  when.tm_isdst = -1;
  const std::time_t time = std::mktime(&when);
  // 1 and 21 take файла, while 11, 240 and 3 take файлов. A zero count is left out, and folders
  // follow "и" only when there are files too. Today's batches show only the hour, other days the
  // date as well.
  for (const TCaptionCase& c : {TCaptionCase{240, 0, true, "сохранение 240 файлов, 14:02"},
                                TCaptionCase{1, 0, true, "сохранение 1 файла, 14:02"},
                                TCaptionCase{21, 0, true, "сохранение 21 файла, 14:02"},
                                TCaptionCase{11, 0, true, "сохранение 11 файлов, 14:02"},
                                TCaptionCase{0, 1, true, "сохранение 1 папки, 14:02"},
                                TCaptionCase{3, 2, true, "сохранение 3 файлов и 2 папок, 14:02"},
                                TCaptionCase{3, 0, false, "сохранение 3 файлов, 13.12.2026 14:02"}}) {
    TUndoBatchInfo batch;
    batch.Operation = "сохранение";
    batch.Time = time;
    batch.FileCount = c.Files;
    batch.FolderCount = c.Folders;
    // "Now" is one minute later for today's cases and three days later for the rest.
    EXPECT_EQ(UndoBatchCaption(batch, c.Today ? time + 60 : time + 3 * 24 * 3600), c.Expected);
  }
}

}  // namespace
}  // namespace bd
