// bdtag undo: batches saved by one bdtag process are listed and undone by another, the
// most recent first; a name taken meanwhile and a damaged journal are reported.

#include "CliTestSupport.h"

#include <filesystem>
#include <fstream>

namespace bd::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own state directory and its own folder of songs.
class UndoCommand : public TBdtagTest {
 protected:
  // XDG_STATE_HOME is pointed at the temporary state directory, which is where BatchFiles looks
  // for the journal's .undo files.
  void SetUp() override {
    TBdtagTest::SetUp();
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
  }
  // The variable is unset before the base teardown, so a later test does not inherit it.
  void TearDown() override {
    ::unsetenv("XDG_STATE_HOME");
    TBdtagTest::TearDown();
  }

  // Writes 30 MPEG frames under the given name and returns the file's path.
  std::string Song(const std::string& name) { return dir.WriteFile(name, MpegFrames(30)); }

  // Counts saved batches as the .undo files found anywhere under the state directory.
  std::vector<std::string> BatchFiles() const {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(state.Path()))
      if (entry.path().extension() == ".undo") files.push_back(entry.path());
    return files;
  }

  TTempDir state;
  TTempDir dir;
};

TEST_F(UndoCommand, ListsAndUndoesBatchesOfEarlierProcessesMostRecentFirst) {
  const std::string first = Song("first.mp3");
  const std::string second = Song("second.mp3");
  // Both songs are written from the same frames, so this one copy is the original of second.mp3 as
  // well.
  const std::string original = ReadWholeFile(first);
  ASSERT_EQ(Bdtag({"set", "--title", "Заголовок", first, second}).ExitCode, 0);
  const std::string titled = ReadWholeFile(first);
  ASSERT_EQ(Bdtag({"set", "--artist", "Исполнитель с длинным именем", first}).ExitCode, 0);
  ASSERT_NE(ReadWholeFile(first), titled);

  const auto list = Bdtag({"undo", "--list"});
  EXPECT_EQ(list.ExitCode, 0);
  // The list numbers batches from the most recent. Batch 1 is the one-file artist save and batch 2
  // is the two-file title save, and both must appear with 1 first.
  const size_t one = list.Out.find("1\tсохранение 1 файла, ");
  const size_t two = list.Out.find("2\tсохранение 2 файлов, ");
  EXPECT_TRUE(one != std::string::npos && two != std::string::npos && one < two) << list.Out;

  // The number counts the latest batches, so 2 covers both saves and names second.mp3 among the
  // files to restore. A dry run leaves both journal files in place.
  const auto dry = Bdtag({"undo", "--dry-run", "2"});
  EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
  EXPECT_NE(dry.Out.find("Будет отменено: сохранение 1 файла"), std::string::npos) << dry.Out;
  EXPECT_NE(dry.Out.find("будет восстановлен " + second), std::string::npos) << dry.Out;
  EXPECT_EQ(BatchFiles().size(), 2u);

  // Without a number, only the latest batch is undone, which brings the first song back to its
  // titled bytes.
  const auto last = Bdtag({"undo"});
  EXPECT_EQ(last.ExitCode, 0) << last.Err;
  EXPECT_TRUE(ReadWholeFile(first) == titled);
  // 5 is more than the one batch left, yet the command still succeeds and undoes the two-file
  // save.
  const auto rest = Bdtag({"undo", "5"});
  EXPECT_EQ(rest.ExitCode, 0) << rest.Err;
  EXPECT_NE(rest.Out.find("Отменено: сохранение 2 файлов"), std::string::npos) << rest.Out;
  EXPECT_TRUE(ReadWholeFile(first) == original);
  EXPECT_TRUE(ReadWholeFile(second) == original);
  // Undone batches lose their journal files, and a later undo reports an empty journal.
  EXPECT_TRUE(BatchFiles().empty());
  EXPECT_NE(Bdtag({"undo"}).Out.find("журнал отмены пуст"), std::string::npos);
}

TEST_F(UndoCommand, RenameIsUndoneButANameTakenMeanwhileFailsThatFileOnly) {
  const std::string first = Song("first.mp3");
  const std::string second = Song("second.mp3");
  ASSERT_EQ(Bdtag({"set", "--title", "Первая", first}).ExitCode, 0);
  ASSERT_EQ(Bdtag({"set", "--title", "Вторая", second}).ExitCode, 0);
  // The rename by title turns first.mp3 into Первая.mp3 and second.mp3 into Вторая.mp3.
  ASSERT_EQ(Bdtag({"rename", "--mask", "<title>", first, second}).ExitCode, 0);
  ASSERT_TRUE(fs::exists(dir / "Первая.mp3") && fs::exists(dir / "Вторая.mp3"));
  // Takes second.mp3's old name before the undo, so restoring that rename must fail.
  dir.WriteFile("second.mp3", "taken");

  // The exit code is 1 for the conflict, yet the first rename is still undone, and Вторая.mp3 and
  // the new "taken" file are left as they are.
  const auto result = Bdtag({"undo"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("second.mp3\" уже занято"), std::string::npos) << result.Err;
  EXPECT_TRUE(fs::exists(first));
  EXPECT_TRUE(fs::exists(dir / "Вторая.mp3"));
  EXPECT_EQ(ReadWholeFile(second), "taken");
}

TEST_F(UndoCommand, DamagedJournalIsRefusedAndNothingIsWritten) {
  const std::string song = Song("song.mp3");
  ASSERT_EQ(Bdtag({"set", "--title", "Заголовок", song}).ExitCode, 0);
  const std::string saved = ReadWholeFile(song);
  ASSERT_EQ(BatchFiles().size(), 1u);
  const std::string batch = BatchFiles()[0];
  std::string journal = ReadWholeFile(batch);
  // Flipping bits of one middle byte damages the journal without changing its size.
  journal[journal.size() / 2] ^= 0x55;
  // The temporary stream truncates the file, writes the journal and closes at the end of the
  // statement, before bdtag runs.
  std::ofstream(batch, std::ios::binary | std::ios::trunc) << journal;

  const auto result = Bdtag({"undo"});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("журнал повреждён"), std::string::npos) << result.Err;
  // Nothing is written: the song keeps the bytes it had after the title save.
  EXPECT_TRUE(ReadWholeFile(song) == saved);
  EXPECT_NE(Bdtag({"undo", "--list"}).Out.find("(журнал повреждён)"), std::string::npos);
}

// Each of these must be a usage error: --list with a number or with --dry-run, zero, a non-number,
// two numbers, and an unknown option.
TEST_F(UndoCommand, RefusesArgumentsItDoesNotKnow) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"undo", "--list", "2"}, {"undo", "--list", "--dry-run"}, {"undo", "0"}, {"undo", "x"},
           {"undo", "1", "2"}, {"undo", "--all"}})
    ExpectUsageError(args);
}

}  // namespace
}  // namespace bd::test
