#pragma once
// Ogg pages (RFC 3533) under the FLAC and the Vorbis/Opus tag writers: reading the pages
// of a file one after another, wrapping header packets into new pages, and copying pages
// with new sequence numbers and checksums. Packet contents are never interpreted here.

#include "base/SafeFile.h"
#include "base/Stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bd {

inline constexpr uint8_t kOggContinuedPacket = 0x01;
inline constexpr uint8_t kOggFirstPage = 0x02;
inline constexpr uint8_t kOggLastPage = 0x04;

struct TOggHeader {
  static constexpr size_t kFixedSize = 27;
  static constexpr size_t kMaxSize = kFixedSize + 255;

  uint8_t StreamVersion = 0;
  uint8_t TypeFlag = 0;
  int64_t AbsolutePosition = 0;  // granule position
  uint32_t Serial = 0;
  uint32_t PageNumber = 0;
  uint32_t Checksum = 0;
  uint8_t Segments = 0;
  std::array<uint8_t, 255> LacingValues{};

  size_t HeaderSize() const { return kFixedSize + Segments; }
  size_t DataSize() const;
  size_t PageSize() const { return HeaderSize() + DataSize(); }
  // "OggS", the fixed fields and the lacing values, as they are stored.
  std::string Bytes() const;
  // False unless `bytes` start with the capture pattern and hold every lacing value.
  static bool Parse(std::string_view bytes, TOggHeader& header);
};

// The Ogg CRC-32: polynomial 0x04C11DB7, initial value 0, no reflection, no final XOR;
// `crc` carries on from bytes before these.
uint32_t OggChecksum(std::string_view bytes, uint32_t crc = 0);
// Gives a whole page its sequence number and the checksum that goes with it.
void StampOggPage(std::string& page, uint32_t pageNumber);

// Header data carried from old pages to new ones unchanged: its lacing values (one byte
// each) and its bytes, so packets keep their exact boundaries.
struct TOggSegments {
  std::string LacingValues;
  std::string Data;
  bool Empty() const { return LacingValues.empty(); }
};

class TOGGStream {
 public:
  // Takes the page at the stream's current position as the template of new pages (serial
  // number and version) and stays at that position. The stream is not owned.
  explicit TOGGStream(TStream& stream);

  // False when no Ogg page starts at the position the object was made at.
  bool Valid() const { return valid_; }
  const TOggHeader& FirstOGGHeader() const { return firstOGGHeader_; }
  // Pages read by GetNextPageHeader and GetNextPageData.
  int64_t LastPageQueried() const { return lastPageQueried_; }

  // Read the page at the current position and move past it; false, without moving, when
  // no whole page is there.
  bool GetNextPageHeader(TOggHeader& header);
  // Also appends the page's data to `data`.
  bool GetNextPageData(TOggHeader& header, std::string& data);
  // The same in two steps, so that the header decides how much of the data is read:
  // BeginPage reads the header and stands at the data; EndPage appends the data after its
  // first `skipped` bytes, which are stepped over. False, back at the page's start, when
  // no whole page is there.
  bool BeginPage(TOggHeader& header);
  bool EndPage(const TOggHeader& header, std::string& data, size_t skipped);

  // Appends `packet` to `out` as new pages numbered from `firstPageNumber`: full pages of
  // 4335 bytes, then the rest. An empty packet gives no page. Returns the page count, 0 on
  // a write error.
  int CreateTagStream(std::string_view packet, TStream& out, uint32_t firstPageNumber = 1) const;
  // As CreateTagStream, with `trailing` after the packet on its last page (and on further
  // pages when they do not fit one).
  int CreateTagStreamVorbis(std::string_view packet, const TOggSegments& trailing, TStream& out,
                            uint32_t firstPageNumber = 1) const;
  // Bytes that CreateTagStream and CreateTagStreamVorbis append for such input.
  static int64_t CalculateWrappedStreamSize(int64_t packetSize);
  static int64_t CalculateWrappedStreamSizeVorbis(int64_t packetSize, const TOggSegments& trailing);

  // Copies the pages from the current position to `destination` at its position, giving
  // the pages of this logical stream the numbers from `startPageNumber` on and fresh
  // checksums; pages of other streams pass unchanged. Stops after the page numbered
  // `endingPageNumber` (-1: never), at the end of the stream or where no whole page
  // starts. With `destination` the stream being read, pages are rewritten in place.
  // False when reading or writing failed.
  bool ReNumberPages(uint32_t startPageNumber, int64_t endingPageNumber, TStream& destination);

 private:
  // Reads "OggS", the fixed fields and the lacing values, and stands at the page's data.
  bool ReadPageHeader(TOggHeader& header);
  bool ReadPage(TOggHeader& header, std::string& page);
  bool WritePages(std::string_view packet, const TOggSegments& trailing, TStream& out, uint32_t firstPageNumber,
                  int& pageCount) const;

  TStream& stream_;
  TOggHeader firstOGGHeader_;
  bool valid_ = false;
  int64_t lastPageQueried_ = 0;
  int64_t pageStart_ = 0;  // of the page begun
};

// Puts `headerPages` in place of the bytes [headerStart, headerEnd) of an Ogg file whose
// stream starts at `streamStart`: in place when they take as many bytes, otherwise through
// a rebuilt file (see ReplaceFileRegions). The stream's pages from `headerEnd` on get the
// numbers from `nextPageNumber` on, unless the first of them has its number already.
// Bytes after the last whole page are kept as they are.
TReplaceResult ReplaceOggHeaderPages(const std::string& fileName, int64_t streamStart, int64_t headerStart,
                                     int64_t headerEnd, std::string_view headerPages, uint32_t nextPageNumber);

// Reads whole packets from the consecutive pages of the logical stream that `pages`
// starts with; used for header packets. A page of another stream ends the reading.
// A packet too large to hold (a comment packet with pictures) is read in pieces instead:
// ReadPiece and SkipPiece take its bytes from the front, EndPacket steps over the rest,
// and the data of a page that a skip covers whole is never read.
class TOggPacketReader {
 public:
  explicit TOggPacketReader(TOGGStream& pages) : pages_(pages) {}

  // False when the pages end before the packet does (nothing is consumed then).
  bool ReadPacket(std::string& packet);

  // Append the next `count` bytes of the packet to `piece`, or step over them; false when
  // the packet or the pages end first.
  bool ReadPiece(size_t count, std::string& piece);
  bool SkipPiece(uint64_t count);
  // Ends a packet read in pieces; false when the pages end before the packet does.
  bool EndPacket();

  // What the pages read so far hold after the last packet returned.
  const TOggSegments& Pending() const { return pending_; }

 private:
  bool ReadPage(uint64_t* skip = nullptr);
  size_t TakeSkippedSegments(std::string_view lacing, size_t skipped);
  bool TakePiece(uint64_t count, std::string* piece);
  bool HoldsUntakenSegment() const { return taken_.Segments < pending_.LacingValues.size(); }
  void DropTaken();

  TOGGStream& pages_;
  TOggSegments pending_;
  // Of a packet read in pieces: the segments wholly taken, the bytes taken of the next one
  // and the bytes of Data they held.
  struct {
    size_t Segments = 0;
    size_t OfSegment = 0;
    size_t Data = 0;
  } taken_;
  bool packetEnded_ = false;
  bool pagesFailed_ = false;  // pieces came to a page that is not there or not ours
  int lastLacingValue_ = -1;  // of the pages read; 255 when they end inside a packet
};

}  // namespace bd
