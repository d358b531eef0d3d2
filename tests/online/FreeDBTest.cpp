/*
 * Tests CD identification and the FreeDB client. The DiscID functions build a TCDToc from track
 * durations, sector lists or a CUE sheet, and derive the FreeDB and MusicBrainz disc IDs from it.
 * TFreeDB parses query and read answers: SplitAnswer must run first, because ReadQueryAnswer and
 * ReadRecord work on what it leaves in the object. The stored xmcd records are used twice: their
 * comment lines give the frame offsets and length from which the ID is computed again, and their
 * bodies are parsed as records. The client tests point the FreeDB settings at TLocalServer
 * instances.
 */
#include "LocalServer.h"
#include "TestSupport.h"
#include "online/DiscID.h"
#include "online/FreeDB.h"
#include "online/OnlineError.h"
#include "online/OnlineSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace bd {
namespace {

using nlohmann::json;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;

TEST(DiscIDTest, DigitSums) {
  EXPECT_EQ(CDDBSum(0), 0);
  // CDDBSum adds the decimal digits: 1234 gives 1+2+3+4 = 10, and 190 gives 10.
  EXPECT_EQ(CDDBSum(1234), 10);
  EXPECT_EQ(CDDBSum(9), 9);
  EXPECT_EQ(CDDBSum(190), 10);
}

TEST(DiscIDTest, OneSongOfAMinute) {
  const std::optional<TCDToc> toc = TocFromDurations({60.0});
  ASSERT_TRUE(toc);
  EXPECT_EQ(toc->TrackCount, 1);
  // The first track starts after the 150-frame lead-in of 2 s, at 0:02.00.
  EXPECT_EQ(toc->Entries[0].Min, 0);
  EXPECT_EQ(toc->Entries[0].Sec, 2);
  EXPECT_EQ(toc->Entries[0].Frame, 0);
  // Entry 1 is the lead-out: 2 s + 60 s = 1:02.00.
  EXPECT_EQ(toc->Entries[1].Min, 1);
  EXPECT_EQ(toc->Entries[1].Sec, 2);
  EXPECT_EQ(toc->Entries[1].Frame, 0);
  // The top byte is the digit sum of the track start seconds (2), the middle is the disc length 62
  // − 2 = 60 s (0x3c), and the low byte is the track count, 1.
  EXPECT_EQ(CDDBDiscID(*toc), 0x02003c01u);
  // The query string holds the ID, the track count, each track's frame offset (150) and the
  // lead-out in seconds (62).
  EXPECT_EQ(CDDBQueryString(*toc), "02003c01 1 150 62");
}

TEST(DiscIDTest, SongStartsAreRoundedToTheNearestFrame) {
  // 10.006 s is 750.45 frames, 20.014 s in all is 1501.05.
  const std::optional<TCDToc> toc = TocFromDurations({10.006, 10.008});
  ASSERT_TRUE(toc);
  // 750.45 rounds to 750, which is added to the 150-frame lead-in.
  EXPECT_EQ(toc->Entries[1].Frames(), 150 + 750);
  EXPECT_EQ(toc->Entries[2].Frames(), 150 + 1501);
  // No tracks gives no table.
  EXPECT_FALSE(TocFromDurations({}));
  // 100 tracks are refused while 99 are accepted, the CD limit.
  EXPECT_FALSE(TocFromDurations(std::vector<double>(100, 60.0)));
  EXPECT_TRUE(TocFromDurations(std::vector<double>(99, 60.0)));
  EXPECT_FALSE(TocFromDurations({60.0, 0.0}));  // two tracks at one address
}

// The xmcd records state their disc's frame offsets and length in their comments.
struct TRecordedDisc {
  // Frame offsets as written in the record, lead-in included.
  std::vector<int64_t> Offsets;
  // Whole seconds from "# Disc length:", also counted from the disc start with the lead-in
  // included.
  int64_t LengthSeconds = 0;
  // The eight hex digits after "DISCID=".
  std::string DiscID;
};

TRecordedDisc ReadRecordedDisc(const std::string& record) {
  TRecordedDisc disc;
  std::istringstream lines(record);
  bool inOffsets = false;
  // After the "Track frame offsets" header, each "# <number>" line adds an offset, and the first
  // line of any other kind ends the list.
  for (std::string line; std::getline(lines, line);) {
    long long value = 0;
    if (line.find("Track frame offsets") != std::string::npos) {
      inOffsets = true;
    } else if (inOffsets && std::sscanf(line.c_str(), "# %lld", &value) == 1) {
      disc.Offsets.push_back(value);
    } else if (std::sscanf(line.c_str(), "# Disc length: %lld", &value) == 1) {
      disc.LengthSeconds = value;
    } else {
      // A bare "#" line also closes the list, since sscanf then returns EOF rather than 1.
      inOffsets = false;
      // substr(7, 8) takes the eight characters after the seven-character prefix, so a line
      // listing several IDs keeps only the first.
      if (line.starts_with("DISCID=")) disc.DiscID = line.substr(7, 8);
    }
  }
  return disc;
}

TEST(DiscIDTest, DiscIDsOfRecordedDiscs) {
  for (const char* name : {"12025d03", "6f0c6509", "840e160b", "9e0e740c", "b20cd40d", "c00ccd0d", "d1115d11",
                           "fd0b9912", "CDDB_record"}) {
    const TRecordedDisc disc = ReadRecordedDisc(test::ReadWholeFile(OnlineFixture(std::string("cddb/") + name + ".txt")));
    ASSERT_FALSE(disc.Offsets.empty()) << name;
    std::vector<int64_t> sectors;
    // TocFromSectors counts sectors from zero, so the lead-in is taken off each offset and off the
    // length.
    for (const int64_t offset : disc.Offsets) sectors.push_back(offset - kLeadInFrames);
    const std::optional<TCDToc> toc = TocFromSectors(sectors, disc.LengthSeconds * kFramesPerSecond - kLeadInFrames);
    ASSERT_TRUE(toc) << name;
    char id[16];
    // Lower-case hex, to match the DISCID line.
    std::snprintf(id, sizeof id, "%08x", CDDBDiscID(*toc));
    EXPECT_EQ(id, disc.DiscID) << name;
    // The query string must start with the offsets as recorded, so TocFromSectors has to add the
    // lead-in back.
    EXPECT_TRUE(CDDBQueryString(*toc).starts_with(disc.DiscID + " " + std::to_string(disc.Offsets.size()) + " " +
                                                  std::to_string(disc.Offsets[0])))
        << name;
  }
}

TEST(DiscIDTest, MusicBrainzDiscIDOfItsDocumentedExample) {
  const std::optional<TCDToc> toc = TocFromSectors({0, 15213, 32164, 46442, 63264, 80339}, 95312);
  ASSERT_TRUE(toc);
  // Entry 6 is the lead-out: 95312 + 150 = 95462.
  EXPECT_EQ(toc->Entries[6].Frames(), 95462);
  EXPECT_EQ(MusicBrainzDiscID(*toc), "49HHV7Eb8UKF3aQiNmu1GR8vKTY-");
}

// CUE sheets of the corpus that state their disc's FreeDB ID. Their audio files are not
// there; the disc's length is taken from the ID itself, so what is checked is how the
// sheet's track starts (pregap included) give the digit sum and the track count.
TEST(DiscIDTest, CueSheetsGiveTheDiscIDsTheyState) {
  // Skips when the test corpus is absent.
  BD_REQUIRE_CORPUS_OR_SKIP();
  for (const char* name : {"bloc.cue", "breeders.cue", "cure.cue", "strokes-someday.eac.cue"}) {
    TCueSheet sheet;
    ASSERT_TRUE(sheet.LoadFromFile((test::CorpusDir() / "whipper" / name).string())) << name;
    std::string stated;
    ASSERT_TRUE(TCueSheet::GetREMValue(sheet.CueHeader.REM, "DISCID", stated)) << name;
    // The stated ID is hex, and its middle 16 bits are the disc length in seconds.
    const uint32_t statedId = static_cast<uint32_t>(std::stoul(stated, nullptr, 16));
    const int64_t discSeconds = (statedId >> 8) & 0xFFFF;
    // The disc's length in seconds counts from the first track's start.
    const std::optional<TCDToc> probe = TocFromCueSheet(sheet, [](const std::string&) { return int64_t{1} << 30; });
    ASSERT_TRUE(probe) << name;
    const int64_t firstTrack = probe->Entries[0].Frames();
    // Chosen so that the lead-out falls at (first track's seconds + discSeconds) × 75 in the
    // table; the term subtracted turns table frames back into file frames.
    const int64_t fileFrames = (probe->Entries[0].Seconds() + discSeconds) * kFramesPerSecond -
                               (firstTrack - CueTimeFrames(sheet.Tracks[0].Index[1]).value());
    const std::optional<TCDToc> toc = TocFromCueSheet(sheet, [&](const std::string& file) {
      // Checks that the length is asked for the sheet's own FILE.
      EXPECT_EQ(file, sheet.CueHeader.FileName);
      return std::optional<int64_t>(fileFrames);
    });
    ASSERT_TRUE(toc) << name;
    char id[16];
    // Upper-case hex, as the sheets write it.
    std::snprintf(id, sizeof id, "%08X", CDDBDiscID(*toc));
    EXPECT_EQ(id, stated) << name;
  }
}

TEST(DiscIDTest, CueSheetWithoutALengthOrWithBadTimesGivesNoTable) {
  test::TTempDir dir;
  TCueSheet sheet;
  ASSERT_TRUE(sheet.LoadFromFile(dir.WriteFile("a.cue", "FILE \"a.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                                         "  TRACK 02 AUDIO\r\n    INDEX 01 02:00:00\r\n")));
  // Without a file length there is no lead-out, and so no table.
  EXPECT_FALSE(TocFromCueSheet(sheet, [](const std::string&) { return std::optional<int64_t>(); }));
  // The file ends before the last track starts.
  EXPECT_FALSE(TocFromCueSheet(sheet, [](const std::string&) { return std::optional<int64_t>(100 * 75); }));
  const std::optional<TCDToc> toc = TocFromCueSheet(sheet, [](const std::string&) { return std::optional<int64_t>(300 * 75); });
  ASSERT_TRUE(toc);
  // The tracks sit at 150 and 150 + 120×75 = 9150 frames with the lead-out at 302 s. The top byte
  // 07 is 2 + 5, the digit sums of 2 and 122; 0x012c is 300 s; 02 is the track count.
  EXPECT_EQ(CDDBQueryString(*toc), "07012c02 2 150 9150 302");

  TCueSheet separate;
  ASSERT_TRUE(separate.LoadFromFile(dir.WriteFile("b.cue", "FILE \"1.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                                            "FILE \"2.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n")));
  // Files of 120 s and 180 s laid end to end give the same layout as the single 300 s file.
  const std::optional<TCDToc> laidOut = TocFromCueSheet(separate, [](const std::string& file) {
    return std::optional<int64_t>(file == "1.wav" ? 120 * 75 : 180 * 75);
  });
  ASSERT_TRUE(laidOut);
  EXPECT_EQ(CDDBQueryString(*laidOut), "07012c02 2 150 9150 302");

  // CueTimeFrames needs three fields, seconds below 60 and frames below 75.
  EXPECT_FALSE(CueTimeFrames("1:2"));
  EXPECT_FALSE(CueTimeFrames("00:60:00"));
  EXPECT_FALSE(CueTimeFrames("00:00:75"));
  // (3×60 + 22)×75 + 70 = 15220.
  EXPECT_EQ(CueTimeFrames("03:22:70"), (3 * 60 + 22) * 75 + 70);
}

TEST(FreeDBReadTest, QueryAnswers) {
  // The e-mail, program name and version make up the hello; the e-mail's @ becomes a space there.
  TFreeDB freeDB("me@example.org", "Brevant Durova", "2.0");
  struct TCase {
    const char* Answer;
    std::vector<std::string> Albums;
  };
  // Code 200 carries one match on the status line itself, while 210 and 211 list matches until a
  // lone "." and accept LF-only line ends. 202, errors and an empty answer give no albums.
  const TCase cases[] = {
      {"200 rock 12025d03 Ernest Ray Everett / Single CD\r\n", {"rock 12025d03 Ernest Ray Everett / Single CD"}},
      {"211 close matches found\r\nrock b20cd40d Adele / 21\r\nmisc c00ccd0d Adele / 21\r\nsoul b20cd40e Adele / "
       "Twenty-One\r\n.\r\n",
       {"rock b20cd40d Adele / 21", "misc c00ccd0d Adele / 21", "soul b20cd40e Adele / Twenty-One"}},
      {"210 Found exact matches, list follows (until terminating `.')\nrock b20cd40d Adele / 21\n.\n",
       {"rock b20cd40d Adele / 21"}},
      {"202 No match for disc ID 02003c01.\r\n", {}},
      {"500 Command syntax error\r\n", {}},
      {"", {}},
  };
  // The object is reused, so a case with no albums after a match also shows that Albums is
  // replaced, not appended to.
  for (const TCase& c : cases) {
    freeDB.SplitAnswer(c.Answer);
    freeDB.ReadQueryAnswer();
    EXPECT_EQ(freeDB.Albums, c.Albums) << c.Answer;
  }
}

TEST(FreeDBReadTest, RecordsWithAndWithoutArtistsPerTrack) {
  TFreeDB freeDB("me@example.org", "Brevant Durova", "2.0");
  // DTITLE splits at " / " into artist and album. A track title with " / " gets its own artist;
  // the others take the disc artist.
  freeDB.SplitAnswer("210 misc 12345678 CD database entry follows\r\nDTITLE=Various / Hits\r\nDYEAR=1999\r\n"
                     "DGENRE=Pop\r\nTTITLE0=Artist A / Song\r\nTTITLE1=Song B\r\n.\r\n");
  freeDB.ReadRecord();
  EXPECT_EQ(freeDB.Album, "Hits");
  EXPECT_EQ(freeDB.Year, "1999");
  EXPECT_EQ(freeDB.Genre, "Pop");
  EXPECT_EQ(freeDB.Artist, (std::vector<std::string>{"Artist A", "Various"}));
  EXPECT_EQ(freeDB.Title, (std::vector<std::string>{"Song", "Song B"}));

  // No " / " in the disc title: no disc artist.
  freeDB.SplitAnswer(test::ReadWholeFile(OnlineFixture("cddb/12025d03.txt")));
  freeDB.ReadRecord();
  // Without " / " the whole DTITLE is the album and every track artist is empty.
  EXPECT_EQ(freeDB.Album, "Ernest Ray Everett - Single CD");
  EXPECT_EQ(freeDB.Artist, (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(freeDB.Title[2], "If You Don't Like Country");

  // A title split over two lines keeps its first line.
  freeDB.SplitAnswer(test::ReadWholeFile(OnlineFixture("cddb/6f0c6509.txt")));
  freeDB.ReadRecord();
  ASSERT_EQ(freeDB.Title.size(), 9u);
  EXPECT_EQ(freeDB.Title[0], "Sonata No. 14 in C-sharp Minor, Op. 27, No. 2 Moonlight - I. A");
  EXPECT_EQ(freeDB.Title[1], "II. Allegretto");
  EXPECT_EQ(freeDB.Artist[8], "Beethoven");
  EXPECT_EQ(freeDB.Album, "Beethoven Piano Sonatas");

  // An empty year stays empty; an error answer leaves no tracks and keeps the album.
  freeDB.SplitAnswer(test::ReadWholeFile(OnlineFixture("cddb/9e0e740c.txt")));
  freeDB.ReadRecord();
  EXPECT_EQ(freeDB.Year, "");
  EXPECT_EQ(freeDB.Album, "Ray of light");
  freeDB.SplitAnswer("401 misc 9e0e740c No such CD entry in database.\r\n");
  freeDB.ReadRecord();
  EXPECT_TRUE(freeDB.Title.empty());
  EXPECT_EQ(freeDB.Album, "Ray of light");

  // No final line break: the last line is not read.
  freeDB.SplitAnswer(test::ReadWholeFile(OnlineFixture("cddb/CDDB_record.txt")));
  freeDB.ReadRecord();
  EXPECT_EQ(freeDB.Album, "Ska Island");
  EXPECT_EQ(freeDB.Title.size(), 15u);
}

class FreeDBClientTest : public ::testing::Test {
 protected:
  // The client tests write their server addresses here.
  test::TOnlineSettingsScope settings_;
};

// Wraps a stored xmcd record as a read answer: a 210 status line naming the category, then the
// record, then the closing "." line.
std::string ReadAnswer(const std::string& category, const std::string& record) {
  return "210 " + category + " CD database entry follows (until terminating `.')\r\n" +
         test::ReadWholeFile(OnlineFixture("cddb/" + record)) + ".\r\n";
}

TEST_F(FreeDBClientTest, QueryAndReadWithTheHelloOfTheProgram) {
  // Each route matches on path and exact query: the quoted program name and its spaces are
  // "+"-encoded, and proto=6 comes last.
  TLocalServer server({Route("/~cddb/cddb.cgi",
                             json{{"body", "211 close matches\r\nrock b20cd40d Adele / 21\r\nmisc c00ccd0d Adele / 21\r\n.\r\n"},
                                  {"headers", {{"Content-Type", "text/plain; charset=UTF-8"}}}},
                             "cmd=cddb+query+02003c01+1+150+62&hello=me+example.org+%22Brevant+Durova%22+2.0&proto=6"),
                       Route("/~cddb/cddb.cgi", json{{"body", ReadAnswer("misc", "c00ccd0d.txt")}},
                             "cmd=cddb+read+misc+c00ccd0d&hello=me+example.org+%22Brevant+Durova%22+2.0&proto=6")});
  ASSERT_TRUE(server.Running());
  // The trailing slash of the setting is dropped, as Server() shows.
  settings_.Set("FreeDB", server.Address() + "/");
  TFreeDB freeDB("me@example.org", "Brevant Durova", "2.0");
  EXPECT_EQ(freeDB.Server(), server.Address());
  freeDB.LookUpAlbums("02003c01 1 150 62");
  ASSERT_EQ(freeDB.Albums.size(), 2u);
  // The index into Albums counts from zero, so 1 reads the second match.
  freeDB.LookUpAlbum(1);
  EXPECT_EQ(freeDB.Album, "21");
  ASSERT_EQ(freeDB.Title.size(), 13u);
  EXPECT_EQ(freeDB.Artist[0], "Adele");
  // Index 2 is past the two matches and throws.
  EXPECT_THROW(freeDB.LookUpAlbum(2), EOnlineError);

  freeDB.LookUpAlbums("");  // nothing asked, nothing changed
  EXPECT_EQ(freeDB.Albums.size(), 2u);
  // Only the query and the read reached the server.
  EXPECT_EQ(server.Log().size(), 2u);
}

TEST_F(FreeDBClientTest, ServersAreTriedInTurnUntilOneKnowsTheDisc) {
  TLocalServer first({Route("/~cddb/cddb.cgi", json{{"body", "202 No match\r\n"}})});
  TLocalServer second({Route("/~cddb/cddb.cgi", json{{"body", "200 rock 02003c01 Someone / Something\r\n"}})});
  ASSERT_TRUE(first.Running() && second.Running());
  settings_.Set("FreeDB", first.Address());
  settings_.Set("FreeDB2", second.Address());
  // The list holds the configured servers, FreeDB first.
  const std::vector<std::string> servers = FreeDBServers();
  ASSERT_EQ(servers.size(), 2u);
  TFreeDB freeDB("me@example.org", "Brevant Durova", "2.0");
  // The first server answers 202, so the second is asked and Server() then names it. The call
  // returns 1 here and -1 when no server knows the disc.
  EXPECT_EQ(LookUpAlbumsOnServers(freeDB, "02003c01 1 150 62", servers), 1);
  EXPECT_EQ(freeDB.Server(), second.Address());
  EXPECT_EQ(freeDB.Albums, (std::vector<std::string>{"rock 02003c01 Someone / Something"}));

  settings_.Set("FreeDB2", "");
  // With FreeDB2 emptied, only the first server's 202 remains, and Albums ends up empty.
  EXPECT_EQ(LookUpAlbumsOnServers(freeDB, "02003c01 1 150 62", FreeDBServers()), -1);
  EXPECT_TRUE(freeDB.Albums.empty());
}

}  // namespace
}  // namespace bd
