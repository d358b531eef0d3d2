// The track-numbering window: the mask its buttons put into the Number field, and
// the numbers that mask gives the selected songs.

#include "app/TrackNumberWindow.h"

#include "operations/TagNameGen.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;

// The Number field's text for each song, evaluated as the tag editor does.
Names NumbersFor(const std::string& mask, const Names& tracks) {
  Names numbers;
  TMaskCounter counter;
  for (const std::string& track : tracks) {
    TSong song;
    song.Track = track;
    numbers.push_back(MaskToText(mask, song, counter));
    counter.Next();
  }
  return numbers;
}

TEST(TrackNumber, ButtonsBuildTheMaskAndAnyOtherCloseRestoresTheField) {
  std::string field = "<track>";
  TfTrackNumber window(field, 3, [&](const std::string& text) { field = text; });
  EXPECT_EQ(field, "<track 1d>");
  window.SetWidth(3);
  EXPECT_EQ(field, "<track 3d>");
  EXPECT_EQ(NumbersFor(field, {"7", "12/20", "A1"}), (Names{"007", "012", "A1"}));
  window.SetWidth(4);  // no such button
  EXPECT_EQ(field, "<track 3d>");
  window.Close(false);
  EXPECT_EQ(field, "<track>");
  EXPECT_EQ(window.TexDef(), "<track>");
}

TEST(TrackNumber, StartAndTotalNumberTheRowsInListOrder) {
  std::string field = "5";
  TfTrackNumber window(field, 3, [&](const std::string& text) { field = text; });
  window.SetWidth(2);
  window.SetStart(5);
  EXPECT_EQ(field, "<track 2d>");  // the number counts only while "Начать с:" is ticked
  window.SetStartChecked(true);
  EXPECT_EQ(field, "<track |5 2d>");
  EXPECT_EQ(NumbersFor(field, {"9", "", "1/3"}), (Names{"05", "06", "07"}));

  window.SetStart(1);
  window.SetTotal(true);
  EXPECT_EQ(NumbersFor(field, {"", "", ""}), (Names{"01/3", "02/3", "03/3"}));
  window.Close(true);
  EXPECT_EQ(field, "<track |1 2d>/3");
}

TEST(TrackNumber, StartStaysWithinItsField) {
  std::string field;
  TfTrackNumber window(field, 12, [&](const std::string& text) { field = text; });
  window.SetStartChecked(true);
  const std::pair<int, const char*> cases[] = {{0, "<track |1 1d>"}, {-5, "<track |1 1d>"},
                                               {10000, "<track |9999 1d>"}, {42, "<track |42 1d>"}};
  for (const auto& [start, mask] : cases) {
    window.SetStart(start);
    EXPECT_EQ(field, mask) << start;
  }
}

}  // namespace
}  // namespace bd
