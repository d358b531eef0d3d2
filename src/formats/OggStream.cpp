#include "formats/OggStream.h"

#include "base/Bytes.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace bd {

namespace {

constexpr std::string_view kCapturePattern = "OggS";
constexpr size_t kPageNumberOffset = 18;
constexpr size_t kChecksumOffset = 22;
// Header packets are cut like libogg does: 17 full segments to a page.
constexpr int64_t kFullPageSegments = 17;
constexpr int64_t kFullPageData = kFullPageSegments * 255;
constexpr int64_t kMaxSegments = 255;

// Checksums are computed eight bytes at a time: table k holds the checksum of a byte
// followed by k zero bytes. Copying pages costs little more than reading them so.
using TChecksumTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TChecksumTables MakeChecksumTables() {
  TChecksumTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    tables[0][i] = r;
  }
  for (size_t k = 1; k < tables.size(); ++k)
    for (size_t i = 0; i < 256; ++i) tables[k][i] = tables[k - 1][i] << 8 ^ tables[0][tables[k - 1][i] >> 24];
  return tables;
}

constexpr TChecksumTables kChecksumTables = MakeChecksumTables();

// The lacing values of one packet: 255 for every full segment, then the rest (0 when the
// size is a multiple of 255, so that the packet ends).
void AppendPacketLacing(std::string& lacing, int64_t packetSize) {
  lacing.append(static_cast<size_t>(packetSize / 255), static_cast<char>(255));
  lacing += static_cast<char>(packetSize % 255);
}

// Where wrapped header data is cut into pages: full pages while more than one page of the
// packet remains, then pages of up to 255 segments for its rest and the trailing segments.
struct TWrapLayout {
  int64_t fullPages = 0;
  int64_t restSegments = 0;

  TWrapLayout(int64_t packetSize, int64_t trailingSegments) {
    if (packetSize <= 0) {
      restSegments = trailingSegments;
      return;
    }
    fullPages = (packetSize - 1) / kFullPageData;
    const int64_t rest = packetSize - fullPages * kFullPageData;
    restSegments = rest / 255 + 1 + trailingSegments;
  }
  int64_t PageCount() const { return fullPages + (restSegments + kMaxSegments - 1) / kMaxSegments; }
  int64_t SegmentCount() const { return fullPages * kFullPageSegments + restSegments; }
};

}  // namespace

size_t TOggHeader::DataSize() const {
  return std::accumulate(LacingValues.begin(), LacingValues.begin() + Segments, size_t{0});
}

std::string TOggHeader::Bytes() const {
  std::string out(kCapturePattern);
  bytes::AppendU8(out, StreamVersion);
  bytes::AppendU8(out, TypeFlag);
  bytes::AppendU64LE(out, static_cast<uint64_t>(AbsolutePosition));
  bytes::AppendU32LE(out, Serial);
  bytes::AppendU32LE(out, PageNumber);
  bytes::AppendU32LE(out, Checksum);
  bytes::AppendU8(out, Segments);
  out.append(reinterpret_cast<const char*>(LacingValues.data()), Segments);
  return out;
}

bool TOggHeader::Parse(std::string_view bytes, TOggHeader& header) {
  if (bytes.size() < kFixedSize || bytes.substr(0, 4) != kCapturePattern) return false;
  const char* p = bytes.data();
  header.StreamVersion = bytes::U8(p + 4);
  header.TypeFlag = bytes::U8(p + 5);
  header.AbsolutePosition = static_cast<int64_t>(bytes::U64LE(p + 6));
  header.Serial = bytes::U32LE(p + 14);
  header.PageNumber = bytes::U32LE(p + 18);
  header.Checksum = bytes::U32LE(p + kChecksumOffset);
  header.Segments = bytes::U8(p + 26);
  if (bytes.size() < header.HeaderSize()) return false;
  std::copy_n(p + kFixedSize, header.Segments, header.LacingValues.begin());
  return true;
}

uint32_t OggChecksum(std::string_view bytes, uint32_t crc) {
  const auto& t = kChecksumTables;
  const char* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= 8; p += 8, n -= 8) {
    const uint32_t high = crc ^ bytes::U32BE(p);
    const uint32_t low = bytes::U32BE(p + 4);
    crc = t[7][high >> 24] ^ t[6][(high >> 16) & 0xFF] ^ t[5][(high >> 8) & 0xFF] ^ t[4][high & 0xFF] ^
          t[3][low >> 24] ^ t[2][(low >> 16) & 0xFF] ^ t[1][(low >> 8) & 0xFF] ^ t[0][low & 0xFF];
  }
  for (; n > 0; ++p, --n) crc = crc << 8 ^ t[0][(crc >> 24) ^ static_cast<uint8_t>(*p)];
  return crc;
}

namespace {

void SetPageNumber(std::string& page, uint32_t pageNumber) {
  std::string number;
  bytes::AppendU32LE(number, pageNumber);
  page.replace(kPageNumberOffset, 4, number);
}

// The checksum a whole page should carry: its bytes with the checksum field taken as zero.
uint32_t ChecksumOfPage(std::string_view page) {
  constexpr char kZeros[4] = {};
  uint32_t crc = OggChecksum(page.substr(0, kChecksumOffset));
  crc = OggChecksum(std::string_view(kZeros, 4), crc);
  return OggChecksum(page.substr(kChecksumOffset + 4), crc);
}

}  // namespace

void StampOggPage(std::string& page, uint32_t pageNumber) {
  SetPageNumber(page, pageNumber);
  std::string checksum;
  bytes::AppendU32LE(checksum, ChecksumOfPage(page));
  page.replace(kChecksumOffset, 4, checksum);
}

// --- TOGGStream ---

TOGGStream::TOGGStream(TStream& stream) : stream_(stream) {
  const int64_t start = stream_.Position();
  std::string bytes;
  stream_.ReadBytes(bytes, static_cast<size_t>(std::min<int64_t>(stream_.Remaining(), TOggHeader::kMaxSize)));
  valid_ = TOggHeader::Parse(bytes, firstOGGHeader_);
  stream_.Seek(start);
}

bool TOGGStream::ReadPageHeader(TOggHeader& header) {
  char bytes[TOggHeader::kMaxSize];
  if (!stream_.ReadExact(bytes, TOggHeader::kFixedSize) || std::string_view(bytes, 4) != kCapturePattern) return false;
  const size_t headerSize = TOggHeader::kFixedSize + bytes::U8(bytes + 26);
  return stream_.ReadExact(bytes + TOggHeader::kFixedSize, headerSize - TOggHeader::kFixedSize) &&
         TOggHeader::Parse(std::string_view(bytes, headerSize), header);
}

bool TOGGStream::ReadPage(TOggHeader& header, std::string& page) {
  const int64_t start = stream_.Position();
  if (ReadPageHeader(header) && stream_.Seek(start) && stream_.ReadBytes(page, header.PageSize())) return true;
  stream_.Seek(start);
  return false;
}

// Only the header is read: the data is stepped over.
bool TOGGStream::GetNextPageHeader(TOggHeader& header) {
  std::string none;
  return BeginPage(header) && EndPage(header, none, header.DataSize());
}

// The data goes straight to the end of `data`.
bool TOGGStream::GetNextPageData(TOggHeader& header, std::string& data) {
  return BeginPage(header) && EndPage(header, data, 0);
}

bool TOGGStream::BeginPage(TOggHeader& header) {
  pageStart_ = stream_.Position();
  if (ReadPageHeader(header)) return true;
  stream_.Seek(pageStart_);
  return false;
}

bool TOGGStream::EndPage(const TOggHeader& header, std::string& data, size_t skipped) {
  const size_t size = header.DataSize();
  const size_t before = data.size();
  if (skipped <= size && static_cast<int64_t>(size) <= stream_.Remaining() &&
      stream_.Skip(static_cast<int64_t>(skipped))) {
    data.resize(before + size - skipped);
    if (stream_.ReadExact(data.data() + before, size - skipped)) {
      ++lastPageQueried_;
      return true;
    }
  }
  data.resize(before);
  stream_.Seek(pageStart_);
  return false;
}

int TOGGStream::CreateTagStream(std::string_view packet, TStream& out, uint32_t firstPageNumber) const {
  return CreateTagStreamVorbis(packet, TOggSegments{}, out, firstPageNumber);
}

int TOGGStream::CreateTagStreamVorbis(std::string_view packet, const TOggSegments& trailing, TStream& out,
                                      uint32_t firstPageNumber) const {
  int pageCount = 0;
  return WritePages(packet, trailing, out, firstPageNumber, pageCount) ? pageCount : 0;
}

bool TOGGStream::WritePages(std::string_view packet, const TOggSegments& trailing, TStream& out,
                            uint32_t firstPageNumber, int& pageCount) const {
  std::string lacing;
  if (!packet.empty()) AppendPacketLacing(lacing, static_cast<int64_t>(packet.size()));
  lacing += trailing.LacingValues;
  // The page data runs through the packet and then through the trailing bytes.
  const auto appendData = [&](std::string& page, size_t offset, size_t size) {
    if (offset < packet.size()) {
      const size_t fromPacket = std::min(size, packet.size() - offset);
      page.append(packet.substr(offset, fromPacket));
      offset += fromPacket;
      size -= fromPacket;
    }
    if (size > 0) page.append(trailing.Data, offset - packet.size(), size);
  };

  const TWrapLayout layout(static_cast<int64_t>(packet.size()), static_cast<int64_t>(trailing.LacingValues.size()));
  TOggHeader header = firstOGGHeader_;
  header.AbsolutePosition = 0;
  header.Checksum = 0;
  size_t segment = 0;
  size_t offset = 0;
  for (int64_t page = 0; page < layout.PageCount(); ++page) {
    const auto segments = static_cast<size_t>(page < layout.fullPages ? kFullPageSegments
                                                                      : std::min<int64_t>(kMaxSegments, static_cast<int64_t>(lacing.size() - segment)));
    // A page continues a packet when the page before it ended inside one.
    header.TypeFlag = segment > 0 && static_cast<uint8_t>(lacing[segment - 1]) == 255 ? kOggContinuedPacket : 0;
    header.Segments = static_cast<uint8_t>(segments);
    std::copy_n(lacing.begin() + static_cast<ptrdiff_t>(segment), segments, header.LacingValues.begin());
    const size_t size = header.DataSize();
    std::string bytes = header.Bytes();
    appendData(bytes, offset, size);
    StampOggPage(bytes, firstPageNumber + static_cast<uint32_t>(page));
    if (!out.WriteBytes(bytes)) return false;
    segment += segments;
    offset += size;
    ++pageCount;
  }
  return true;
}

int64_t TOGGStream::CalculateWrappedStreamSize(int64_t packetSize) {
  return CalculateWrappedStreamSizeVorbis(packetSize, TOggSegments{});
}

int64_t TOGGStream::CalculateWrappedStreamSizeVorbis(int64_t packetSize, const TOggSegments& trailing) {
  const TWrapLayout layout(packetSize, static_cast<int64_t>(trailing.LacingValues.size()));
  const int64_t headers = static_cast<int64_t>(TOggHeader::kFixedSize) * layout.PageCount() + layout.SegmentCount();
  return headers + std::max<int64_t>(packetSize, 0) + static_cast<int64_t>(trailing.Data.size());
}

bool TOGGStream::ReNumberPages(uint32_t startPageNumber, int64_t endingPageNumber, TStream& destination) {
  uint32_t number = startPageNumber;
  TOggHeader header;
  std::string page;
  while (true) {
    const int64_t target = destination.Position();
    if (!ReadPage(header, page)) return true;
    const bool ours = header.Serial == firstOGGHeader_.Serial;
    // A page damaged before keeps a wrong checksum, so that players still skip it.
    if (ours && ChecksumOfPage(page) == header.Checksum)
      StampOggPage(page, number);
    else if (ours)
      SetPageNumber(page, number);
    if (!destination.Seek(target) || !destination.WriteBytes(page)) return false;
    if (!ours) continue;
    if (static_cast<int64_t>(number) == endingPageNumber) return true;
    ++number;
  }
}

// --- Replacing header pages ---

namespace {

// Gives the pages after the new header pages the numbers that follow theirs, unless the
// first of them has its number already.
TRestWriter RenumberFollowingPages(int64_t streamStart, uint32_t nextPageNumber) {
  return [=](TStream& source, TStream& target) {
    const int64_t headerEnd = source.Position();
    if (!source.Seek(streamStart)) return false;
    TOGGStream pages(source);
    TOggHeader following;
    const bool numbered = source.Seek(headerEnd) && pages.GetNextPageHeader(following) &&
                          following.Serial == pages.FirstOGGHeader().Serial && following.PageNumber == nextPageNumber;
    return source.Seek(headerEnd) && (numbered || pages.ReNumberPages(nextPageNumber, -1, target));
  };
}

}  // namespace

TReplaceResult ReplaceOggHeaderPages(const std::string& fileName, int64_t streamStart, int64_t headerStart,
                                     int64_t headerEnd, std::string_view headerPages, uint32_t nextPageNumber) {
  TReplaceOptions options;
  options.Rest = RenumberFollowingPages(streamStart, nextPageNumber);
  return ReplaceFileRegions(fileName, {{headerStart, headerEnd, headerPages}}, options);
}

// --- TOggPacketReader ---

namespace {

std::string_view LacingOf(const TOggHeader& header) {
  return {reinterpret_cast<const char*>(header.LacingValues.data()), header.Segments};
}

// The bytes on a page of the packet it starts with or continues.
size_t PacketBytesOn(std::string_view lacing) {
  size_t size = 0;
  for (const char value : lacing) {
    size += static_cast<uint8_t>(value);
    if (static_cast<uint8_t>(value) < 255) break;
  }
  return size;
}

}  // namespace

// With `skip`, nothing is held and up to *skip bytes of the packet on the page are
// stepped over rather than read.
bool TOggPacketReader::ReadPage(uint64_t* skip) {
  TOggHeader header;
  if (!pages_.BeginPage(header)) return false;
  // A page of another stream, or one that breaks the packet chain, is not ours to read.
  const bool continued = (header.TypeFlag & kOggContinuedPacket) != 0;
  if (header.Serial != pages_.FirstOGGHeader().Serial || continued != (lastLacingValue_ == 255)) {
    std::string none;
    pages_.EndPage(header, none, header.DataSize());
    return false;
  }
  std::string_view lacing = LacingOf(header);
  const size_t skipped = skip ? static_cast<size_t>(std::min<uint64_t>(*skip, PacketBytesOn(lacing))) : 0;
  if (!pages_.EndPage(header, pending_.Data, skipped)) return false;
  if (!lacing.empty()) lastLacingValue_ = static_cast<uint8_t>(lacing.back());
  if (skip) {
    *skip -= skipped;
    lacing.remove_prefix(TakeSkippedSegments(lacing, skipped));
  }
  pending_.LacingValues.append(lacing);
  return true;
}

// The segments that `skipped` bytes from the page's start cover whole; the bytes it takes
// of the next one are taken_.OfSegment.
size_t TOggPacketReader::TakeSkippedSegments(std::string_view lacing, size_t skipped) {
  size_t segments = 0;
  for (; segments < lacing.size() && !packetEnded_; ++segments) {
    const auto value = static_cast<uint8_t>(lacing[segments]);
    if (skipped < value) break;
    skipped -= value;
    packetEnded_ = value < 255;
  }
  taken_.OfSegment = skipped;
  return segments;
}

bool TOggPacketReader::ReadPacket(std::string& packet) {
  size_t segment = 0;
  size_t size = 0;
  while (true) {
    for (; segment < pending_.LacingValues.size(); ++segment) {
      const auto value = static_cast<uint8_t>(pending_.LacingValues[segment]);
      size += value;
      if (value < 255) {
        packet = pending_.Data.substr(0, size);
        pending_.Data.erase(0, size);
        pending_.LacingValues.erase(0, segment + 1);
        return true;
      }
    }
    if (!ReadPage()) return false;
  }
}

// Pieces come from the held segments first; once those are taken, a skip steps over the
// pages' data and a read holds the next page.
bool TOggPacketReader::TakePiece(uint64_t count, std::string* piece) {
  while (count > 0) {
    if (packetEnded_ || pagesFailed_) return false;
    if (!HoldsUntakenSegment()) {
      DropTaken();
      // A page that is not there or not ours ends the reading, as it ends ReadPacket.
      pagesFailed_ = !ReadPage(piece ? nullptr : &count);
      continue;
    }
    const auto value = static_cast<uint8_t>(pending_.LacingValues[taken_.Segments]);
    const auto size = static_cast<size_t>(std::min<uint64_t>(count, value - taken_.OfSegment));
    if (piece) piece->append(pending_.Data, taken_.Data, size);
    taken_.Data += size;
    taken_.OfSegment += size;
    count -= size;
    if (taken_.OfSegment == value) {
      ++taken_.Segments;
      taken_.OfSegment = 0;
      packetEnded_ = value < 255;
    }
  }
  return true;
}

bool TOggPacketReader::ReadPiece(size_t count, std::string& piece) { return TakePiece(count, &piece); }

bool TOggPacketReader::SkipPiece(uint64_t count) { return TakePiece(count, nullptr); }

bool TOggPacketReader::EndPacket() {
  TakePiece(std::numeric_limits<uint64_t>::max(), nullptr);
  const bool ended = packetEnded_;
  DropTaken();
  packetEnded_ = false;
  return ended;
}

void TOggPacketReader::DropTaken() {
  pending_.LacingValues.erase(0, taken_.Segments);
  pending_.Data.erase(0, taken_.Data);
  taken_.Segments = 0;
  taken_.Data = 0;
}

}  // namespace bd
