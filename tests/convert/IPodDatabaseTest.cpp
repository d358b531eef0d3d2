/*
 * Tests TIPodDatabase against iPod trees made by the fixtures: opening each model layout, reading
 * tracks as songs, adding files, editing tags, artwork and lyrics, and what Save leaves behind
 * when the disk fills or the process dies. Changes stay in memory until Save. A save keeps copies
 * ending in kIPodBackupEnding of the files it rewrites, and copied music files not yet in the
 * database are recorded in the list at kIPodPendingListPath. The next Open uses both to restore
 * the old database and artwork as one set and to delete unsaved copies. Most tests reopen the
 * device to check what actually reached the disk.
 */
#include "convert/IPodDatabase.h"

#include "IPodFixtures.h"
#include "TestSupport.h"
#include "model/SongFixtures.h"

#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

// Lowers only ASCII letters and passes other bytes unchanged, which is all the pending-list test
// needs to write a file name in another case.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Records a failure carrying the open error but still returns the null pointer, so a caller that
// goes on must check it.
std::unique_ptr<TIPodDatabase> OpenOrFail(const std::string& mountPoint) {
  std::string error;
  std::unique_ptr<TIPodDatabase> device = TIPodDatabase::Open(mountPoint, error);
  EXPECT_NE(device, nullptr) << error;
  return device;
}

// Fills every text field the tests compare, with a fixed track 7 and year 1999, so a reread shows
// which fields a save wrote.
TSong SongTagged(const std::string& title, const std::string& artist) {
  TSong song;
  song.Title = title;
  song.Artist = artist;
  song.Album = "Альбом";
  song.Track = "7";
  song.Year = "1999";
  song.Genre = "Rock";
  song.Comment = "заметка";
  song.Composer = "Композитор";
  return song;
}

class IPodDatabaseTest : public ::testing::Test {
 protected:
  // Every test starts with an empty Video tree under dir.
  void SetUp() override { ASSERT_TRUE(test::MakeIPodTree(mount, test::kIPodVideo)); }

  // A coverSide of zero embeds no picture; a positive value embeds one.
  std::string Mp3(const std::string& name, const std::string& title, int coverSide = 0) {
    return test::MakeTaggedMp3(dir / name, SongTagged(title, "Исполнитель"), coverSide);
  }

  test::TTempDir dir;
  // Initialized from dir, which is declared first and so is constructed first; swapping the two
  // members would read dir before it exists.
  std::string mount = dir / "ipod";
};

struct TModelCase {
  const char* Number;
  const char* ModelName;
  bool Writable;
};

// Only the iPhone layout is read-only, and a non-empty ReadOnlyReason goes with exactly that case;
// the device name comes from the tree.
TEST(IPodModelsTest, EachLayoutOpensWithItsModelAndWritability) {
  const TModelCase cases[] = {
      {test::kIPodVideo, "iPod Video (2nd Gen.)", true},
      {test::kIPodFourth, "iPod Regular (4th Gen.)", true},
      {test::kIPodNano, "iPod Nano (1st Gen.)", true},
      {test::kIPodMini, "iPod Mini (1st Gen.)", true},
      {test::kIPhone, "iPhone", false},
  };
  for (const TModelCase& model : cases) {
    SCOPED_TRACE(model.Number);
    test::TTempDir dir;
    ASSERT_TRUE(test::MakeIPodTree(dir / "ipod", model.Number, "Мой iPod"));
    std::unique_ptr<TIPodDatabase> device = OpenOrFail(dir / "ipod");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->ModelName(), model.ModelName);
    EXPECT_EQ(device->Name(), "Мой iPod");
    EXPECT_EQ(device->Writable(), model.Writable);
    EXPECT_EQ(device->ReadOnlyReason().empty(), model.Writable);
    EXPECT_EQ(device->TrackCount(), 0);
  }
}

TEST(IPodModelsTest, AFolderWithoutADatabaseIsNoDevice) {
  test::TTempDir dir;
  std::string error;
  // A folder without a database opens to null, with an error text about the missing database.
  EXPECT_EQ(TIPodDatabase::Open(dir.Path().string(), error), nullptr);
  EXPECT_NE(error.find("нет базы iPod"), std::string::npos) << error;
}

TEST_F(IPodDatabaseTest, TracksBecomeSongsAndAVideoKeepsItsPositionWithoutASong) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Первая", "Артист", "Альбом", "Rock", 3, 2001},
                                            {"Клип", "Артист", "", "", 0, 0, true},
                                            {"Без артиста", "", "Сборник", "", 0, 0}}));
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_EQ(device->TrackCount(), 3);

  const TSong first = device->Song(1);
  // A song's FileName is "#" plus the four-digit position, the same form the command line takes.
  EXPECT_EQ(first.FileName, "#0001");
  EXPECT_EQ(first.Title, "Первая");
  EXPECT_EQ(first.Artist, "Артист");
  EXPECT_EQ(first.Track, "3");
  EXPECT_EQ(first.Year, "2001");
  EXPECT_EQ(first.Genre, "Rock");
  EXPECT_DOUBLE_EQ(first.Performance.Duration, 200.0);
  EXPECT_EQ(first.Performance.BitRate, "192");
  EXPECT_EQ(first.Performance.SampleRate, "44100");
  EXPECT_EQ(first.Performance.FileSize, 4800000);

  // The video keeps position 2, so the next track stays at 3, but the video has no song and so no
  // file name.
  EXPECT_TRUE(device->IsVideo(2));
  EXPECT_TRUE(device->Song(2).FileName.empty());
  const TSong third = device->Song(3);
  EXPECT_EQ(third.FileName, "#0003");
  // A track number and year of zero read back as empty strings rather than "0".
  EXPECT_EQ(third.Artist, "");
  EXPECT_EQ(third.Track, "");
  EXPECT_EQ(third.Year, "");
}

TEST_F(IPodDatabaseTest, AnAddedFileIsCopiedUnderANameOfItsOwnWithTagsAndCover) {
  // Both files carry the same title, so their copies must get distinct names on the device; only
  // the first embeds a cover.
  const std::string source = Mp3("song.mp3", "Песня", 120);
  const std::string twin = Mp3("twin.mp3", "Песня");
  {
    std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
    ASSERT_TRUE(device->AddFile(source));
    ASSERT_TRUE(device->AddFile(twin));
    // Additions are only counted until Save; the inner scope then destroys the device, so the
    // reopen reads what reached the disk.
    EXPECT_EQ(device->PendingAdditions(), 2);
    const TWriteResult saved = device->Save();
    ASSERT_TRUE(saved) << saved.Reason();
  }
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_EQ(device->TrackCount(), 2);
  const TSong song = device->Song(1);
  EXPECT_EQ(song.Title, "Песня");
  EXPECT_EQ(song.Artist, "Исполнитель");
  EXPECT_EQ(song.Album, "Альбом");
  EXPECT_EQ(song.Track, "7");
  EXPECT_EQ(song.Year, "1999");
  EXPECT_EQ(song.Composer, "Композитор");

  const std::string file = device->TrackFile(1);
  EXPECT_NE(file.find("/iPod_Control/Music/F"), std::string::npos) << file;
  // The copy is byte for byte the source, under a generated name in one of the Music F folders.
  EXPECT_EQ(test::ReadWholeFile(file), test::ReadWholeFile(source));
  EXPECT_NE(device->TrackFile(2), file);
  EXPECT_EQ(test::DeviceMusicFiles(mount).size(), 2u);

  TCoverImage cover;
  ASSERT_TRUE(device->LoadTrackArtwork(1, cover));
  EXPECT_GT(cover.Width(), 0);
  // The second file embedded no cover, so its track has no artwork.
  EXPECT_FALSE(device->LoadTrackArtwork(2, cover));
  // A successful save leaves no backup of either database behind.
  for (const std::string database : {"iPod_Control/iTunes/iTunesDB", "iPod_Control/Artwork/ArtworkDB"})
    EXPECT_FALSE(fs::exists(mount + "/" + database + std::string(kIPodBackupEnding))) << database;
}

TEST_F(IPodDatabaseTest, TagAndArtworkEditsAreWrittenAndReadBack) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Старое", "Кто-то", "Был", "Pop", 1, 1990, false, 2}}));
  TCoverImage picture;
  ASSERT_TRUE(picture.LoadFromBytes(test::Jpeg(300, 200, true)));
  {
    std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
    TSong edited = SongTagged("Новое", "Другой");
    // The edit fields are: write tags, write lyrics, cover action, picture; Set stores the given
    // picture.
    ASSERT_TRUE(device->EditTrack(1, edited, {true, false, TIPodTrackEdit::TCover::Set, &picture}));
    ASSERT_TRUE(device->Save());
  }
  {
    std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
    const TSong song = device->Song(1);
    EXPECT_EQ(song.Title, "Новое");
    EXPECT_EQ(song.Artist, "Другой");
    // Track, genre and comment come from SongTagged, so every tag field was written, not only
    // title and artist.
    EXPECT_EQ(song.Track, "7");
    EXPECT_EQ(song.Genre, "Rock");
    EXPECT_EQ(song.Comment, "заметка");
    TCoverImage cover;
    ASSERT_TRUE(device->LoadTrackArtwork(1, cover));
    ASSERT_GT(cover.Height(), 0);
    // The 300 by 200 picture comes back with its 1.5 aspect ratio, within a small tolerance.
    EXPECT_NEAR(static_cast<double>(cover.Width()) / cover.Height(), 1.5, 0.02);
    // Removing the cover takes every picture of the track.
    ASSERT_TRUE(device->EditTrack(1, song, {false, false, TIPodTrackEdit::TCover::Remove, nullptr}));
    ASSERT_TRUE(device->Save());
  }
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  TCoverImage cover;
  EXPECT_FALSE(device->LoadTrackArtwork(1, cover));
  EXPECT_EQ(device->Song(1).Title, "Новое");
}

TEST_F(IPodDatabaseTest, AFieldOfSeveralValuesBecomesOneLineOnTheDevice) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Старое", "Кто-то", "Был", "Pop", 1, 1990}}));
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  TSong song = SongTagged("Название", "Первый\nВторой");
  song.Genre = "Soundtrack\nOST";
  song.Comment = "строка\nещё строка";
  // Keep leaves the cover alone while the tags are written.
  ASSERT_TRUE(device->EditTrack(1, song, {true, false, TIPodTrackEdit::TCover::Keep, nullptr}));
  ASSERT_TRUE(device->Save());
  const TSong stored = OpenOrFail(mount)->Song(1);
  // Line-separated values in artist and genre are joined with " / ", because the device field
  // holds one line.
  EXPECT_EQ(stored.Artist, "Первый / Второй");
  EXPECT_EQ(stored.Genre, "Soundtrack / OST");
  EXPECT_EQ(stored.Comment, "строка\nещё строка");  // a comment keeps its lines
}

TEST_F(IPodDatabaseTest, LyricsGoIntoTheTrackFile) {
  const std::string source = Mp3("song.mp3", "Песня");
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_TRUE(device->AddFile(source));
  ASSERT_TRUE(device->Save());
  // The song is read after Save, so the edit below changes a track already in the database.
  TSong song = device->Song(1);
  song.Lyrics = "строка\r\nвторая";
  // With only the lyrics flag set, the lyrics go into the track file itself, with CRLF line ends
  // and the existing tags kept.
  ASSERT_TRUE(device->EditTrack(1, song, {false, true, TIPodTrackEdit::TCover::Keep, nullptr}));
  TSong inFile;
  ASSERT_TRUE(ReadSong(device->TrackFile(1), inFile));
  EXPECT_EQ(inFile.Lyrics, "строка\r\nвторая");
  EXPECT_EQ(inFile.Title, "Песня");
}

TEST_F(IPodDatabaseTest, AReadOnlyDeviceRefusesEveryWriteWithItsReason) {
  test::TTempDir phoneDir;
  ASSERT_TRUE(test::MakeIPodTree(phoneDir / "phone", test::kIPhone));
  std::unique_ptr<TIPodDatabase> phone = OpenOrFail(phoneDir / "phone");
  // The raw database bytes from before any attempt, to prove nothing was written.
  const std::string before = test::ReadWholeFile(phoneDir / "phone/iPod_Control/iTunes/iTunesDB");
  const TWriteResult added = phone->AddFile(Mp3("song.mp3", "Песня"));
  EXPECT_FALSE(added);
  // The refusal carries the same reason the device gives for being read-only, and Save fails as
  // well.
  EXPECT_EQ(added.Reason(), phone->ReadOnlyReason());
  EXPECT_FALSE(phone->Save());
  EXPECT_TRUE(test::DeviceMusicFiles(phoneDir / "phone").empty());
  EXPECT_EQ(test::ReadWholeFile(phoneDir / "phone/iPod_Control/iTunes/iTunesDB"), before);
}

// A full disk while a file is copied: the file is refused, nothing of it stays on the
// device, and the files before and after it are added.
TEST_F(IPodDatabaseTest, AFileThatCannotBeCopiedIsRefusedAndTheOthersGoOn) {
  const std::string small = Mp3("small.mp3", "Малая");
  const std::string big = dir.WriteFile("big.mp3", test::MpegFrames(2000));
  const std::string last = Mp3("last.mp3", "Последняя");
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  {
    // The size limit applies to every file written inside this scope: the small MP3s fit, while
    // the big file's copy fails.
    test::TFileSizeLimit fullDisk(100000);
    EXPECT_TRUE(device->AddFile(small));
    const TWriteResult refused = device->AddFile(big);
    EXPECT_FALSE(refused);
    // The reason is the system's text for EFBIG, the error a write past the file size limit gets.
    EXPECT_EQ(refused.Reason(), SystemErrorMessage(EFBIG));
    EXPECT_TRUE(device->AddFile(last));
  }
  // The limit is lifted when fullDisk leaves its scope, so Save runs without it and lists only the
  // two accepted files.
  ASSERT_TRUE(device->Save());
  std::unique_ptr<TIPodDatabase> reread = OpenOrFail(mount);
  ASSERT_EQ(reread->TrackCount(), 2);
  EXPECT_EQ(reread->Song(1).Title, "Малая");
  EXPECT_EQ(reread->Song(2).Title, "Последняя");
  EXPECT_EQ(test::DeviceMusicFiles(mount).size(), 2u);
}

TEST_F(IPodDatabaseTest, APipeUnderASongsNameIsRefusedWithoutWaiting) {
  const std::string pipe = dir / "pipe.mp3";
  // Opening a named pipe for reading would block until a writer appears; the add must refuse it at
  // once and count nothing.
  ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  EXPECT_FALSE(device->AddFile(pipe));
  EXPECT_EQ(device->PendingAdditions(), 0);
  EXPECT_TRUE(test::DeviceMusicFiles(mount).empty());
}

// The disk fills while the database is written: the copy put aside is restored, the
// files added for it are taken away, and the device reads as before.
TEST_F(IPodDatabaseTest, AWriteCutShortByAFullDiskRestoresTheDatabase) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Одна", "Артист", "Альбом", "Rock", 1, 2001}}));
  const std::string database = mount + "/iPod_Control/iTunes/iTunesDB";
  const std::string before = test::ReadWholeFile(database);
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  // Three new tracks make the new database longer than the old one.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(device->AddFile(Mp3("s" + std::to_string(i) + ".mp3", "Новая")));
  // Starts as success, so a failure seen below can only come from Save.
  TWriteResult saved = TWriteResult::Success();
  {
    // Room for the copy of the old database, not for the new, longer one.
    test::TFileSizeLimit fullDisk(before.size() + 16);
    saved = device->Save();
  }
  ASSERT_FALSE(saved);
  // The reason says the previous database was restored.
  EXPECT_NE(saved.Reason().find("восстановлена прежняя база"), std::string::npos) << saved.Reason();
  EXPECT_EQ(test::ReadWholeFile(database), before);
  EXPECT_FALSE(fs::exists(database + std::string(kIPodBackupEnding)));
  // The music copies made for the failed save are removed, and the in-memory track count falls
  // back to the one old track.
  EXPECT_TRUE(test::DeviceMusicFiles(mount).empty());
  EXPECT_EQ(device->TrackCount(), 1);
  EXPECT_EQ(OpenOrFail(mount)->TrackCount(), 1);
}

// The artwork picture files are rewritten before the music database: when the music
// database then cannot be written, every track still shows the picture it had.
TEST_F(IPodDatabaseTest, AWriteFailingAfterTheArtworkRestoresThePictureFilesToo) {
  std::vector<test::TDeviceTrack> tracks;
  for (int i = 0; i < 12; ++i)
    tracks.push_back({"Дорожка " + std::to_string(i), "Артист", "Альбом", "Rock", i + 1, 2001, false, i < 4 ? 1 : 0});
  ASSERT_TRUE(test::AddDeviceTracks(mount, tracks));
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  std::vector<std::string> artworkBefore;
  // Records each track's picture bytes, empty where there is none, for comparison after the failed
  // save.
  for (int position = 1; position <= device->TrackCount(); ++position) {
    TCoverImage cover;
    artworkBefore.push_back(device->LoadTrackArtwork(position, cover) ? cover.Bytes() : std::string());
  }
  ASSERT_FALSE(artworkBefore[0].empty());

  // Room for every artwork file and the copies put aside, not for the music database
  // grown by long comments.
  uintmax_t largest = fs::file_size(mount + "/iPod_Control/iTunes/iTunesDB");
  for (const auto& entry : fs::directory_iterator(mount + "/iPod_Control/Artwork"))
    largest = std::max(largest, entry.file_size());
  // Three times the largest file leaves room for each artwork file and its backup. The twelve
  // comments of limit / 12 bytes each, however, add about the whole limit to the music database,
  // so only that write fails.
  const uintmax_t limit = 3 * largest;
  TCoverImage picture;
  ASSERT_TRUE(picture.LoadFromBytes(test::Jpeg(300, 200, true)));
  const std::string longComment(limit / tracks.size(), 'x');
  for (int position = 1; position <= device->TrackCount(); ++position) {
    TSong song = device->Song(position);
    song.Comment = longComment;
    // Position 1 loses its picture, positions 2 to 6 get the new one, and the rest keep theirs, so
    // the artwork files really change before the music database write fails.
    const TIPodTrackEdit::TCover cover = position == 1   ? TIPodTrackEdit::TCover::Remove
                                         : position <= 6 ? TIPodTrackEdit::TCover::Set
                                                         : TIPodTrackEdit::TCover::Keep;
    ASSERT_TRUE(device->EditTrack(position, song, {true, false, cover, &picture}));
  }
  TWriteResult saved = TWriteResult::Success();
  {
    test::TFileSizeLimit fullDisk(limit);
    saved = device->Save();
  }
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.Reason().find("восстановлена прежняя база"), std::string::npos) << saved.Reason();

  // As the failed write reads it again, and as the next Open reads it.
  for (const TIPodDatabase* reader : {device.get(), OpenOrFail(mount).release()}) {
    const std::unique_ptr<const TIPodDatabase> owned(reader == device.get() ? nullptr : reader);
    ASSERT_EQ(reader->TrackCount(), static_cast<int>(tracks.size()));
    for (int position = 1; position <= reader->TrackCount(); ++position) {
      SCOPED_TRACE(position);
      TCoverImage cover;
      EXPECT_EQ(reader->LoadTrackArtwork(position, cover), !artworkBefore[position - 1].empty());
      // The same picture bytes as before, and empty bytes where there was no picture.
      EXPECT_TRUE(cover.Bytes() == artworkBefore[position - 1]) << "another picture";
    }
  }
  // No backup file is left anywhere under iPod_Control.
  for (const auto& entry : fs::recursive_directory_iterator(mount + "/iPod_Control"))
    EXPECT_FALSE(entry.path().string().ends_with(kIPodBackupEnding)) << entry.path();
}

TEST_F(IPodDatabaseTest, NoRoomForTheCopyLeavesTheDatabaseUntouched) {
  const std::string database = mount + "/iPod_Control/iTunes/iTunesDB";
  const std::string before = test::ReadWholeFile(database);
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_TRUE(device->AddFile(Mp3("a.mp3", "Новая")));
  TWriteResult saved = TWriteResult::Success();
  {
    // Half the database size cannot hold the backup copy, so Save stops before touching the
    // database and reports it unchanged.
    test::TFileSizeLimit fullDisk(before.size() / 2);
    saved = device->Save();
  }
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.Reason().find("база не изменена"), std::string::npos) << saved.Reason();
  EXPECT_EQ(test::ReadWholeFile(database), before);
  EXPECT_FALSE(fs::exists(database + std::string(kIPodBackupEnding)));
}

// A child process adds files and is killed at `delayMicroseconds` into its work.
int KilledChild(const std::string& mount, const std::vector<std::string>& files, bool save, int delayMicroseconds) {
  // In the forked child, a failed open, add or save exits with 2, 3 or 4; _exit skips the atexit
  // handlers and destructors the child inherited from the test process.
  const pid_t child = fork();
  if (child == 0) {
    std::string error;
    std::unique_ptr<TIPodDatabase> device = TIPodDatabase::Open(mount, error);
    if (device == nullptr) _exit(2);
    for (const std::string& file : files)
      if (!device->AddFile(file)) _exit(3);
    if (!save) raise(SIGKILL);  // between the copies and the database write
    // With save set, the child saves over and over, so the parent's kill lands somewhere inside a
    // write.
    for (;;) {
      if (!device->Save()) _exit(4);
    }
  }
  // Only in the save case does the parent kill the child after the delay; otherwise the child
  // kills itself after copying.
  if (delayMicroseconds > 0) usleep(static_cast<useconds_t>(delayMicroseconds));
  int status = 0;
  if (save) kill(child, SIGKILL);
  waitpid(child, &status, 0);
  // A signal number comes back positive and an exit code negated, so a child that exited with 3
  // cannot be taken for a signal.
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

TEST_F(IPodDatabaseTest, AProcessKilledBetweenCopyAndDatabaseWriteLeavesTheOldDatabase) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Одна", "Артист", "Альбом", "Rock", 1, 2001}}));
  // Put there by another program: not ours to take away.
  const std::string foreign = dir.WriteFile("ipod/iPod_Control/Music/F00/FOREIGN.mp3", "ID3");
  // SIGKILL proves the child got past every copy instead of exiting early.
  ASSERT_EQ(KilledChild(mount, {Mp3("a.mp3", "Новая"), Mp3("b.mp3", "Ещё")}, false, 0), SIGKILL);
  // The foreign file and both copies are on the device before the reopen.
  ASSERT_EQ(test::DeviceMusicFiles(mount).size(), 3u);
  // This Open finds the pending list, removes the two copies the database does not name, and
  // deletes the list.
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->TrackCount(), 1);
  EXPECT_EQ(device->Song(1).Title, "Одна");
  // The copies the killed process never listed in the database are gone.
  EXPECT_EQ(test::DeviceMusicFiles(mount), std::vector<std::string>{foreign});
  EXPECT_FALSE(fs::exists(mount + "/" + std::string(kIPodPendingListPath)));
}

// Only whole lines of the list naming a music file the database does not name are removed.
TEST_F(IPodDatabaseTest, APendingListTakesAwayOnlyItsOwnUnsavedFiles) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Одна", "Артист", "Альбом", "Rock", 1, 2001}}));
  {
    std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
    ASSERT_TRUE(device->AddFile(Mp3("saved.mp3", "Записанная")));
    ASSERT_TRUE(device->Save());
  }
  const std::string saved = OpenOrFail(mount)->TrackFile(2);
  // The saved track's path relative to the mount, the form the pending list uses.
  const std::string savedName = fs::path(saved).lexically_relative(mount).generic_string();
  ASSERT_TRUE(savedName.starts_with("iPod_Control/Music/F")) << savedName;
  struct TListed {
    const char* Line;
    const char* File;  // below the device; empty when the line names none
    bool Removed;
  };
  const std::string outside = dir.WriteFile("outside.mp3", "ID3");
  const TListed cases[] = {
      {"iPod_Control/Music/F01/UNSAVED.mp3", "ipod/iPod_Control/Music/F01/UNSAVED.mp3", true},
      {"iPod_Control/Music/F02/../F03/UP.mp3", "ipod/iPod_Control/Music/F03/UP.mp3", false},
      {"iPod_Control/Music/../Loose.mp3", "ipod/iPod_Control/Loose.mp3", false},
      {"iPod_Control/iTunes/iTunesPrefs", "ipod/iPod_Control/iTunes/iTunesPrefs", false},
      {"../outside.mp3", "", false},
  };
  // The saved file, listed here in lower case, must still match its database entry and be kept.
  std::string list = LowerAscii(savedName) + "\n";  // the device does not tell case apart
  for (const TListed& listed : cases) {
    list += std::string(listed.Line) + "\n";
    // Creates each named file unless it already exists, so that a removal can be seen.
    if (*listed.File != 0 && !fs::exists(dir / listed.File)) dir.WriteFile(listed.File, "ID3");
  }
  const std::string cutShort = dir.WriteFile("ipod/iPod_Control/Music/F04/CUT.mp3", "ID3");
  // No final newline, so this possibly incomplete line is ignored.
  list += "iPod_Control/Music/F04/CUT.mp3";  // killed while the line was written
  dir.WriteFile("ipod/" + std::string(kIPodPendingListPath), list);

  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_NE(device, nullptr);
  // Only UNSAVED, a plain path inside Music that the database does not name, is expected to go;
  // paths through "..", files outside Music and paths leaving the device all stay.
  for (const TListed& listed : cases) {
    SCOPED_TRACE(listed.Line);
    if (*listed.File != 0) {
      EXPECT_EQ(fs::exists(dir / listed.File), !listed.Removed);
    }
  }
  EXPECT_TRUE(fs::exists(saved));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(cutShort));
  // The saved track and the old one remain, and the list is deleted after use.
  EXPECT_EQ(device->TrackCount(), 2);
  EXPECT_FALSE(fs::exists(mount + "/" + std::string(kIPodPendingListPath)));
}

TEST_F(IPodDatabaseTest, AProcessKilledWhileWritingLeavesTheOldOrTheNewDatabase) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Одна", "Артист", "Альбом", "Rock", 1, 2001}}));
  const std::string database = mount + "/iPod_Control/iTunes/iTunesDB";
  const std::string initial = test::ReadWholeFile(database);
  const std::vector<std::string> files = {Mp3("a.mp3", "Новая"), Mp3("b.mp3", "Ещё")};
  // Each round the child saves over and over until killed at another moment.
  for (const int delay : {2000, 7000, 15000, 30000, 60000}) {
    SCOPED_TRACE(delay);
    ASSERT_EQ(KilledChild(mount, files, true, delay), SIGKILL);
    std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
    ASSERT_NE(device, nullptr);
    const int count = device->TrackCount();
    // The kill may land before or after the new database is in place: one track means the old
    // database, three the new one, and any other count fails.
    EXPECT_TRUE(count == 1 || count == 3) << count;
    EXPECT_EQ(device->Song(1).Title, "Одна");
    // Whichever database survived, no backup remains beside it.
    EXPECT_FALSE(fs::exists(database + std::string(kIPodBackupEnding)));
    // The next round starts from the database as it was.
    dir.WriteFile("ipod/iPod_Control/iTunes/iTunesDB", initial);
  }
}

TEST_F(IPodDatabaseTest, ABrokenDatabaseLeftByAnUnfinishedWriteIsRestoredFromItsCopy) {
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Одна", "Артист", "Альбом", "Rock", 1, 2001}}));
  const std::string database = mount + "/iPod_Control/iTunes/iTunesDB";
  const std::string good = test::ReadWholeFile(database);
  // Mimics a write cut short: a good backup beside a main database truncated to a third of its
  // size.
  dir.WriteFile("ipod/iPod_Control/iTunes/iTunesDB" + std::string(kIPodBackupEnding), good);
  dir.WriteFile("ipod/iPod_Control/iTunes/iTunesDB", good.substr(0, good.size() / 3));
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->TrackCount(), 1);
  // Open puts the backup back in place and removes the backup file.
  EXPECT_EQ(test::ReadWholeFile(database), good);
  EXPECT_FALSE(fs::exists(database + std::string(kIPodBackupEnding)));
}

// Killed after libgpod rewrote the artwork, before the music database: the next Open
// takes the artwork back as one set with the database.
TEST_F(IPodDatabaseTest, AnUnfinishedWriteThatOnlyReachedTheArtworkIsTakenBackAsOneSet) {
  // One track with artwork, so that the artwork files exist.
  ASSERT_TRUE(test::AddDeviceTracks(mount, {{"Одна", "Артист", "Альбом", "Rock", 1, 2001, false, 1}}));
  TCoverImage before;
  ASSERT_TRUE(OpenOrFail(mount)->LoadTrackArtwork(1, before));
  std::vector<std::string> set = {mount + "/iPod_Control/iTunes/iTunesDB", mount + "/iPod_Control/Artwork/ArtworkDB"};
  for (const auto& entry : fs::directory_iterator(mount + "/iPod_Control/Artwork"))
    if (entry.path().extension() == ".ithmb") set.push_back(entry.path().string());
  // The set must include at least one .ithmb picture file besides the two databases.
  ASSERT_GT(set.size(), 2u);
  for (const std::string& file : set) {
    const std::string bytes = test::ReadWholeFile(file);
    // Every file of the set gets a backup, and all but the music database are then overwritten
    // with filler bytes of the same size, as if only the artwork had been rewritten.
    dir.WriteFile(fs::relative(file, dir.Path()).string() + std::string(kIPodBackupEnding), bytes);
    if (!file.ends_with("iTunesDB"))
      dir.WriteFile(fs::relative(file, dir.Path()).string(), std::string(bytes.size(), '\x55'));
  }
  std::unique_ptr<TIPodDatabase> device = OpenOrFail(mount);
  ASSERT_NE(device, nullptr);
  TCoverImage after;
  ASSERT_TRUE(device->LoadTrackArtwork(1, after));
  // The reopened device restored the whole set from the backups, so the track shows its original
  // picture, and no backup is left.
  EXPECT_TRUE(after.Bytes() == before.Bytes());
  for (const std::string& file : set) EXPECT_FALSE(fs::exists(file + std::string(kIPodBackupEnding))) << file;
}

}  // namespace
}  // namespace bd
