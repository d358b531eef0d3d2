/*
 * Computes disc identifiers from a CD table of contents: the CDDB disc id and query string, and
 * the MusicBrainz disc id. A table can be built from track durations, from sector addresses, or
 * from a cue sheet together with the lengths of its files. All three paths end in TocFromFrames,
 * which checks the starts and stores them, with the lead-out, as minute/second/frame entries.
 * Entries[TrackCount] holds the lead-out, which the id functions read as the end of the disc.
 */
#include "online/DiscID.h"

#include "base/Base64.h"

#include <openssl/sha.h>

#include <cmath>
#include <cstdio>

namespace bd {
namespace {

std::optional<TCDToc> TocFromFrames(const std::vector<int64_t>& starts, int64_t leadOut) {
  // Needs 1 to kMaxDiscTracks starts that rise strictly, and a lead-out after the last start;
  // otherwise no table is built.
  if (starts.empty() || starts.size() > static_cast<size_t>(kMaxDiscTracks)) return std::nullopt;
  TCDToc toc;
  toc.TrackCount = static_cast<int>(starts.size());
  int64_t previous = -1;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] <= previous) return std::nullopt;
    toc.Entries[i] = TTocEntry::FromFrames(starts[i]);
    previous = starts[i];
  }
  if (leadOut <= previous) return std::nullopt;
  toc.Entries[starts.size()] = TTocEntry::FromFrames(leadOut);
  return toc;
}

std::string Hex(uint32_t value, int digits, bool upper) {
  char text[16];
  std::snprintf(text, sizeof text, upper ? "%0*X" : "%0*x", digits, value);
  return text;
}

}  // namespace

// Splits an absolute frame count into minutes, seconds within the minute, and frames within the
// second.
TTocEntry TTocEntry::FromFrames(int64_t frames) {
  return {static_cast<int32_t>(frames / (60 * kFramesPerSecond)),
          static_cast<int32_t>(frames / kFramesPerSecond % 60), static_cast<int32_t>(frames % kFramesPerSecond)};
}

// Digit sum of n: 123 gives 6, while zero and negative values give 0.
int CDDBSum(int64_t n) {
  int sum = 0;
  for (; n > 0; n /= 10) sum += static_cast<int>(n % 10);
  return sum;
}

// Packs three fields. The top byte holds the digit sums of the track starts in seconds, modulo
// 255. The middle 16 bits hold the lead-out minus the first start, in seconds, and the low byte
// holds the track count. Example: digit sums totalling 300 put 45 in the top byte.
uint32_t CDDBDiscID(const TCDToc& toc) {
  const int n = toc.TrackCount;
  int64_t digits = 0;
  for (int i = 0; i < n; ++i) digits += CDDBSum(toc.Entries[i].Seconds());
  const int64_t length = toc.Entries[n].Seconds() - toc.Entries[0].Seconds();
  return (static_cast<uint32_t>(digits % 255) << 24) | (static_cast<uint32_t>(length & 0xFFFF) << 8) |
         static_cast<uint32_t>(n & 0xFF);
}

std::string CDDBQueryString(const TCDToc& toc) {
  // Layout: the id as 8 lowercase hex digits, the track count, each track's start in frames, and
  // the lead-out in seconds, all separated by spaces.
  std::string query = Hex(CDDBDiscID(toc), 8, false) + " " + std::to_string(toc.TrackCount);
  for (int i = 0; i < toc.TrackCount; ++i) query += " " + std::to_string(toc.Entries[i].Frames());
  return query + " " + std::to_string(toc.Entries[toc.TrackCount].Seconds());
}

std::string MusicBrainzDiscID(const TCDToc& toc) {
  // First and last track, the lead-out, then 99 track offsets, 0 past the last track.
  std::string table = Hex(1, 2, true) + Hex(static_cast<uint32_t>(toc.TrackCount), 2, true) +
                      Hex(static_cast<uint32_t>(toc.Entries[toc.TrackCount].Frames()), 8, true);
  // Every slot is 8 uppercase hex digits, so the hashed text has the same length whatever the
  // track count.
  for (int i = 0; i < kMaxDiscTracks; ++i)
    table += Hex(i < toc.TrackCount ? static_cast<uint32_t>(toc.Entries[i].Frames()) : 0, 8, true);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(table.data()), table.size(), digest);
  std::string id = base64::Encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
  // SHA-1's 20 bytes make 28 Base64 characters, in which "+", "/" and "=" are replaced by ".", "_"
  // and "-".
  for (char& c : id) c = c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
  return id;
}

std::optional<TCDToc> TocFromDurations(const std::vector<double>& durations) {
  if (durations.size() > static_cast<size_t>(kMaxDiscTracks)) return std::nullopt;
  // The first track starts at the lead-in, and each running total of durations marks the next
  // start. Example: 180 and 200 seconds give starts at the lead-in and at lead-in + 180 s, with
  // the lead-out at lead-in + 380 s.
  std::vector<int64_t> starts{kLeadInFrames};
  double running = 0;
  for (const double duration : durations) {
    // Negative durations count as zero. Rounding the running total, rather than each song, keeps
    // rounding errors from adding up.
    running += std::max(0.0, duration);
    starts.push_back(kLeadInFrames + std::llround(running * kFramesPerSecond));
  }
  // With no durations, the lead-in itself becomes the lead-out and the start list is empty, which
  // TocFromFrames refuses.
  const int64_t leadOut = starts.back();
  starts.pop_back();
  // Songs too short to take a frame would give two tracks one address; a disc has none.
  return TocFromFrames(starts, leadOut);
}

std::optional<TCDToc> TocFromSectors(const std::vector<int64_t>& trackStarts, int64_t leadOut) {
  std::vector<int64_t> starts;
  // Every address, the lead-out included, is shifted by the lead-in.
  for (const int64_t sector : trackStarts) starts.push_back(sector + kLeadInFrames);
  return TocFromFrames(starts, leadOut + kLeadInFrames);
}

std::optional<int64_t> CueTimeFrames(std::string_view time) {
  int minutes = 0, seconds = 0, frames = 0;
  char tail = 0;
  // Exactly three numbers must match: any trailing character fills %c and makes the count 4, so
  // "03:20:10x" is refused. "03:20:10" gives (3 * 60 + 20) * kFramesPerSecond + 10.
  if (std::sscanf(std::string(time).c_str(), "%d:%d:%d%c", &minutes, &seconds, &frames, &tail) != 3) return std::nullopt;
  // Seconds must be 0 to 59 and frames below kFramesPerSecond; minutes have no upper bound.
  if (minutes < 0 || seconds < 0 || seconds > 59 || frames < 0 || frames >= kFramesPerSecond) return std::nullopt;
  return (int64_t{minutes} * 60 + seconds) * kFramesPerSecond + frames;
}

std::optional<TCDToc> TocFromCueSheet(const TCueSheet& sheet,
                                      const std::function<std::optional<int64_t>(const std::string&)>& fileFrames) {
  if (sheet.Tracks.empty()) return std::nullopt;
  // The first track's PREGAP, if present, shifts the whole disc, and one that cannot be read fails
  // the table.
  const std::optional<int64_t> pregap =
      sheet.Tracks.front().PREGAP.empty() ? std::optional<int64_t>(0) : CueTimeFrames(sheet.Tracks.front().PREGAP);
  if (!pregap) return std::nullopt;
  int64_t fileStart = kLeadInFrames + *pregap;
  const auto fileOf = [&sheet](const TCueTrack& track) {
    // A track without its own file belongs to the sheet's header file.
    return track.FileName.empty() ? sheet.CueHeader.FileName : track.FileName;
  };
  std::string currentFile = fileOf(sheet.Tracks.front());
  std::vector<int64_t> starts;
  for (const TCueTrack& track : sheet.Tracks) {
    const std::string file = fileOf(track);
    // When the file changes, the previous file's length from fileFrames is added to fileStart, so
    // INDEX times measured from each file's start become disc addresses.
    if (file != currentFile) {
      const std::optional<int64_t> length = fileFrames(currentFile);
      if (!length) return std::nullopt;
      fileStart += *length;
      currentFile = file;
    }
    // A malformed Index[1] time fails the whole table.
    const std::optional<int64_t> index = CueTimeFrames(track.Index[1]);
    if (!index) return std::nullopt;
    starts.push_back(fileStart + *index);
  }
  const std::optional<int64_t> lastLength = fileFrames(currentFile);
  if (!lastLength) return std::nullopt;
  // The lead-out is where the last file ends.
  return TocFromFrames(starts, fileStart + *lastLength);
}

}  // namespace bd
