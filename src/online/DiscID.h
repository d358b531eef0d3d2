#pragma once
// Disc identifiers from a table of contents: the FreeDB (CDDB) disc ID with the text
// of its query, and the MusicBrainz disc ID. A table comes from a CD's track addresses,
// from the durations of songs laid end to end, or from a CUE sheet and the length of
// its audio file.

#include "formats/CueSheet.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bd {

inline constexpr int kFramesPerSecond = 75;
// Where the first track of a disc starts: 0:02:00.
inline constexpr int64_t kLeadInFrames = 150;
// An audio CD holds at most 99 tracks.
inline constexpr int kMaxDiscTracks = 99;

// An absolute address on the disc.
struct TTocEntry {
  int32_t Min = 0;
  int32_t Sec = 0;    // 0..59
  int32_t Frame = 0;  // 0..74
  static TTocEntry FromFrames(int64_t frames);
  int64_t Frames() const { return (int64_t{Min} * 60 + Sec) * kFramesPerSecond + Frame; }
  int64_t Seconds() const { return int64_t{Min} * 60 + Sec; }
};

// Entries 0 .. TrackCount-1 are the starts of tracks 1 .. TrackCount; entry TrackCount
// is the lead-out, the address just after the last track.
struct TCDToc {
  int TrackCount = 0;
  std::array<TTocEntry, kMaxDiscTracks + 1> Entries{};
};

// The sum of the decimal digits of n.
int CDDBSum(int64_t n);
uint32_t CDDBDiscID(const TCDToc& toc);
// Disc ID (8 lower-case hex digits), track count, each track's start in frames and the
// lead-out's whole seconds, separated by single blanks.
std::string CDDBQueryString(const TCDToc& toc);
// 28 characters: the SHA-1 of the table in MusicBrainz's layout, in Base64 with
// "." "_" "-" for "+" "/" "=".
std::string MusicBrainzDiscID(const TCDToc& toc);

// Songs of these durations (seconds) laid end to end from 0:02:00, each start rounded
// to the nearest frame. Empty for no songs or more than a disc holds.
std::optional<TCDToc> TocFromDurations(const std::vector<double>& durations);
// From a CD: the tracks' start sectors (the first track at sector 0) and the sector
// just after the last audio track.
std::optional<TCDToc> TocFromSectors(const std::vector<int64_t>& trackStarts, int64_t leadOut);
// From a sheet: each track starts at its INDEX 01 within its file, the files laid end
// to end in the order of the sheet after a PREGAP of the first track; `fileFrames` gives
// the length of an audio file named in the sheet, in frames, or nothing when it is not
// known. Empty when a length or an INDEX 01 is missing or the times do not increase.
std::optional<TCDToc> TocFromCueSheet(const TCueSheet& sheet,
                                      const std::function<std::optional<int64_t>(const std::string&)>& fileFrames);

// "mm:ss:ff" as frames; empty when malformed.
std::optional<int64_t> CueTimeFrames(std::string_view time);

}  // namespace bd
