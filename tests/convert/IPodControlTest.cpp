/*
 * Covers mount table parsing, the search for mounted iPods and ejecting. ParseMountTable turns
 * lines in the format of the kernel's mount table into a source and a mount point;
 * FindIPodMountPoints keeps the mount points that hold an iPod database; and EjectDevice picks an
 * unmount tool by whether the folder is a mounted device in the given table and whether udisksctl
 * is on PATH. The eject tests point PATH at a folder of shell scripts that log each call.
 */
#include "convert/IPodControl.h"

#include "IPodFixtures.h"
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

// The table writes blanks, tabs and backslashes as three-digit octal escapes: \040 becomes a
// space, \011 a tab and \134 a backslash, while an escape cut short, like \04, is kept as raw
// text.
TEST(MountTableTest, EntriesWithTheTablesEscapesDecoded) {
  const struct {
    std::string Line;
    std::string Source;
    std::string MountPoint;
  } cases[] = {
      {"/dev/sdb1 /media/user/IPOD vfat rw,nosuid 0 0", "/dev/sdb1", "/media/user/IPOD"},
      {"/dev/sdc1 /media/user/Мой\\040iPod vfat rw 0 0", "/dev/sdc1", "/media/user/Мой iPod"},
      {"/dev/sdd1 /mnt/a\\011b\\134c ext4 rw 0 0", "/dev/sdd1", "/mnt/a\tb\\c"},
      {"/dev/sde1 /mnt/x\\04 vfat rw 0 0", "/dev/sde1", "/mnt/x\\04"},  // cut short: kept as it is
      {"proc /proc proc rw 0 0", "proc", "/proc"},
  };
  for (const auto& one : cases) {
    const std::vector<TMountEntry> entries = ParseMountTable(one.Line + "\n");
    ASSERT_EQ(entries.size(), 1u) << one.Line;
    EXPECT_EQ(entries[0].Source, one.Source);
    EXPECT_EQ(entries[0].MountPoint, one.MountPoint);
  }
  // Empty input, blank lines and lines without enough fields give no entries.
  EXPECT_TRUE(ParseMountTable("").empty());
  EXPECT_TRUE(ParseMountTable("garbage\n\n").empty());
}

TEST(MountTableTest, OnlyMountPointsHoldingAnIPodDatabaseAreDevices) {
  test::TTempDir dir;
  ASSERT_TRUE(test::MakeIPodTree(dir / "first ipod", test::kIPodVideo));
  ASSERT_TRUE(test::MakeIPodTree(dir / "second", test::kIPodNano));
  std::filesystem::create_directories(dir / "stick/iPod_Control/iTunes");  // no database
  auto line = [&](const std::string& source, const std::string& folder) {
    std::string escaped;
    // Escapes spaces the way the table does, so the "first ipod" folder, whose name has a blank,
    // parses back to its real path.
    for (const char c : dir / folder) escaped += c == ' ' ? std::string("\\040") : std::string(1, c);
    return source + " " + escaped + " vfat rw 0 0\n";
  };
  const std::string table = "proc /proc proc rw 0 0\n" + line("/dev/sdb1", "first ipod") + line("/dev/sdc1", "stick") +
                            line("/dev/sdd1", "second");
  // The stick has the iTunes folder but no database, and proc has neither, so only the two trees
  // remain, in table order.
  EXPECT_EQ(FindIPodMountPoints(table), (std::vector<std::string>{dir / "first ipod", dir / "second"}));
}

// A stand-in for the unmount tools on PATH, recording how it was called.
class EjectTest : public ::testing::Test {
 protected:
  // PATH is narrowed to the test's own bin folder so only scripts made by Tool can be found; the
  // old value, or empty when PATH is unset, is kept for TearDown.
  void SetUp() override {
    const char* path = std::getenv("PATH");
    savedPath_ = path != nullptr ? path : "";
    std::filesystem::create_directories(dir / "bin");
    setenv("PATH", (dir / "bin").c_str(), 1);
  }
  void TearDown() override { setenv("PATH", savedPath_.c_str(), 1); }

  // Each script appends its name and arguments to the calls file, prints the given words and exits
  // with the given code, so a test can fake success or refusal, or leave a tool absent by not
  // making it.
  void Tool(const std::string& name, int exitCode, const std::string& says = "") {
    const std::string script = dir.WriteFile("bin/" + name, "#!/bin/sh\necho \"" + name + " $*\" >> '" +
                                                                 (dir / "calls") + "'\necho '" + says + "'\nexit " +
                                                                 std::to_string(exitCode) + "\n");
    chmod(script.c_str(), 0755);
  }
  std::string Calls() const { return test::ReadWholeFile(dir / "calls"); }

  test::TTempDir dir;
  std::string savedPath_;
};

TEST_F(EjectTest, AMountedDeviceIsUnmountedThroughUdisks) {
  Tool("udisksctl", 0);
  Tool("umount", 0);
  // The mount point is in the table as /dev/sdb1, so udisksctl unmounts that block device and
  // umount is never called.
  EXPECT_TRUE(EjectDevice("/media/user/IPOD", "/dev/sdb1 /media/user/IPOD vfat rw 0 0\n"));
  EXPECT_EQ(Calls(), "udisksctl unmount -b /dev/sdb1\n");
}

TEST_F(EjectTest, AFolderOfNoDeviceOrNoUdisksIsUnmountedByItsPath) {
  Tool("umount", 0);
  // Without udisksctl, even a mounted device falls back to umount by path; once udisksctl exists,
  // a folder absent from the table still goes to umount.
  EXPECT_TRUE(EjectDevice("/media/user/IPOD", "/dev/sdb1 /media/user/IPOD vfat rw 0 0\n"));
  Tool("udisksctl", 0);
  EXPECT_TRUE(EjectDevice("/tmp/tree", "/dev/sdb1 /media/user/IPOD vfat rw 0 0\n"));
  EXPECT_EQ(Calls(), "umount /media/user/IPOD\numount /tmp/tree\n");
}

TEST_F(EjectTest, ARefusalCarriesTheToolsWordsAndNoToolNamesThePackages) {
  // Exit code 32 with a message: the failure reason is taken from the tool's own output.
  Tool("umount", 32, "umount: /tmp/tree: target is busy.");
  const TWriteResult busy = EjectDevice("/tmp/tree", "");
  EXPECT_FALSE(busy);
  EXPECT_EQ(busy.Reason(), "umount: /tmp/tree: target is busy.");

  // With no unmount tool at all, the reason mentions the udisks2 package.
  std::filesystem::remove(dir / "bin/umount");
  const TWriteResult missing = EjectDevice("/tmp/tree", "");
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.Reason().find("udisks2"), std::string::npos) << missing.Reason();
}

}  // namespace
}  // namespace bd
