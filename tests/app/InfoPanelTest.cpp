/*
 * Checks ShowSongsInfo, which turns the selected song rows of a list view into named lines: total
 * duration, bit rate, sample rate, channels, encoder and total size. Each test builds a
 * TSelection, whose constructor puts an unselected decoy song and a selected folder row in front
 * of the songs under test. That way every expectation also checks that only selected song rows are
 * counted. Value looks a line up by name and gives "<absent>" when ShowSongsInfo leaves that line
 * out.
 */
#include "app/InfoPanel.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

// Fills only the performance fields the info lines read; sample rate, channel and encoder have
// defaults, so most cases set only duration, size and bit rate.
TSong SongWith(double duration, int64_t size, std::string bitRate, std::string sampleRate = "44100",
               std::string channel = "Stereo", std::string encoder = "") {
  TSong song;
  song.Performance.Duration = duration;
  song.Performance.FileSize = size;
  song.Performance.BitRate = std::move(bitRate);
  song.Performance.SampleRate = std::move(sampleRate);
  song.Performance.Channel = std::move(channel);
  song.Performance.Encoder = std::move(encoder);
  return song;
}

// One selected row per song, after an unselected song row and a selected folder row.
struct TSelection {
  explicit TSelection(TSongs selected) : songs(std::move(selected)) {
    // The decoy at index 0 has values unlike any test song (1 GiB, 8000 Hz, mono), so counting it
    // by mistake would visibly change a merged value or a sum.
    songs.insert(songs.begin(), SongWith(1000, 1 << 30, "64", "8000", "Mono", "other"));
    // A folder row with Data 0 refers to no song; it is selected to show that folder rows are
    // skipped.
    view.Add({"Folder", liFolder, {}, 0, true});
    // Each song row's Data is its index in songs plus one, and only the decoy's row (i == 0) stays
    // unselected.
    for (size_t i = 0; i < songs.size(); ++i)
      view.Add({"song", 1, {}, static_cast<int>(i) + 1, /*Selected=*/i > 0});
  }
  // The separator is the decimal separator used for the size; the "," default gives the "5,00 Мб"
  // form expected below.
  std::vector<TSongsInfoLine> Lines(std::string_view separator = ",") const {
    return ShowSongsInfo(view, songs, separator);
  }
  std::string Value(const std::string& name) const {
    for (const TSongsInfoLine& line : Lines())
      if (line.Name == name) return line.Value;
    return "<absent>";
  }
  TSongs songs;
  TListView view;
};

TEST(SongsInfo, AllLinesInOrderForOneSong) {
  // 245.9 s truncates to 245 s, which is 4 min 5 s and shows as "04:05 мин"; " Kbps" and " Гц" are
  // appended to the bit rate and sample rate texts.
  const TSelection one({SongWith(245.9, 5 * 1024 * 1024, "VBR 192", "48000", "Joint Stereo", "LAME3.100")});
  std::vector<std::pair<std::string, std::string>> lines;
  for (const TSongsInfoLine& line : one.Lines()) lines.emplace_back(line.Name, line.Value);
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{
                       {"Длительность", "04:05 мин"},
                       {"Битрейт", "VBR 192 Kbps"},
                       {"Частота", "48000 Гц"},
                       {"Каналы", "Joint Stereo"},
                       {"Кодер", "LAME3.100"},
                       {"Размер", "5,00 Мб"},
                   }));
}

TEST(SongsInfo, NothingForASelectionWithoutSongs) {
  // Only the unselected decoy remains, so an empty result also shows that an unselected song adds
  // no lines.
  TSelection none({});
  EXPECT_TRUE(none.Lines().empty());
}

TEST(SongsInfo, DurationsAddUpInMinutesWithoutHours) {
  EXPECT_EQ(TSelection({SongWith(180, 1, "128"), SongWith(270, 1, "128")}).Value("Длительность"), "07:30 мин");
  // 3725 s is 62 min 5 s; minutes are never folded into hours.
  EXPECT_EQ(TSelection({SongWith(3725, 1, "128")}).Value("Длительность"), "62:05 мин");
  // The total is truncated, not each song.
  EXPECT_EQ(TSelection({SongWith(59.6, 1, "128"), SongWith(0.5, 1, "128")}).Value("Длительность"), "01:00 мин");
  // A zero total drops the line instead of showing "00:00 мин".
  EXPECT_EQ(TSelection({SongWith(0, 1, "128")}).Value("Длительность"), "<absent>");
}

TEST(SongsInfo, DifferingValuesMerge) {
  // Any difference among the selected songs gives the "(несколько значений)" placeholder.
  EXPECT_EQ(TSelection({SongWith(1, 1, "128"), SongWith(1, 1, "320")}).Value("Битрейт"), "(несколько значений)");
  EXPECT_EQ(TSelection({SongWith(1, 1, "128"), SongWith(1, 1, "128")}).Value("Битрейт"), "128 Kbps");
  // A later song that returns to the first value does not undo the merge.
  EXPECT_EQ(TSelection({SongWith(1, 1, "128"), SongWith(1, 1, "320"), SongWith(1, 1, "128")}).Value("Битрейт"),
            "(несколько значений)");
  // Empty bit rate and sample rate texts leave out both lines.
  EXPECT_EQ(TSelection({SongWith(1, 1, "", "")}).Value("Частота"), "<absent>");
  EXPECT_EQ(TSelection({SongWith(1, 1, "", "")}).Value("Битрейт"), "<absent>");
  // An empty text is taken over by the next song's, never the other way round.
  EXPECT_EQ(TSelection({SongWith(1, 1, "128", "", ""), SongWith(1, 1, "128", "", "Stereo")}).Value("Каналы"),
            "Stereo");
  EXPECT_EQ(TSelection({SongWith(1, 1, "128", "", "Stereo"), SongWith(1, 1, "128", "", "")}).Value("Каналы"),
            "(несколько значений)");
  EXPECT_EQ(TSelection({SongWith(1, 1, "128", "", "", "")}).Value("Кодер"), "<absent>");
}

// Each size is bytes / 1048576 rounded to four significant digits and printed with two decimals:
// 123456789 bytes is 117.7375, kept as 117.7 and shown "117,70"; 1234.566 becomes 1235 and
// "1235,00"; 0.009766 prints as "0,01".
TEST(SongsInfo, SizeInMegabytesWithFourSignificantDigits) {
  const struct {
    int64_t bytes;
    const char* shown;
  } cases[] = {
      {1024 * 1024, "1,00 Мб"},
      {123456789, "117,70 Мб"},           // 117.7375
      {1294536000, "1235,00 Мб"},         // 1234.566
      {int64_t{3} << 30, "3072,00 Мб"},   // past 32 bits
      {10 * 1024, "0,01 Мб"},             // 0.009766
      {5, "0,00 Мб"},
  };
  // The byte count is streamed so that a failure names its case.
  for (const auto& c : cases) EXPECT_EQ(TSelection({SongWith(1, c.bytes, "128")}).Value("Размер"), c.shown) << c.bytes;
  // A zero size leaves out the line.
  EXPECT_EQ(TSelection({SongWith(1, 0, "128")}).Value("Размер"), "<absent>");
  // Sizes add up over the selection.
  EXPECT_EQ(TSelection({SongWith(1, 1024 * 1024, "1"), SongWith(1, 512 * 1024, "1")}).Value("Размер"), "1,50 Мб");
}

TEST(SongsInfo, SizeUsesTheLocaleDecimalSeparatorByDefault) {
  // Tests run in the "C" locale.
  const TSelection one({SongWith(1, 1024 * 1024, "128")});
  // UserDecimalSeparator supplies the separator when ShowSongsInfo gets none.
  EXPECT_EQ(UserDecimalSeparator(), ".");
  // back() is the size line because the size always comes last, as the ordered test above shows.
  EXPECT_EQ(ShowSongsInfo(one.view, one.songs).back().Value, "1.00 Мб");
}

}  // namespace
}  // namespace bd
