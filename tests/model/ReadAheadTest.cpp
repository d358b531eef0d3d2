#include "model/ReadAhead.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace bd {
namespace {

constexpr size_t kPage = 4096;

// Drops the files' pages from the page cache, as a cold disk would have none. Only
// written pages can go: the files' file system writes everything out first, at once.
void Evict(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  if (const int fd = ::open(paths.front().c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// Whether each page of the file is in the page cache; mapping it reads nothing.
std::vector<bool> CachedPages(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size == 0) {
    if (fd >= 0) ::close(fd);
    return {};
  }
  const size_t size = static_cast<size_t>(st.st_size);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ::close(fd);
  std::vector<unsigned char> resident((size + kPage - 1) / kPage);
  const bool known = map != MAP_FAILED && ::mincore(map, size, resident.data()) == 0;
  if (map != MAP_FAILED) ::munmap(map, size);
  std::vector<bool> cached;
  if (known)
    for (unsigned char page : resident) cached.push_back(page & 1);
  return cached;
}

bool FirstPageCached(const std::string& path) {
  const std::vector<bool> pages = CachedPages(path);
  return !pages.empty() && pages.front();
}

// The hints are answered by the disk in the background: waits until `done`, or gives
// up after long enough for any disk to have read a few pages.
bool Eventually(const std::function<bool()>& done) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Some file systems (tmpfs) keep every page in memory: nothing to hint there.
bool EvictionWorks(const test::TTempDir& dir) {
  const std::string probe = dir.WriteFile("probe", std::string(4 * kPage, 'p'));
  Evict({probe});
  const bool works = !FirstPageCached(probe);
  std::remove(probe.c_str());
  return works;
}

#define SKIP_UNLESS_EVICTABLE(dir) \
  if (!EvictionWorks(dir)) GTEST_SKIP() << "the temporary folder's file system keeps every page cached"

TEST(HintSongFile, AsksForTheHeadAndTheTailOnly) {
  test::TTempDir dir;
  SKIP_UNLESS_EVICTABLE(dir);
  const std::string large = dir.WriteFile("large.mp3", std::string(2 * 1024 * 1024, 'a'));
  const std::string small = dir.WriteFile("small.flac", std::string(20 * kPage, 'b'));
  Evict({large, small});
  EXPECT_TRUE(HintSongFile(large));
  EXPECT_TRUE(HintSongFile(small));
  ASSERT_TRUE(Eventually([&] {
    const std::vector<bool> pages = CachedPages(large);
    return pages.front() && pages.back() && CachedPages(small).back();
  }));
  const std::vector<bool> pages = CachedPages(large);
  EXPECT_TRUE(pages[kHintedHeadBytes / kPage - 1]) << "the end of the head";
  EXPECT_TRUE(pages[pages.size() - kHintedTailBytes / kPage]) << "the start of the tail";
  EXPECT_FALSE(pages[pages.size() / 2]) << "the audio between them is never asked for";
  const std::vector<bool> smallPages = CachedPages(small);
  EXPECT_EQ(std::count(smallPages.begin(), smallPages.end(), true), 20) << "a small file is asked for whole";
  EXPECT_FALSE(HintSongFile(small)) << "a cached file needs no asking";
}

// Which files of a walk are looked at, given which of those looked at needed asking.
TEST(CachedRun, AfterARunOfCachedFilesOnlySpotChecksUntilOneNeedsAsking) {
  TCachedRun run;
  std::string looks;
  const auto walk = [&](int files, bool asked) {
    for (int i = 0; i < files; ++i) {
      const bool look = run.WorthALook();
      looks += look ? 'x' : '.';
      if (look) run.Looked(asked);
    }
  };
  walk(TCachedRun::kRunBeforeSpotChecks, false);
  EXPECT_EQ(looks, std::string(TCachedRun::kRunBeforeSpotChecks, 'x')) << "a run of cached files is looked at whole";
  looks.clear();
  walk(2 * TCachedRun::kSpotCheckEvery, false);
  EXPECT_EQ(looks, ".......x.......x");
  looks.clear();
  walk(TCachedRun::kSpotCheckEvery, true);
  walk(3, true);
  EXPECT_EQ(looks, ".......xxxx") << "after a file that needed asking, every file is looked at again";
}

TEST(HintSongFile, NeverWaitsOnAPipeOrFailsOnAMissingFile) {
  test::TTempDir dir;
  const std::string pipe = dir / "song.mp3";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_FALSE(HintSongFile(pipe));  // with no writer, a blocking open would wait forever
  EXPECT_FALSE(HintSongFile(dir / "gone.mp3"));
  EXPECT_TRUE(std::filesystem::exists(pipe));
}

// root/ a/ (60 songs), B/ (60 songs), .hidden/ (songs), 60 songs, notes.txt
class ReadAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = dir.Path().string();
    for (const char* folder : {"a/", "B/", ""})
      for (int i = 0; i < kPerFolder; ++i) listingOrder.push_back(WriteSong(folder + SongName(i)));
    unlisted = {WriteSong(".hidden/s000.mp3"), WriteSong(".hidden/s001.mp3"), WriteSong("notes.txt")};
    Evict(listingOrder);
    Evict(unlisted);
  }

  static std::string SongName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d.mp3", i);
    return name;
  }

  std::string WriteSong(const std::string& name) { return dir.WriteFile(name, std::string(2 * kPage, 's')); }

  static bool AllCached(std::vector<std::string>::const_iterator first, std::vector<std::string>::const_iterator last) {
    return std::all_of(first, last, FirstPageCached);
  }

  // The first file of the listing order not in the cache, or its end.
  size_t FirstUncached() const {
    size_t index = 0;
    while (index < listingOrder.size() && FirstPageCached(listingOrder[index])) ++index;
    return index;
  }

  static constexpr int kPerFolder = 60;
  test::TTempDir dir;
  std::string root;
  std::vector<std::string> listingOrder;  // deepest first, names in the user's order
  std::vector<std::string> unlisted;
};

TEST_F(ReadAheadTest, HintsTheListingsFilesInItsOrderAndStaysAFewAhead) {
  SKIP_UNLESS_EVICTABLE(dir);
  TReadAhead readAhead(root);
  const size_t ahead = TReadAhead::kFilesAhead;
  ASSERT_TRUE(Eventually([&] { return FirstUncached() == ahead; })) << FirstUncached();
  for (size_t i = ahead; i < listingOrder.size(); ++i) EXPECT_FALSE(FirstPageCached(listingOrder[i])) << i;

  // It hints in batches: depending on when it wakes, it stops between half a window and
  // a whole window ahead of the listing, never beyond.
  for (int i = 0; i < 100; ++i) readAhead.Advance();
  ASSERT_TRUE(Eventually([&] { return FirstUncached() >= ahead / 2 + 100; })) << FirstUncached();
  for (size_t i = ahead + 100; i < listingOrder.size(); ++i)
    EXPECT_FALSE(FirstPageCached(listingOrder[i])) << i;

  for (size_t i = 0; i < listingOrder.size(); ++i) readAhead.Advance();
  ASSERT_TRUE(Eventually([&] { return FirstUncached() == listingOrder.size(); })) << FirstUncached();
  for (const std::string& path : unlisted) EXPECT_FALSE(FirstPageCached(path)) << path;
}

TEST_F(ReadAheadTest, OneFoldersListingHintsTheFilesItNamesAndNoOthers) {
  SKIP_UNLESS_EVICTABLE(dir);
  const std::vector<std::string> own(listingOrder.end() - kPerFolder, listingOrder.end());
  TReadAhead readAhead;
  readAhead.Expect({own.begin(), own.begin() + kPerFolder / 2});
  ASSERT_TRUE(Eventually([&] { return AllCached(own.begin(), own.begin() + kPerFolder / 2); }));
  for (int i = kPerFolder / 2; i < kPerFolder; ++i) EXPECT_FALSE(FirstPageCached(own[i])) << own[i];

  readAhead.Expect({own.begin() + kPerFolder / 2, own.end()});
  ASSERT_TRUE(Eventually([&] { return AllCached(own.begin(), own.end()); }));
  for (int i = 0; i < 2 * kPerFolder; ++i) EXPECT_FALSE(FirstPageCached(listingOrder[i])) << listingOrder[i];
}

TEST_F(ReadAheadTest, FilesNamedMoreThanAWindowAheadDropTheOldestUnhinted) {
  SKIP_UNLESS_EVICTABLE(dir);
  ASSERT_GT(listingOrder.size(), TReadAhead::kFilesAhead);
  const auto firstKept = listingOrder.end() - TReadAhead::kFilesAhead;
  {
    TReadAhead readAhead;
    // The listing has reached the files named first: the hints keep only a window's worth.
    readAhead.Expect(listingOrder);
    ASSERT_TRUE(Eventually([&] { return AllCached(firstKept, listingOrder.end()); }));
  }
  for (auto path = listingOrder.begin(); path != firstKept; ++path) EXPECT_FALSE(FirstPageCached(*path)) << *path;
}

TEST_F(ReadAheadTest, AfterARunOfCachedFilesTheWalkRestsUntilTheListingWaitsForAFile) {
  SKIP_UNLESS_EVICTABLE(dir);
  const size_t cachedFolder = kPerFolder;  // "a", read lately
  for (size_t i = 0; i < cachedFolder; ++i) test::ReadWholeFile(listingOrder[i]);
  TReadAhead readAhead(root);
  for (size_t i = 0; i < cachedFolder; ++i) readAhead.Advance();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (size_t i = cachedFolder; i < listingOrder.size(); ++i)
    EXPECT_FALSE(FirstPageCached(listingOrder[i])) << "a walk that did not rest would have asked for " << i;

  // The listing's last file of "a" waited for the disk, as the first of "B" would.
  std::this_thread::sleep_for(2 * TReadAhead::kSlowFile);
  readAhead.Advance();
  const size_t next = cachedFolder + 1;  // the listing is at cachedFolder, and reads it itself
  const size_t ahead = TReadAhead::kFilesAhead;
  ASSERT_TRUE(Eventually([&] { return AllCached(listingOrder.begin() + next, listingOrder.begin() + next + ahead); }));
  EXPECT_FALSE(FirstPageCached(listingOrder[cachedFolder])) << "the listing's own file is not asked for";
  for (size_t i = next + ahead; i < listingOrder.size(); ++i) EXPECT_FALSE(FirstPageCached(listingOrder[i])) << i;
}

TEST_F(ReadAheadTest, LinksInCirclesLeadTheWalkToEachFolderOnce) {
  std::filesystem::create_directory_symlink(root + "/a", root + "/a/itself");
  std::filesystem::create_directory_symlink(root, root + "/B/back to the root");
  for (int round = 0; round < 20; ++round) {
    TReadAhead readAhead(root);  // ended at once, while it waits for room or walks
    for (int i = 0; i < round * 10; ++i) readAhead.Advance();
  }
  SKIP_UNLESS_EVICTABLE(dir);
  Evict(listingOrder);
  TReadAhead readAhead(root);
  for (int i = 0; i < 100; ++i) readAhead.Advance();
  // A walk that went round "a/itself" would still be hinting the songs of "a".
  const size_t ahead = TReadAhead::kFilesAhead;
  ASSERT_TRUE(Eventually([&] { return FirstUncached() == ahead + 100; })) << FirstUncached();
  for (size_t i = ahead + 100; i < listingOrder.size(); ++i) EXPECT_FALSE(FirstPageCached(listingOrder[i])) << i;
}

}  // namespace
}  // namespace bd
