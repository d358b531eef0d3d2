#pragma once
// The mask that renumbers or zero-pads the track numbers of a group of songs, with
// their total when wanted: what the tag editor's Number field evaluates per song.

#include <optional>
#include <string>

namespace bd {

inline constexpr int kMaxTrackWidth = 3;

// Every track number at least `width` digits; with `start`, the songs numbered from it
// in list order; with `total`, "/" and the total after each.
std::string TrackNumberMask(int width, std::optional<int> start, std::optional<int> total);

}  // namespace bd
