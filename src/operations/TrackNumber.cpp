/*
 * Builds the track-number mask: width 2, start 1 and total 12 give "<track |1 2d>/12".
 */
#include "operations/TrackNumber.h"

namespace bd {

std::string TrackNumberMask(int width, std::optional<int> start, std::optional<int> total) {
  const std::string numbering = start ? "|" + std::to_string(*start) + " " : "";
  const std::string after = total ? "/" + std::to_string(*total) : "";
  return "<track " + numbering + std::to_string(width) + "d>" + after;
}

}  // namespace bd
