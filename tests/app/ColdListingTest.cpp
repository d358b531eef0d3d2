// A large library listed from a cold disk: every song in its place, and "Отмена"
// ending the listing at once however far the disk is asked ahead.

#include "app/LocalFilesPanel.h"

#include "ScriptedUI.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include <gtest/gtest.h>

namespace bd {
namespace {

using TClock = std::chrono::steady_clock;

// Presses "Отмена" when the listing names its n-th file, and notes when.
class TCancellingProgress final : public TProgress {
 public:
  explicit TCancellingProgress(int cancelAt) : cancelAt_(cancelAt) { SetProgress(this); }
  ~TCancellingProgress() override { SetProgress(nullptr); }

  TClock::time_point CancelledAt;

 protected:
  void OnChanged() override {
    if (Stop() || Handle().empty() || Handle() == lastHandle_) return;
    lastHandle_ = Handle();
    if (++handled_ == cancelAt_) {
      CancelledAt = TClock::now();
      Cancel();
    }
  }

 private:
  int cancelAt_;
  int handled_ = 0;
  std::string lastHandle_;
};

// Writes the files out in one go, then drops their pages from the cache.
void Evict(const std::string& folder, const std::vector<std::string>& paths) {
  if (const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
  for (const std::string& path : paths) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
}

// 5,000 songs in 50 album folders of 100, made once for the tests below; each test
// finds their pages dropped from the cache where the file system allows it.
class ColdListingTest : public ::testing::Test {
 protected:
  static constexpr int kAlbums = 50;
  static constexpr int kPerAlbum = 100;

  static void SetUpTestSuite() {
    dir = new test::TTempDir;
    const std::string bytes(8 * 1024, '\0');  // pages for the disk to serve; no tag to parse
    for (int album = 0; album < kAlbums; ++album) {
      for (int track = 0; track < kPerAlbum; ++track) {
        char name[40];
        std::snprintf(name, sizeof name, "album %02d/%03d.mp3", album, track);
        listingOrder.push_back(dir->WriteFile(name, bytes));
      }
    }
  }
  static void TearDownTestSuite() {
    delete dir;
    listingOrder.clear();
  }

  void SetUp() override {
    Evict(dir->Path().string(), listingOrder);
    panel.SearchInSubfolders = true;
  }

  std::vector<std::string> ListedFiles() const {
    std::vector<std::string> files;
    for (const TSong& song : panel.SongsFromDir) files.push_back(song.FileName);
    return files;
  }

  static inline test::TTempDir* dir = nullptr;
  static inline std::vector<std::string> listingOrder;
  test::TScriptedInterface ui;
  TfrLocalFiles panel;
};

TEST_F(ColdListingTest, EverySongIsListedInItsPlace) {
  test::TScriptedProgress progress;
  EXPECT_TRUE(panel.ShowFolder(dir->Path().string(), false));
  EXPECT_EQ(ListedFiles(), listingOrder);
  EXPECT_EQ(panel.ListView1.Count(), kAlbums * kPerAlbum);
  EXPECT_EQ(progress.Handled.back(), "099.mp3");
  EXPECT_FALSE(panel.ListIncomplete());
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(ColdListingTest, CancellingStopsAtOnceAndKeepsWhatWasListed) {
  constexpr int kCancelAt = 1234;
  TCancellingProgress progress(kCancelAt);
  EXPECT_FALSE(panel.ShowFolder(dir->Path().string(), false));
  const auto stopping = TClock::now() - progress.CancelledAt;

  // The song being named when the user pressed the button is not read.
  EXPECT_EQ(ListedFiles(), std::vector<std::string>(listingOrder.begin(), listingOrder.begin() + kCancelAt - 1));
  EXPECT_TRUE(panel.ListIncomplete());
  EXPECT_FALSE(progress.Running());
  EXPECT_TRUE(ui.Messages.empty());
  // The listing ends within 200 ms on a slow machine; this bound only catches a
  // listing that goes on reading, or waits for the hints to run out.
  EXPECT_LT(stopping, std::chrono::seconds(2));
}

}  // namespace
}  // namespace bd
