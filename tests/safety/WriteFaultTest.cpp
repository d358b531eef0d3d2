// Writes that fail part-way: a full disk, a folder without write permission, a file
// removed or replaced by another program. The original must stay byte for byte and the
// failure must be reported with a reason, never as a success.

#include "SafetyFixtures.h"
#include "TestSupport.h"
#include "base/SafeFile.h"
#include "model/CoverImage.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <iostream>

namespace bd {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// Writes that take most files past a size limit near their size; one that fits in the
// room a file has may succeed, and must then read back.
std::vector<test::TSongWrite> GrowingWrites() {
  return {{"fields grown", test::TSongWrite::Fields, test::GrownSong(), ""},
          {"cover added", test::TSongWrite::SetCover, {}, test::Jpeg(400, 300)}};
}

bool ReadsBack(const test::TSongWrite& write, const std::string& path) {
  if (write.Kind == test::TSongWrite::SetCover) return LoadCover(path) && CoverImage().Bytes() == write.Cover;
  TSong read;
  return ReadSong(path, read) && test::FieldDifferences(write.Song, read).empty();
}

struct TFaultTally {
  int Writes = 0;
  int Failed = 0;     // reported, the file as it was
  int Succeeded = 0;  // written in place, in the room the file had, and read back
  int Faults = 0;

  void Print(const std::string& what) const {
    std::cout << "[safety] " << what << ": " << Writes << " writes, " << Failed
              << " failed and left the file as it was, " << Succeeded << " succeeded and read back, " << Faults
              << " faults\n";
  }
};

class WriteFaultTest : public ::testing::TestWithParam<test::TWritableFormat> {
 protected:
  // Judges one write of `path`, which held `before`: a failure must leave the bytes and
  // give a reason, a success must read back.
  void Judge(bool succeeded, const test::TSongWrite& write, const std::string& path, const std::string& before,
             const std::string& what) {
    ++tally.Writes;
    if (succeeded && ReadsBack(write, path)) {
      ++tally.Succeeded;
    } else if (!succeeded && test::ReadWholeFile(path) == before && !LastWriteError().empty()) {
      ++tally.Failed;
    } else {
      ++tally.Faults;
      const std::string fault = succeeded ? "reported a success that does not read back"
                                          : "failed (\"" + LastWriteError() + "\") but changed the file or gave no reason";
      ADD_FAILURE() << what << ", " << write.Name << ": " << fault;
    }
  }

  static void ExpectNoTemporaryFiles(const fs::path& folder, const std::vector<std::string>& expected) {
    EXPECT_EQ(test::FolderEntries(folder), expected) << "a failed write left files behind";
  }

  test::TTempDir dir;
  TFaultTally tally;
};

// RLIMIT_FSIZE fails every write past the limit with EFBIG, as a full disk fails it
// with ENOSPC: at half the file a rewrite stops while copying the audio, a kilobyte past
// the end it stops only once the tag has grown.
TEST_P(WriteFaultTest, AFullDiskLeavesTheOriginal) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  std::vector<std::string> paths;
  for (const fs::path& source : test::CorpusFilesOf(GetParam().Format))
    paths.push_back(test::CopyInto(source, dir.Path(), std::to_string(paths.size())));
  const std::vector<std::string> entries = test::FolderEntries(dir.Path());
  for (const std::string& path : paths) {
    const std::string before = test::ReadWholeFile(path);
    for (const uint64_t limit : {before.size() / 2, before.size() + 1024}) {
      for (const test::TSongWrite& write : GrowingWrites()) {
        ASSERT_EQ(test::ReadWholeFile(path), before);
        bool succeeded = false;
        {
          test::TFileSizeLimit full(limit);
          succeeded = test::Apply(write, path);
        }
        Judge(succeeded, write, path, before, path + " limited to " + std::to_string(limit) + " bytes");
        if (succeeded) dir.WriteFile(fs::path(path).filename(), before);
      }
    }
  }
  ExpectNoTemporaryFiles(dir.Path(), entries);
  tally.Print(std::string(GetParam().Name) + ", disk full");
}

// Root writes into any folder: the write runs as nobody, in bdtag, on copies nobody
// owns in a folder nobody may write to. Writes in place may succeed; rewrites cannot.
TEST_P(WriteFaultTest, AFolderWithoutWritePermissionLeavesTheOriginal) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  const bool root = ::geteuid() == 0;
  if (root) {
    BD_REQUIRE_TOOL_OR_SKIP("setpriv");
  }
  const fs::path folder = dir.Path() / "locked";
  fs::create_directory(folder);
  std::vector<std::string> paths;
  std::vector<std::string> befores;
  for (const fs::path& source : test::CorpusFilesOf(GetParam().Format)) {
    paths.push_back(test::CopyInto(source, folder, std::to_string(paths.size())));
    befores.push_back(test::ReadWholeFile(paths.back()));
    if (root) {
      ASSERT_EQ(::chown(paths.back().c_str(), kNobody, kNobody), 0);
    }
  }
  const test::TSongWrite write{"fields grown", test::TSongWrite::Fields, test::GrownSong(), ""};
  const std::string lyrics = dir.WriteFile("lyrics.txt", write.Song.Lyrics);
  ASSERT_EQ(::chmod(lyrics.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::vector<std::string> entries = test::FolderEntries(folder);

  std::vector<std::string> args{BD_BDTAG_PATH, "set", "--lyrics-file", lyrics};
  const TSong& song = write.Song;
  for (const auto& [option, value] :
       {std::pair{"--title", song.Title}, {"--artist", song.Artist}, {"--album", song.Album}, {"--year", song.Year},
        {"--track", song.Track}, {"--genre", song.Genre}, {"--comment", song.Comment}, {"--composer", song.Composer},
        {"--copyright", song.Copyright}, {"--url", song.URL}, {"--encoder", song.Encoder}})
    args.insert(args.end(), {option, value});
  args.insert(args.end(), paths.begin(), paths.end());
  if (root) {
    // Nobody keeps its undo journal where nobody may write: without one no save starts.
    const fs::path state = dir.Path() / "nobody-state";
    fs::create_directory(state);
    ASSERT_EQ(::chown(state.c_str(), kNobody, kNobody), 0);
    args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "env",
                               "XDG_STATE_HOME=" + state.string()});
  }
  const test::TCommandResult result = test::RunProgram(args);
  ASSERT_NE(result.ExitCode, -1) << result.Err;

  for (size_t i = 0; i < paths.size(); ++i) {
    const bool failed = result.Err.find(paths[i] + " (") != std::string::npos;
    ++tally.Writes;
    if (failed ? test::ReadWholeFile(paths[i]) == befores[i] : ReadsBack(write, paths[i])) {
      ++(failed ? tally.Failed : tally.Succeeded);
    } else {
      ++tally.Faults;
      ADD_FAILURE() << paths[i] << (failed ? " failed but changed" : " reported a success that does not read back");
    }
  }
  ExpectNoTemporaryFiles(folder, entries);
  tally.Print(std::string(GetParam().Name) + ", folder without write permission");
}

INSTANTIATE_TEST_SUITE_P(Formats, WriteFaultTest, ::testing::ValuesIn(test::kWritableFormats),
                         [](const auto& info) { return std::string(info.param.Name); });

// A file removed after the song list read it: every write fails, and none brings the
// file back.
TEST(RemovedFileTest, WritesFailWithoutCreatingTheFile) {
  test::TTempDir dir;
  const test::TSongWrite writes[] = {{"fields", test::TSongWrite::Fields, test::ShrunkSong(), ""},
                                     {"cover", test::TSongWrite::SetCover, {}, test::Jpeg(8, 8)},
                                     {"cover removal", test::TSongWrite::DeleteCover, {}, ""}};
  for (const char* extension : {".mp3", ".wav", ".flac", ".ogg", ".opus", ".m4a", ".ape", ".wma", ".aiff"}) {
    const std::string path = dir / (std::string("removed") + extension);
    for (const test::TSongWrite& write : writes) {
      EXPECT_FALSE(test::Apply(write, path)) << extension << ", " << write.Name;
      EXPECT_EQ(LastWriteError(), SystemErrorMessage(ENOENT)) << extension << ", " << write.Name;
      EXPECT_FALSE(fs::exists(path)) << extension << ", " << write.Name;
    }
  }
  EXPECT_TRUE(test::FolderEntries(dir.Path()).empty());
}

// Another program may rename its own file over ours, remove ours or create one while a
// rewrite copies the audio: the rewrite must not put content made from the old file in
// place of what is there now.
TEST(ReplacementFileTest, AnOriginalChangedDuringTheRewriteIsNotOverwritten) {
  struct Case {
    const char* what;
    bool originalExists;
    void (*change)(const test::TTempDir& dir, const std::string& path);
    int error;
  };
  const Case cases[] = {
      {"replaced", true,
       [](const test::TTempDir& dir, const std::string& path) {
         ASSERT_EQ(std::rename(dir.WriteFile("theirs", "their file").c_str(), path.c_str()), 0);
       },
       EBUSY},
      {"removed", true, [](const test::TTempDir&, const std::string& path) { ASSERT_EQ(::unlink(path.c_str()), 0); },
       ENOENT},
      {"created", false,
       [](const test::TTempDir& dir, const std::string& path) { dir.WriteFile(fs::path(path).filename(), "theirs"); },
       EEXIST},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TTempDir dir;
    const std::string path = dir / "song.mp3";
    if (c.originalExists) dir.WriteFile("song.mp3", "our file");
    auto replacement = TReplacementFile::Create(path);
    ASSERT_TRUE(replacement);
    ASSERT_TRUE(replacement->Stream().WriteBytes(std::string("rewritten")));
    c.change(dir, path);
    const std::string now = fs::exists(path) ? test::ReadWholeFile(path) : "";
    int error = 0;
    EXPECT_FALSE(replacement->Commit(&error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(fs::exists(path) ? test::ReadWholeFile(path) : "", now);
    replacement.reset();
    EXPECT_FALSE(fs::exists(ReplacementPathOf(path)));
  }
}

TEST(ReplacementFileTest, AnUnchangedOriginalIsReplaced) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile("song.mp3", "our file");
  auto replacement = TReplacementFile::Create(path);
  ASSERT_TRUE(replacement);
  ASSERT_TRUE(replacement->Stream().WriteBytes(std::string("rewritten")));
  ASSERT_TRUE(replacement->Commit());
  EXPECT_EQ(test::ReadWholeFile(path), "rewritten");
}

}  // namespace
}  // namespace bd
