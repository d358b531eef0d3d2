/*
 * Tests two layers of settings. TIniFile keeps sections and keys in memory, with typed reads that
 * fall back to a default and lenient parsing. It writes normalized CR LF text, and a saved file
 * starts with the UTF-8 byte-order mark. The process-wide layer picks the settings folder from
 * XDG_CONFIG_HOME or HOME, and finds the factory settings beside the program or under a share
 * folder. On a first start it copies those factory files into a private new folder, then sets the
 * text code page from the settings. SaveSettings writes back, recreating the folder and resetting
 * the file's mode. Each ConfigTest works in its own temporary folder and puts the code page back
 * afterwards.
 */
#include "base/BrevantDurovaConfig.h"
#include "base/IniFile.h"

#include "TestSupport.h"
#include "base/Text.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

// The UTF-8 byte-order mark, which a saved file must start with and which loading skips.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Returns only the permission bits, including setuid, setgid and sticky, so they can be compared
// with 0700 or 0600.
unsigned Mode(const std::string& path) {
  struct stat st {};
  // A failed stat gives 0xFFFF, which matches no mode the tests expect, so a missing path fails
  // the check instead of passing it.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFFu;
}

// --- TIniFile ---

TEST(IniFile, EveryValueTypeSurvivesAFileRoundTrip) {
  test::TTempDir dir;
  TIniFile written;
  // Cyrillic and an '=' inside the value must both come back unchanged.
  written.WriteString("Main", "Path", "/музыка/Кино = Группа крови");
  // Leading and trailing blanks are dropped and inner ones kept, both in memory and in the file.
  written.WriteString("Main", "Padded", "  inner  blanks stay  ");
  written.WriteInteger("Numbers", "Negative", -42);
  written.WriteInteger("Numbers", "Min", INT_MIN);
  written.WriteInteger("Numbers", "Max", INT_MAX);
  written.WriteBool("Flags", "On", true);
  written.WriteBool("Flags", "Off", false);
  // Dates are day counts stored as doubles, so the fraction of a day must survive.
  written.WriteDate("Update", "LastCheck", 45292.75);
  written.WriteDate("Update", "Day", 45000);
  const std::string path = dir / "settings.ini";
  ASSERT_TRUE(written.SaveToFile(path));

  const std::string bytes = test::ReadWholeFile(path);
  EXPECT_TRUE(bytes.starts_with(kBom));
  // After the mark, the file holds exactly what ToText gives, so the text tests below also
  // describe the file.
  EXPECT_EQ(bytes.substr(kBom.size()), written.ToText());
  // Equal counts of LF and CR mean every line ends in CR LF, with no lone LF.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'));
  // Booleans are stored as 1 or 0, dates without trailing zeros, and INT_MIN in full.
  for (const char* line : {"On=1\r\n", "Off=0\r\n", "LastCheck=45292.75\r\n", "Day=45000\r\n", "Min=-2147483648\r\n"})
    EXPECT_NE(bytes.find(line), std::string::npos) << line;

  TIniFile read;
  ASSERT_TRUE(read.LoadFromFile(path));
  EXPECT_EQ(read.ReadString("Main", "Path", ""), "/музыка/Кино = Группа крови");
  EXPECT_EQ(read.ReadString("Main", "Padded", ""), "inner  blanks stay");
  EXPECT_EQ(written.ReadString("Main", "Padded", ""), "inner  blanks stay");  // memory agrees with the file
  EXPECT_EQ(read.ReadInteger("Numbers", "Negative", 0), -42);
  EXPECT_EQ(read.ReadInteger("Numbers", "Min", 0), INT_MIN);
  EXPECT_EQ(read.ReadInteger("Numbers", "Max", 0), INT_MAX);
  EXPECT_TRUE(read.ReadBool("Flags", "On", false));
  EXPECT_FALSE(read.ReadBool("Flags", "Off", true));
  EXPECT_EQ(read.ReadDate("Update", "LastCheck", 0), 45292.75);
  EXPECT_EQ(read.ReadDate("Update", "Day", 0), 45000);
  // Sections and keys list in the order they were first written.
  EXPECT_EQ(read.ReadSections(), (Names{"Main", "Numbers", "Flags", "Update"}));
  EXPECT_EQ(read.ReadSection("Numbers"), (Names{"Negative", "Min", "Max"}));
}

TEST(IniFile, NamesIgnoreLetterCaseUnlessCaseSensitive) {
  const std::string text = "[Main]\nPath=/a\n[Замены]\nЁлка=ель\n";
  TIniFile insensitive;
  insensitive.LoadFromText(text);
  EXPECT_EQ(insensitive.ReadString("MAIN", "path", ""), "/a");
  // Case folding also covers Cyrillic letters, Ё included.
  EXPECT_EQ(insensitive.ReadString("замены", "ёЛКА", ""), "ель");
  insensitive.WriteString("main", "PATH", "/b");
  EXPECT_EQ(insensitive.ReadString("Main", "Path", ""), "/b");
  EXPECT_EQ(insensitive.ReadSections(), (Names{"Main", "Замены"}));  // the first spelling stays
  EXPECT_EQ(insensitive.ReadSection("Main"), Names{"Path"});

  // In sensitive mode a differently cased name is another name, so writing "path" adds a second
  // key beside "Path" (checked at 581).
  TIniFile sensitive(TNameCase::Sensitive);
  sensitive.LoadFromText(text);
  EXPECT_FALSE(sensitive.SectionExists("MAIN"));
  EXPECT_FALSE(sensitive.ValueExists("Main", "path"));
  EXPECT_EQ(sensitive.ReadString("Замены", "Ёлка", ""), "ель");
  sensitive.WriteString("Main", "path", "/b");
  EXPECT_EQ(sensitive.ReadSection("Main"), (Names{"Path", "path"}));
  EXPECT_EQ(sensitive.ReadString("Main", "Path", ""), "/a");
}

TEST(IniFile, TextIsReadLeniently) {
  struct Case {
    const char* what;
    std::string text;
    std::string normalized;
  };
  // Normalized form: CR LF endings, a blank line between sections, blanks trimmed around names and
  // values, and only the first '=' splitting. A repeated section like [a] merges into the first
  // [A], where the later x=4 loses to x=1. A lone 0xD0 byte becomes U+FFFD.
  const Case cases[] = {
      {"CR LF, LF and lone CR", "[A]\r\nx=1\ny=2\rz=3", "[A]\r\nx=1\r\ny=2\r\nz=3\r\n"},
      {"byte-order mark", "\xEF\xBB\xBF[A]\nx=1", "[A]\r\nx=1\r\n"},
      {"blanks and a second =", "  [ A ]  \n\t key  =  a = b  \n", "[A]\r\nkey=a = b\r\n"},
      {"comments, blank lines, lines without =", "[A]\n; x=0\n\njunk\nx=1\n=nameless", "[A]\r\nx=1\r\n"},
      {"keys before any section", "orphan=1\n[A]\nx=1", "[A]\r\nx=1\r\n"},
      {"repeated key: the first counts", "[A]\nx=1\nX=2", "[A]\r\nx=1\r\n"},
      {"repeated section continues the first", "[A]\nx=1\n[B]\ny=2\n[a]\nz=3\nx=4",
       "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"bracketed key", "[A]\n[live]=[Live]\n", "[A]\r\n[live]=[Live]\r\n"},
      {"empty value and empty section", "[A]\nx=\n[B]", "[A]\r\nx=\r\n\r\n[B]\r\n"},
      {"damaged UTF-8", "[A]\nx=\xD0\n", "[A]\r\nx=\xEF\xBF\xBD\r\n"},
      {"nothing", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini;
    ini.LoadFromText(c.text);
    EXPECT_EQ(ini.ToText(), c.normalized);
  }
}

TEST(IniFile, NumbersBooleansAndDatesFallBackToTheDefaultOnJunk) {
  const auto load = [](const std::string& value) {
    TIniFile ini;
    ini.LoadFromText("[V]\nk=" + value);
    return ini;
  };
  // Accepted: decimal with one sign, and hex written with $ or 0x. Anything past the int range
  // (2147483648 is INT_MAX + 1, $100000000 is 2^32), trailing junk or a bare prefix gives the
  // default.
  const std::pair<const char*, std::optional<int>> integers[] = {
      {"42", 42},           {"-7", -7},        {"+5", 5},          {"$1F", 31},         {"0x1f", 31},
      {"0X1F", 31},         {"-$10", -16},     {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
      {"2147483648", {}},   {"$100000000", {}}, {"12abc", {}},     {"1.5", {}},         {"--5", {}},
      {"+-5", {}},          {"$", {}},         {"0x", {}},         {"", {}},            {"true", {}},
  };
  for (const auto& [value, expected] : integers) {
    SCOPED_TRACE(value);
    const TIniFile ini = load(value);
    EXPECT_EQ(ini.ReadInteger("V", "k", 99), expected.value_or(99));
    // A boolean is an integer other than 0; junk keeps whichever default is given.
    EXPECT_EQ(ini.ReadBool("V", "k", false), expected.value_or(0) != 0);
    EXPECT_EQ(ini.ReadBool("V", "k", true), expected.value_or(1) != 0);
  }

  // A comma works as the decimal point, while nan and inf count as junk.
  const std::pair<const char*, std::optional<TDateTime>> dates[] = {
      {"45292.75", 45292.75}, {"45292,75", 45292.75}, {"-1.5", -1.5}, {"45000", 45000},
      {"1.2.3", {}},          {"abc", {}},            {"nan", {}},    {"inf", {}},     {"", {}},
  };
  for (const auto& [value, expected] : dates) {
    SCOPED_TRACE(value);
    EXPECT_EQ(load(value).ReadDate("V", "k", -7), expected.value_or(-7));
  }
  TIniFile empty;
  EXPECT_EQ(empty.ReadString("V", "k", "default"), "default");
  EXPECT_EQ(empty.ReadDate("V", "k", 3.5), 3.5);
}

TEST(IniFile, SectionsAndKeysAreListedErasedAndDeleted) {
  TIniFile ini;
  ini.LoadFromText("[A]\na=1\nb=2\nc=3\n[B]\nx=1\n[C]\ny=2\n");
  ini.DeleteKey("A", "a");
  EXPECT_EQ(ini.ReadSection("A"), (Names{"b", "c"}));
  // Deleting "a" shifts the rest of the section, yet "c" must still be found.
  EXPECT_EQ(ini.ReadString("A", "c", ""), "3");  // look-ups still right after the shift
  ini.EraseSection("a");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ini.ReadString("C", "y", ""), "2");
  // After erasing A, the other sections and case-insensitive look-ups still work.
  EXPECT_TRUE(ini.ValueExists("b", "X"));

  ini.DeleteKey("B", "x");
  EXPECT_TRUE(ini.SectionExists("B"));  // an empty section stays, as an empty table must
  ini.WriteString("A", "new", "v");     // a section erased and written again goes last
  ini.DeleteKey("Missing", "x");
  ini.EraseSection("Missing");
  EXPECT_TRUE(ini.ReadSection("Missing").empty());
  // B stays with no keys, and the rewritten A follows C at the end.
  EXPECT_EQ(ini.ToText(), "[B]\r\n\r\n[C]\r\ny=2\r\n\r\n[A]\r\nnew=v\r\n");

  // Of a repeated key the first is read, and a write replaces that one.
  ini.LoadFromText("[A]\nx=1\nx=2\n");
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  // The write goes to the first "x", and the duplicate is gone from the output.
  ini.WriteString("a", "X", "3");
  EXPECT_EQ(ini.ToText(), "[A]\r\nx=3\r\n");
}

TEST(IniFile, ALineBreakInAValueCannotAddLinesToTheFile) {
  TIniFile ini;
  ini.WriteString("VK", "AccessToken", "abc\r\n[Main]\r\nPath=/elsewhere\n");
  TIniFile reread;
  reread.LoadFromText(ini.ToText());
  // However the value's line breaks are stored, reloading finds no new section or key.
  EXPECT_EQ(reread.ReadSections(), Names{"VK"});
  EXPECT_EQ(reread.ReadSection("VK"), Names{"AccessToken"});
  EXPECT_EQ(reread.ReadString("VK", "AccessToken", ""), ini.ReadString("VK", "AccessToken", ""));
}

TEST(IniFile, GarbageLoadsHarmlesslyAndWhatIsWrittenReadsBackTheSame) {
  // Random bytes rich in the characters that carry structure.
  const std::string alphabet = std::string("[]=;\r\n \t\0\xFF\xD0\xC3", 12) + "aZ9Ё";
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage)
      c = random() % 2 ? alphabet[random() % alphabet.size()] : static_cast<char>(random());
    TIniFile ini;
    ini.LoadFromText(garbage);
    const std::string text = ini.ToText();
    EXPECT_FALSE(ini.ReadSections().empty());
    EXPECT_TRUE(text::IsValidUtf8(text));
    TIniFile again;
    again.LoadFromText(text);
    // The written text is a fixed point: loading and writing it again changes nothing.
    EXPECT_EQ(again.ToText(), text);
  }
}

TEST(IniFile, AFileThatCannotBeReadOrWrittenFails) {
  test::TTempDir dir;
  TIniFile ini;
  ini.WriteString("A", "x", "1");
  // A failed load leaves no earlier content behind. The value is written again before each try so
  // that this is what gets checked.
  EXPECT_FALSE(ini.LoadFromFile(dir / "missing.ini"));
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("A", "x", "1");
  // A folder can't be loaded as a file.
  EXPECT_FALSE(ini.LoadFromFile(dir.Path().string()));  // a folder
  EXPECT_TRUE(ini.ReadSections().empty());
  ini.WriteString("A", "x", "1");
  EXPECT_FALSE(ini.SaveToFile(dir / "no-such-folder/x.ini"));
}

// --- The process-wide settings ---

// Sets or clears an environment variable for one scope.
class TScopedEnv {
 public:
  // Records the old value first, so the destructor can restore it. std::nullopt unsets the
  // variable.
  TScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
  }
  // Restores the recorded value, or unsets a variable that had none before.
  ~TScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }
  // No copies, so each variable is restored exactly once.
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  // Not owned: the name must outlive the object, as the literals passed here do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ConfigLocations, SettingsFileNameReplacesTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"brevant-durova", "brevant-durova.ini"}, {"BrevantDurova.exe", "BrevantDurova.ini"},
      {"/opt/bd-1.2/bdtag", "bdtag.ini"},       {"/usr/bin/prog.tar.gz", "prog.tar.ini"},
      {"bin/trailing.", "trailing.ini"},
  };
  // Only the last extension is replaced and the folders are dropped: "prog.tar.gz" gives
  // "prog.tar.ini", and a trailing dot gives "trailing.ini".
  for (const auto& [executable, expected] : cases) EXPECT_EQ(SettingsFileName(executable), expected) << executable;
  EXPECT_EQ(SettingsFileName(kProgramFileName), "brevant-durova.ini");
}

TEST(ConfigLocations, DefaultLocationsFollowXdgAndFindTheFactorySettingsBesideTheProgram) {
  test::TTempDir dir;
  // HOME points into the temporary folder, and XDG_CONFIG_HOME is unset, so the HOME fallback is
  // used.
  TScopedEnv home("HOME", dir / "home");
  TScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
  // A settings file in default-settings beside the executable marks a run from the build tree.
  dir.WriteFile("build/bin/default-settings/brevant-durova.ini", "");

  TConfigLocations locations = DefaultConfigLocations(dir / "build/bin/bdtag");
  EXPECT_EQ(locations.SettingsFolder, dir / "home/.config/Brevant Durova");
  EXPECT_EQ(locations.SettingsFile, dir / "home/.config/Brevant Durova/brevant-durova.ini");
  // Found beside the program because the file written at 748 exists there.
  EXPECT_EQ(locations.DefaultSettingsFolder, dir / "build/bin/default-settings");

  // These scoped variables are restored in reverse order, so each gets back the value recorded
  // before it was set.
  TScopedEnv xdg("XDG_CONFIG_HOME", dir / "xdg");
  locations = DefaultConfigLocations(dir / "installed/bin/brevant-durova");
  EXPECT_EQ(locations.SettingsFolder, dir / "xdg/Brevant Durova");
  // No factory file beside this path, so the built-in data folder is used.
  EXPECT_EQ(locations.DefaultSettingsFolder, BD_DATA_DIR "/default-settings");

  // Installed under another prefix than the build was configured for.
  dir.WriteFile("prefix/share/brevant-durova/default-settings/brevant-durova.ini", "");
  locations = DefaultConfigLocations(dir / "prefix/bin/brevant-durova");
  // The share folder one level above bin is found from the executable's own path, not from
  // BD_DATA_DIR.
  EXPECT_EQ(locations.DefaultSettingsFolder, dir / "prefix/share/brevant-durova/default-settings");

  TScopedEnv relative("XDG_CONFIG_HOME", "relative/config");  // invalid, so ignored
  EXPECT_EQ(DefaultConfigLocations("/x/y").SettingsFolder, dir / "home/.config/Brevant Durova");
}

class ConfigTest : public ::testing::Test {
 protected:
  // LoadSettings changes the process-wide code page, so it is put back to windows-1251 for the
  // next test.
  void TearDown() override { text::SetCodePage("windows-1251"); }

  TConfigLocations Locations() const {
    const std::string folder = dir_ / "config/Brevant Durova";
    // The settings folder doesn't exist yet, so LoadSettings treats the run as a first start. The
    // factory folder is dir_/factory.
    return {folder, dir_ / "factory", folder + "/brevant-durova.ini"};
  }

  test::TTempDir dir_;
};

TEST_F(ConfigTest, FirstStartCopiesTheFactorySettingsPrivatelyAndLoadsThem) {
  dir_.WriteFile("factory/brevant-durova.ini", "\xEF\xBB\xBF[Main]\r\nCodePage=1252\r\nPath=/музыка\r\n");
  // The factory file is read-only, yet its copy must still come out as 0600.
  ASSERT_EQ(::chmod(dir_.WriteFile("factory/Genres.txt", "Rock\r\nПоп\r\n").c_str(), 0444), 0);
  const TConfigLocations locations = Locations();

  LoadSettings(locations);
  EXPECT_EQ(SettingsFolder(), locations.SettingsFolder);
  // The new folder is 0700 and each copied file 0600, so only the owner can read them.
  EXPECT_EQ(Mode(locations.SettingsFolder), 0700u);
  for (const char* name : {"brevant-durova.ini", "Genres.txt"}) {
    SCOPED_TRACE(name);
    const std::string copy = locations.SettingsFolder + "/" + name;
    EXPECT_EQ(test::ReadWholeFile(copy), test::ReadWholeFile(dir_ / ("factory/" + std::string(name))));
    EXPECT_EQ(Mode(copy), 0600u);
  }
  EXPECT_EQ(Settings().ReadString("Main", "Path", ""), "/музыка");
  // The number 1252 in the settings becomes the name "windows-1252".
  EXPECT_EQ(text::CodePage(), "windows-1252");
}

TEST_F(ConfigTest, AnExistingFolderIsNotRefilledAndAMissingFileGivesDefaults) {
  dir_.WriteFile("factory/brevant-durova.ini", "[Update]\nCurrentVersion=150\n");
  const TConfigLocations locations = Locations();
  fs::create_directories(locations.SettingsFolder);

  LoadSettings(locations);
  // The folder exists, so nothing is copied even though it is empty and factory settings exist.
  EXPECT_TRUE(fs::is_empty(locations.SettingsFolder));
  EXPECT_TRUE(Settings().ReadSections().empty());
  // With no settings file, reads give their defaults.
  EXPECT_EQ(Settings().ReadInteger("Update", "CurrentVersion", 203), 203);
}

TEST_F(ConfigTest, WithoutFactorySettingsTheNewFolderStaysEmpty) {
  const TConfigLocations locations = Locations();
  // Set a different code page first, so 817 proves that loading reset it to windows-1251.
  ASSERT_TRUE(text::SetCodePage("windows-1252"));
  LoadSettings(locations);
  EXPECT_TRUE(fs::is_directory(locations.SettingsFolder));
  EXPECT_TRUE(fs::is_empty(locations.SettingsFolder));
  EXPECT_TRUE(Settings().ReadSections().empty());
  EXPECT_EQ(text::CodePage(), "windows-1251");
}

TEST_F(ConfigTest, AnUnknownCodePageFallsBackToWindows1251) {
  dir_.WriteFile("factory/brevant-durova.ini", "[Main]\nCodePage=no-such-code-page\n");
  ASSERT_TRUE(text::SetCodePage("windows-1252"));
  LoadSettings(Locations());
  EXPECT_EQ(text::CodePage(), "windows-1251");
}

TEST_F(ConfigTest, TheShippedFactorySettingsLieBesideTheProgramAndChooseWindows1251) {
  TConfigLocations locations = Locations();
  // Finds the shipped default-settings from the running test binary's own path.
  locations.DefaultSettingsFolder = DefaultConfigLocations(fs::read_symlink("/proc/self/exe")).DefaultSettingsFolder;
  ASSERT_TRUE(text::SetCodePage("windows-1252"));
  LoadSettings(locations);
  EXPECT_EQ(Settings().ReadString("Main", "CodePage", ""), "windows-1251");
  EXPECT_EQ(text::CodePage(), "windows-1251");
}

TEST_F(ConfigTest, SavingRecreatesADeletedFolderAndTheFileIsTheOwnersAlone) {
  const TConfigLocations locations = Locations();
  LoadSettings(locations);
  Settings().WriteString("VK", "AccessToken", "secret");
  // The folder is removed after loading, so saving has to create it again.
  fs::remove_all(locations.SettingsFolder);

  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(Mode(locations.SettingsFolder), 0700u);
  EXPECT_EQ(Mode(locations.SettingsFile), 0600u);
  TIniFile saved;
  ASSERT_TRUE(saved.LoadFromFile(locations.SettingsFile));
  EXPECT_EQ(saved.ReadString("VK", "AccessToken", ""), "secret");
}

TEST_F(ConfigTest, SavingMakesAnExistingFileTheOwnersAlone) {
  const TConfigLocations locations = Locations();
  // Modes 0644, 0400 and 0666 all end at 0600, and the read-only 0400 file must still be
  // rewritten.
  for (unsigned mode : {0644u, 0400u, 0666u}) {
    SCOPED_TRACE(mode);
    dir_.WriteFile("config/Brevant Durova/brevant-durova.ini", "[Main]\nPath=/old\n");
    ASSERT_EQ(::chmod(locations.SettingsFile.c_str(), mode), 0);
    LoadSettings(locations);
    Settings().WriteString("Main", "Path", "/new");

    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(Mode(locations.SettingsFile), 0600u);
    EXPECT_NE(test::ReadWholeFile(locations.SettingsFile).find("Path=/new"), std::string::npos);
  }
}

TEST_F(ConfigTest, AFailedSaveIsReported) {
  const TConfigLocations locations = Locations();
  LoadSettings(locations);
  fs::remove_all(locations.SettingsFolder);
  // A file where the folder belongs makes creating the folder fail, and SaveSettings returns
  // false.
  dir_.WriteFile("config/Brevant Durova", "a file where the folder belongs");
  EXPECT_FALSE(SaveSettings());
}

}  // namespace
}  // namespace bd
