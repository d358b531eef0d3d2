/*
 * Tests TReplacementFile, MoveFileNoReplace, IsOpenForWritingElsewhere and ReplaceFileRegions.
 * TReplacementFile is a hidden temporary beside a file, made the file by Commit.
 * ReplaceFileRegions rewrites byte ranges of a file either in place or by rebuilding it through
 * such a temporary. The tests check content, whether the inode stayed the same, stray folder
 * entries, permissions, ownership, and each refusal's status and errno. Cases that need another
 * user fork a child that drops to kNobody, and they are skipped when not run as root.
 */
#include "base/SafeFile.h"

#include "TestSupport.h"
#include "base/ConsoleProcess.h"
#include "base/Text.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <climits>
#include <functional>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

// Used as the uid, and the gid, of "another user" in the root-only cases.
constexpr uid_t kNobody = 65534;

// Sorted, so comparisons with expected lists do not depend on directory order.
std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // Keeps all permission bits, setuid, setgid and sticky included; 0 when stat fails.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs `check` in a child process as `uid` (when that is not who we are, which needs
// root); true when it returned true there.
bool PassesAs(uid_t uid, const std::function<bool()>& check) {
  // The group is switched before the user, because once the uid is dropped the gid can no longer
  // be changed. The child ends through _exit, so the parent's exit handlers and test state never
  // run twice. A failed fork returns false.
  const pid_t child = ::fork();
  if (child == 0) {
    const bool switched = uid == ::geteuid() || (::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0);
    ::_exit(switched && check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Upper-cases what follows the last region, byte for byte; `calls` counts its runs.
TRestWriter UpperCaseRest(int& calls) {
  // Captures calls by reference, so the caller's counter must outlive the writer. The whole
  // remaining source is read, then written uppercased: after {2, 4, "xy"} in "0123fghij" the rest
  // "fghij" becomes "FGHIJ".
  return [&calls](TStream& source, TStream& target) {
    ++calls;
    const int64_t at = target.Position();
    std::string rest;
    if (!source.ReadBytes(rest, static_cast<size_t>(source.Remaining()))) return false;
    std::transform(rest.begin(), rest.end(), rest.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
    return target.Seek(at) && target.WriteBytes(rest);
  };
}

TEST(SafeFile, CommitReplacesTheOriginalAndKeepsItsPermissions) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "old content");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  auto replacement = TReplacementFile::Create(path);
  ASSERT_TRUE(replacement);
  // The temporary sits beside the original under a hidden, dot-prefixed name.
  EXPECT_EQ(replacement->TemporaryPath(), dir / ".song.mp3.brevant-durova.tmp");
  ASSERT_TRUE(replacement->Stream().WriteBytes("new content"));
  ASSERT_TRUE(replacement->Commit());

  EXPECT_EQ(test::ReadWholeFile(path), "new content");
  // ReplacementPathOf names the same file as TemporaryPath, so no temporary stays after Commit.
  EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(path)));
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(SafeFile, TheTemporaryFileIsNoMoreReadableThanTheOriginal) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("private.ini", "token");
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  auto replacement = TReplacementFile::Create(path);
  ASSERT_TRUE(replacement);
  // The temporary is made with the original's 0600, so the content is never exposed to others
  // while it is written.
  EXPECT_EQ(ModeOf(replacement->TemporaryPath()), 0600u);
}

TEST(SafeFile, AbandonedReplacementLeavesTheOriginalAlone) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "old content");
  {
    auto replacement = TReplacementFile::Create(path);
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement->Stream().WriteBytes("half"));
  }
  EXPECT_EQ(test::ReadWholeFile(path), "old content");
  // Destroying an uncommitted replacement must remove its temporary.
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.mp3"});
}

TEST(SafeFile, ReplacementNamesStayWithinTheFileSystemsLimit) {
  test::TTempDir dir;
  // 250 + 4 = 254 bytes, so adding a dot and the ending must cut the name. Each "я" takes two
  // UTF-8 bytes, so 120 of them take 240 bytes, and both Cyrillic names share that long start.
  const std::string longName = std::string(250, 'a') + ".mp3";
  std::string cyrillic;
  for (int i = 0; i < 120; ++i) cyrillic += "я";
  for (const std::string& name : {longName, cyrillic + ".flac", cyrillic + "1.flac", std::string("a.ogg")}) {
    const std::string replacement = fs::path(ReplacementPathOf(dir / name)).filename().string();
    EXPECT_LE(replacement.size(), size_t{NAME_MAX}) << name;
    EXPECT_TRUE(replacement.starts_with(".")) << replacement;
    EXPECT_TRUE(replacement.ends_with(kReplacementEnding)) << replacement;
  }
  // Names cut to the same start still differ, and each cut ends between letters.
  const std::string one = ReplacementPathOf(dir / (cyrillic + ".flac"));
  const std::string other = ReplacementPathOf(dir / (cyrillic + "1.flac"));
  EXPECT_NE(one, other);
  EXPECT_TRUE(text::IsValidUtf8(one)) << one;
  ASSERT_TRUE(TReplacementFile::Create(dir.WriteFile(cyrillic + ".flac", "x")));
}

// The user's files beside the song, whatever their names, are never taken or touched; a
// leftover of ours that no save holds is replaced, one that a save holds is not.
TEST(SafeFile, CreateTakesOnlyALeftoverNoSaveHolds) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  // Names that resemble the replacement's; the last has its ending but no leading dot, so none is
  // the exact replacement name.
  const std::vector<std::string> users = {"song.mp3.tmp", "song.mp3~", ".song.mp3.tmp", "song.mp3.brevant-durova.tmp"};
  for (const std::string& name : users) dir.WriteFile(name, "the user's own file");
  const std::string leftover = ReplacementPathOf(path);
  // A stale file at the exact replacement name stands for a save killed midway; Create takes it
  // over and empties it.
  dir.WriteFile(fs::path(leftover).filename(), "half of a save killed mid-way");
  {
    auto replacement = TReplacementFile::Create(path);
    ASSERT_TRUE(replacement);
    EXPECT_EQ(replacement->TemporaryPath(), leftover);
    EXPECT_EQ(replacement->Stream().Size(), 0);
    int error = 0;
    // While this replacement is open, a second Create for the same file must refuse with EBUSY,
    // not take over the file in use.
    EXPECT_FALSE(TReplacementFile::Create(path, &error)) << "a running save's file was taken";
    EXPECT_EQ(error, EBUSY);
    ASSERT_TRUE(replacement->Stream().WriteBytes("new"));
    ASSERT_TRUE(replacement->Commit());
  }
  EXPECT_EQ(test::ReadWholeFile(path), "new");
  for (const std::string& name : users) EXPECT_EQ(test::ReadWholeFile(dir / name), "the user's own file") << name;
  // The four user files plus the song, so nothing else was left behind.
  EXPECT_EQ(Entries(dir.Path()).size(), users.size() + 1);
}

TEST(SafeFile, CreateNeverTakesWhatIsNotAFileOfOurs) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  const std::string target = dir.WriteFile("precious.txt", "the user's own file");
  struct Case {
    const char* what;
    std::function<void(const std::string& name)> make;
  };
  // Each entry sits at the exact replacement name but is not a plain file of our own; Create must
  // fail with EEXIST and leave it there. The link case also shows that the link is not followed
  // into the target.
  const Case cases[] = {
      {"a folder", [](const std::string& name) { fs::create_directory(name); }},
      {"a link", [&](const std::string& name) { fs::create_symlink(target, name); }},
      {"another user's file", [&](const std::string& name) {
         dir.WriteFile(fs::path(name).filename(), "theirs");
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(name.c_str(), kNobody, kNobody), 0);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = ReplacementPathOf(path);
    c.make(name);
    const bool othersFile = std::string_view(c.what) == "another user's file";
    if (othersFile && ::geteuid() != 0) continue;  // only root can make one
    int error = 0;
    EXPECT_FALSE(TReplacementFile::Create(path, &error));
    EXPECT_EQ(error, EEXIST);
    // symlink_status, so that a link counts as present by itself.
    EXPECT_TRUE(fs::exists(fs::symlink_status(name)));
    fs::remove(name);
  }
  EXPECT_EQ(test::ReadWholeFile(target), "the user's own file");
  EXPECT_EQ(test::ReadWholeFile(path), "x");
}

TEST(SafeFile, MoveNeverReplacesAnExistingFileOrFolder) {
  test::TTempDir dir;
  const std::string first = dir.WriteFile("first.mp3", "first");
  const std::string second = dir.WriteFile("second.mp3", "second");
  int error = 0;
  // MoveFileNoReplace must refuse an existing file and an existing folder as destination and keep
  // the source where it was; a free name succeeds.
  EXPECT_FALSE(MoveFileNoReplace(first, second, &error));
  EXPECT_EQ(error, EEXIST);
  EXPECT_EQ(test::ReadWholeFile(first), "first");
  EXPECT_EQ(test::ReadWholeFile(second), "second");

  std::filesystem::create_directory((dir.Path() / "album").string());
  EXPECT_FALSE(MoveFileNoReplace(first, (dir.Path() / "album").string(), &error));
  EXPECT_EQ(test::ReadWholeFile(first), "first");

  ASSERT_TRUE(MoveFileNoReplace(first, (dir.Path() / "third.mp3").string()));
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_EQ(test::ReadWholeFile((dir.Path() / "third.mp3").string()), "first");
}

TEST(SafeFile, AFileOpenForWritingByAnotherProcessIsBusy) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  // TWriterProcess holds the file open for writing in another process; the file must read as busy
  // only while that process holds it.
  EXPECT_FALSE(IsOpenForWritingElsewhere(path));
  {
    test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    EXPECT_TRUE(IsOpenForWritingElsewhere(path));
  }
  EXPECT_FALSE(IsOpenForWritingElsewhere(path));
}

// A tool started by another thread holds copies of our descriptors until it runs: a
// file this thread has just closed must not look written elsewhere meanwhile.
TEST(SafeFile, AToolStartingOnAnotherThreadDoesNotMakeOurClosedFileBusy) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "x");
  std::atomic<bool> done{false};
  std::atomic<int> started{0};
  std::thread starter([&] {
    TConsoleCommand command;
    command.Argv = {"true"};
    for (; !done; ++started) RunConsoleCapture(command);
  });
  int busy = 0;
  // Opens and closes the file until the other thread has started 300 tools. A forked tool briefly
  // holding a copy of the descriptor must never make the closed file look busy.
  while (started < 300) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::close(fd);
    busy += IsOpenForWritingElsewhere(path) ? 1 : 0;
  }
  done = true;
  starter.join();
  EXPECT_EQ(busy, 0);
}

// The same inode after a write tells a write in place from a rebuilt file.
TEST(ReplaceFileRegions, WritesInPlaceWhenNoOtherByteMoves) {
  struct Case {
    const char* what;
    std::vector<TFileRegion> regions;
    std::string after;
    bool inPlace;
  };
  const std::string before = "0123456789";
  // A write goes in place when every region but the last keeps its size; the last one may move the
  // end of the file. {2, 3, "abc"} grows by two bytes with "345678" after it, so it is rebuilt. A
  // whole-file region is rebuilt even at the same size.
  const Case cases[] = {
      {"a region of the same size", {{2, 5, "abc"}}, "01abc56789", true},
      {"regions of the same size", {{0, 1, "a"}, {4, 6, "bc"}}, "a123bc6789", true},
      {"a tail that grows", {{8, kToEndOfFile, "abcd"}}, "01234567abcd", true},
      {"a tail that shrinks", {{4, kToEndOfFile, "ab"}}, "0123ab", true},
      {"a tail that goes", {{6, 10, ""}}, "012345", true},
      {"bytes appended", {{10, 10, "ab"}}, "0123456789ab", true},
      {"a region of the same size before a tail that grows", {{1, 2, "a"}, {9, 10, "bcd"}}, "0a2345678bcd", true},
      {"a region that grows before others", {{2, 3, "abc"}, {9, 10, "d"}}, "01abc345678d", false},
      {"a region that shrinks", {{2, 5, ""}}, "0156789", false},
      {"bytes inserted", {{0, 0, "ab"}}, "ab0123456789", false},
      {"the whole file, even of the same size", {{0, kToEndOfFile, "abcdefghij"}}, "abcdefghij", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string path = dir.WriteFile("song.mp3", before);
    const uint64_t inode = test::InodeOf(path);
    const TReplaceResult result = ReplaceFileRegions(path, c.regions);
    EXPECT_TRUE(result.Ok()) << SystemErrorMessage(result.Error);
    EXPECT_EQ(test::ReadWholeFile(path), c.after);
    EXPECT_EQ(test::InodeOf(path) == inode, c.inPlace);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.mp3"});
  }
}

TEST(ReplaceFileRegions, RegionsOutOfOrderOrOutsideTheFileChangeNothing) {
  // All are refused: an empty list, regions out of order, overlapping regions, a start after its
  // end, an end past the ten bytes, a start past them, and a region after one that already runs to
  // the end of the file.
  const std::vector<TFileRegion> refused[] = {
      {},
      {{4, 6, "ab"}, {2, 3, "c"}},
      {{2, 5, "ab"}, {4, 6, "cd"}},
      {{5, 4, ""}},
      {{8, 12, "abcd"}},
      {{11, 11, "a"}},
      {{8, kToEndOfFile, "a"}, {9, 9, "b"}},
  };
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "0123456789");
  for (const auto& regions : refused) {
    const TReplaceResult result = ReplaceFileRegions(path, regions);
    EXPECT_EQ(result.Status, TReplaceStatus::FailedRewrite);
    EXPECT_EQ(result.Error, EINVAL);
    EXPECT_EQ(test::ReadWholeFile(path), "0123456789");
  }
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.mp3"});
}

TEST(ReplaceFileRegions, TheRestWriterTakesThePlaceOfTheCopyInPlaceAndInARebuild) {
  struct Case {
    const char* what;
    TFileRegion region;
    std::string after;
  };
  // "xy" replaces two bytes in place, while "xyz" grows the region, so the file is rebuilt. Either
  // way the rest writer replaces the copy of the bytes after the region and runs exactly once.
  const Case cases[] = {
      {"in place", {2, 4, "xy"}, "01xyFGHIJ"},
      {"rebuilt", {2, 4, "xyz"}, "01xyzFGHIJ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string path = dir.WriteFile("song.ogg", "0123fghij");
    int calls = 0;
    TReplaceOptions options;
    options.Rest = UpperCaseRest(calls);
    ASSERT_TRUE(ReplaceFileRegions(path, {c.region}, options).Ok());
    EXPECT_EQ(test::ReadWholeFile(path), c.after);
    EXPECT_EQ(calls, 1);
  }

  // A rest writer that fails fails the write, which leaves the file as it was.
  const std::pair<TFileRegion, TReplaceStatus> failures[] = {
      {{2, 4, "xy"}, TReplaceStatus::FailedInPlace},
      {{2, 4, "xyz"}, TReplaceStatus::FailedRewrite},
  };
  for (const auto& [region, status] : failures) {
    test::TTempDir dir;
    const std::string path = dir.WriteFile("song.ogg", "0123fghij");
    TReplaceOptions options;
    options.Rest = [](TStream&, TStream&) { return false; };
    // The status tells which path failed, in place or rebuilt; in both the content and the folder
    // must stay as they were.
    EXPECT_EQ(ReplaceFileRegions(path, {region}, options).Status, status);
    EXPECT_EQ(test::ReadWholeFile(path), "0123fghij");
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.ogg"});
  }
}

// RLIMIT_FSIZE fails every write past the limit with EFBIG, as a full disk fails it with
// ENOSPC, after the bytes before the limit are written.
TEST(ReplaceFileRegions, AWriteCutShortLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    std::vector<TFileRegion> regions;
    uint64_t limit;
    TReplaceStatus status;
  };
  // 2000 bytes. With a 2100 limit, growing the tail from 1500 runs past the limit after some bytes
  // are written. A 1200 limit lies below the file's size, so even a same-size write at 1500 fails.
  // A rebuild's temporary is cut at 1200.
  const std::string before = std::string(1000, 'a') + std::string(1000, 'b');
  const std::string grown(100000, 'c');  // more than a stream buffers
  const Case cases[] = {
      {"a tail grown in place past the limit", {{1500, kToEndOfFile, grown}}, 2100, TReplaceStatus::FailedInPlace},
      {"a region in place, then a tail", {{10, 12, "xy"}, {1900, 2000, grown}}, 2100, TReplaceStatus::FailedInPlace},
      {"a region past the limit in place", {{1500, 1502, "xy"}}, 1200, TReplaceStatus::FailedInPlace},
      {"a rebuilt file", {{10, 12, grown}}, 1200, TReplaceStatus::FailedRewrite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string path = dir.WriteFile("song.ape", before);
    TReplaceResult result;
    {
      // Scoped, so the limit is lifted again before the file is read back.
      const test::TFileSizeLimit limit(c.limit);
      result = ReplaceFileRegions(path, c.regions);
    }
    EXPECT_EQ(result.Status, c.status);
    EXPECT_EQ(result.Error, EFBIG);
    EXPECT_EQ(test::ReadWholeFile(path), before);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.ape"});
  }
}

// The owner's read-only bit holds for every way of writing, for the owner and for root.
TEST(ReplaceFileRegions, AReadOnlyFileIsRefusedAsSuch) {
  const std::string before(2000, 'a');
  // Covers a write in place, a rebuild, a tail that changes size and a whole-file region.
  const TFileRegion regions[] = {{10, 12, "xy"}, {10, 12, "xyz"}, {1500, kToEndOfFile, "tail"}, {0, 2000, "all"}};
  const uid_t owners[] = {::geteuid(), kNobody};
  for (const uid_t owner : owners) {
    if (owner != ::geteuid() && ::geteuid() != 0) continue;  // only root can be another
    for (const TFileRegion& region : regions) {
      SCOPED_TRACE(std::string(region.Bytes) + " as " + std::to_string(owner));
      test::TTempDir dir;
      // The folder is opened to everyone so a rebuild could create its temporary there; any
      // refusal must then come from the file's own mode.
      ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
      const std::string path = dir.WriteFile("song.flac", before);
      // For the effective user this is a chown to oneself and leaves the file unchanged.
      ASSERT_EQ(::chown(path.c_str(), owner, owner), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
      EXPECT_TRUE(PassesAs(owner, [&] {
        const TReplaceResult result = ReplaceFileRegions(path, {region});
        // The read-only bit must be reported with kReadOnlyFile, not a generic errno, for every
        // region.
        return result.Status == TReplaceStatus::CannotOpen && result.Error == kReadOnlyFile;
      }));
      EXPECT_EQ(test::ReadWholeFile(path), before);
      EXPECT_EQ(ModeOf(path), 0444u);
      EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.flac"});
    }
  }
  // kReadOnlyFile has a message of its own.
  EXPECT_EQ(SystemErrorMessage(kReadOnlyFile), "файл только для чтения");
}

// Another user's file that our group may write: rebuilt, it becomes ours, but stays in
// its group.
TEST(ReplaceFileRegions, ARebuildKeepsTheGroupOfAFileWeMayWriteButDoNotOwn) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file can only be made by root";
  constexpr gid_t kSharedGroup = 100;
  test::TTempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string path = dir.WriteFile("song.flac", "0123456789");
  // The file is owned by root with group kSharedGroup and mode 0664, so a member of that group may
  // write it.
  ASSERT_EQ(::chown(path.c_str(), 0, kSharedGroup), 0);
  ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const gid_t groups[] = {kSharedGroup};
    // The supplementary groups are set while still root, since only root may set them; only then
    // are gid and uid dropped to kNobody.
    const bool switched = ::setgroups(1, groups) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
                          ::setresuid(kNobody, kNobody, kNobody) == 0;
    ::_exit(switched && ReplaceFileRegions(path, {{2, 4, "xyz"}}).Ok() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(test::ReadWholeFile(path), "01xyz456789");
  // "xyz" replaces two bytes, so the file is rebuilt by the child. The new file belongs to
  // kNobody, yet it must keep the old group and mode.
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kSharedGroup);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
}

TEST(ReplaceFileRegions, AFileOfAnotherUserWeMayNotWriteIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "another user's file can only be made by root";
  // Root owns the 0644 file, so kNobody may read it but not write it; both the in-place and the
  // rebuild path must refuse with EACCES, though the open folder would allow a temporary.
  for (const std::string_view bytes : {"xy", "xyz"}) {  // in place, rebuilt
    SCOPED_TRACE(bytes);
    test::TTempDir dir;
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string path = dir.WriteFile("song.flac", "0123456789");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_TRUE(PassesAs(kNobody, [&] {
      const TReplaceResult result = ReplaceFileRegions(path, {{2, 4, bytes}});
      return result.Status == TReplaceStatus::CannotOpen && result.Error == EACCES;
    }));
    EXPECT_EQ(test::ReadWholeFile(path), "0123456789");
    EXPECT_EQ(ModeOf(path), 0644u);
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.flac"});
  }
}

TEST(ReplaceFileRegions, ABusyFileIsRefusedUnlessAWriteInPlaceKeepsItsSizeAndMay) {
  struct Case {
    const char* what;
    TFileRegion region;
    bool busyMayWriteInPlace;
    bool written;
  };
  // A busy file is refused unless BusyMayWriteInPlace is set and the write goes in place at the
  // same size. A tail that grows is in place but changes the size, so it is still refused.
  const Case cases[] = {
      {"in place", {2, 4, "xy"}, false, false},
      {"in place, allowed", {2, 4, "xy"}, true, true},
      {"a tail that grows, allowed in place", {8, kToEndOfFile, "xyz"}, true, false},
      {"rebuilt, allowed in place", {2, 4, "xyz"}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string path = dir.WriteFile("song.mp3", "0123456789");
    test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    TReplaceOptions options;
    options.BusyMayWriteInPlace = c.busyMayWriteInPlace;
    const TReplaceResult result = ReplaceFileRegions(path, {c.region}, options);
    EXPECT_EQ(result.Ok(), c.written);
    if (!c.written) {
      EXPECT_EQ(result.Status, TReplaceStatus::Busy);
      // The refusal also leaves EBUSY in errno.
      EXPECT_EQ(errno, EBUSY);
      EXPECT_EQ(test::ReadWholeFile(path), "0123456789");
    }
    EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"song.mp3"});
  }
}

TEST(ReplaceFileRegions, AMissingFileIsCreatedOnlyWhenAsked) {
  test::TTempDir dir;
  const std::string path = dir / "new.cue";
  // Without CreateMissing a missing file is CannotOpen with ENOENT. With it, the file is made,
  // while a missing folder fails at creating the temporary and leaves no entry.
  const TReplaceResult refused = ReplaceFileRegions(path, {{0, kToEndOfFile, "sheet"}});
  EXPECT_EQ(refused.Status, TReplaceStatus::CannotOpen);
  EXPECT_EQ(refused.Error, ENOENT);
  EXPECT_FALSE(fs::exists(path));

  TReplaceOptions options;
  options.CreateMissing = true;
  ASSERT_TRUE(ReplaceFileRegions(path, {{0, kToEndOfFile, "sheet"}}, options).Ok());
  EXPECT_EQ(test::ReadWholeFile(path), "sheet");

  const TReplaceResult noFolder = ReplaceFileRegions(dir / "missing/new.cue", {{0, 0, "sheet"}}, options);
  EXPECT_EQ(noFolder.Status, TReplaceStatus::CannotCreateTemporary);
  EXPECT_EQ(noFolder.Error, ENOENT);
  EXPECT_EQ(Entries(dir.Path()), std::vector<std::string>{"new.cue"});
}

TEST(ReplaceFileRegions, ARebuildThroughSymbolicLinksKeepsThemAll) {
  test::TTempDir dir;
  const std::string target = dir.WriteFile("music/song.mp3", "0123456789");
  fs::create_directory(dir / "links");
  // chain.mp3 points to links/relative.mp3, which points to ../music/song.mp3 relative to its own
  // folder. Inserting at 0 forces a rebuild, which must replace the final target and keep both
  // links, with no temporary left in music.
  fs::create_symlink("../music/song.mp3", dir / "links/relative.mp3");
  fs::create_symlink(dir / "links/relative.mp3", dir / "chain.mp3");
  ASSERT_TRUE(ReplaceFileRegions(dir / "chain.mp3", {{0, 0, "ID3"}}).Ok());
  EXPECT_TRUE(fs::is_symlink(dir / "chain.mp3"));
  EXPECT_TRUE(fs::is_symlink(dir / "links/relative.mp3"));
  EXPECT_EQ(test::ReadWholeFile(target), "ID30123456789");
  EXPECT_EQ(Entries(dir.Path() / "music"), std::vector<std::string>{"song.mp3"});

  // A link to a file yet to be made: the file is made where the link points.
  fs::create_symlink("music/new.cue", dir / "new.cue");
  // The link's target does not exist yet; with CreateMissing the file is made at the target and
  // the link stays.
  TReplaceOptions create;
  create.CreateMissing = true;
  ASSERT_TRUE(ReplaceFileRegions(dir / "new.cue", {{0, 0, "sheet"}}, create).Ok());
  EXPECT_TRUE(fs::is_symlink(dir / "new.cue"));
  EXPECT_EQ(test::ReadWholeFile(dir / "music/new.cue"), "sheet");

  // A loop is refused, and stays a loop.
  fs::create_symlink("loop2.mp3", dir / "loop1.mp3");
  fs::create_symlink("loop1.mp3", dir / "loop2.mp3");
  // Each link points at the other, so resolution fails with ELOOP and neither link is replaced.
  const TReplaceResult loop = ReplaceFileRegions(dir / "loop1.mp3", {{0, 0, "ID3"}});
  EXPECT_EQ(loop.Error, ELOOP);
  EXPECT_TRUE(fs::is_symlink(dir / "loop1.mp3"));
}

}  // namespace
}  // namespace bd
