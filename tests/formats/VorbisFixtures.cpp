/*
 * Builds small FLAC and Ogg files byte by byte, and takes written files apart again without going
 * through the tag engines. On the FLAC side, FlacBlock wraps a body in a metadata block header and
 * NativeFlac strings STREAMINFO and the given blocks after "fLaC". ListFlacBlocks and CommentsOf
 * walk those blocks back. On the Ogg side, PacketLacing turns a packet into lacing values, and
 * CutIntoPages slices a run of lacing values and data into stamped pages, advancing a page counter
 * passed by reference. OggPages makes one run per packet, while OggPagesSharing makes one run for
 * all packets. SplitPages, ChecksumIsValid and Packets reverse this, and VorbisFile and OpusFile
 * combine the pieces into whole streams whose audio pages are numbered after the header pages.
 */
#include "VorbisFixtures.h"

#include "base/Bytes.h"
#include "formats/FlacTagLibrary.h"

#include <utility>

namespace bd::test {

// The header byte holds the block type in its low 7 bits and the last-block flag in the top bit. A
// 24-bit big-endian body length follows it.
std::string FlacBlock(uint8_t type, bool last, std::string_view body) {
  std::string out;
  bytes::AppendU8(out, static_cast<uint8_t>(type | (last ? 0x80 : 0)));
  bytes::AppendU24BE(out, static_cast<uint32_t>(body.size()));
  return out + std::string(body);
}

// Writes the STREAMINFO layout: the minimum and maximum block size, the minimum and maximum frame
// size (0 for unknown), one 64-bit packed field, and the MD5 field.
std::string StreamInfoBody(uint32_t sampleRate, uint8_t channels, uint8_t bitsPerSample, uint64_t samples) {
  std::string out;
  bytes::AppendU16BE(out, 4096);  // block sizes
  bytes::AppendU16BE(out, 4096);
  bytes::AppendU24BE(out, 0);  // frame sizes
  bytes::AppendU24BE(out, 0);
  // The packed field holds the rate in 20 bits from bit 44, channels minus one in 3 bits from bit
  // 41, bits per sample minus one in 5 bits from bit 36, and the sample count masked to 36 bits.
  // For stereo 16-bit audio this is 1 << 41 and 15 << 36.
  const uint64_t packed = uint64_t{sampleRate} << 44 | uint64_t{channels - 1u} << 41 |
                          uint64_t{bitsPerSample - 1u} << 36 | (samples & 0xFFFFFFFFFull);
  bytes::AppendU64BE(out, packed);
  // The 16 digest bytes are filled with one fixed byte rather than a real checksum of the audio.
  return out + std::string(16, '\x5A');  // MD5
}

// Every length is 32-bit little-endian. No framing bit is added; VorbisComments appends its own.
std::string CommentList(std::string_view vendor, const std::vector<std::string>& comments) {
  std::string out;
  bytes::AppendU32LE(out, static_cast<uint32_t>(vendor.size()));
  out += vendor;
  bytes::AppendU32LE(out, static_cast<uint32_t>(comments.size()));
  for (const std::string& comment : comments) {
    bytes::AppendU32LE(out, static_cast<uint32_t>(comment.size()));
    out += comment;
  }
  return out;
}

std::string FakeAudio(size_t size, int seed) {
  std::string out = "\xFF\xF8";
  // Each byte is (i * 13 + seed) % 256, counted from index 2, so with seed 0 the byte at index 2
  // is 26.
  for (size_t i = out.size(); i < size; ++i) out += static_cast<char>((i * 13 + static_cast<size_t>(seed)) % 256);
  // substr keeps the result at exactly `size` bytes even when `size` is below the two sync bytes.
  return out.substr(0, size);
}

std::string NativeFlac(const std::vector<TFixtureBlock>& blocks, const std::string& audio, const std::string& prefix,
                       bool lastFlag) {
  // STREAMINFO carries the last flag only when no other block follows it. 441000 samples at 44100
  // Hz make 10 s.
  std::string out = prefix + "fLaC" + FlacBlock(kFlacStreamInfo, blocks.empty(), StreamInfoBody(44100, 2, 16, 441000));
  for (size_t i = 0; i < blocks.size(); ++i)
    out += FlacBlock(blocks[i].type, lastFlag && i + 1 == blocks.size(), blocks[i].body);
  return out + audio;
}

std::vector<TFlacBlockInfo> ListFlacBlocks(const std::string& file, size_t offset, size_t* audioOffset) {
  std::vector<TFlacBlockInfo> blocks;
  // Returns no blocks when "fLaC" is not at `offset`.
  if (file.compare(offset, 4, "fLaC") != 0) return blocks;
  size_t p = offset + 4;
  // The walk stops when fewer than four bytes are left for a block header. A length running past
  // the end yields a shorter body and also ends the walk.
  while (p + 4 <= file.size()) {
    TFlacBlockInfo block;
    block.type = static_cast<uint8_t>(file[p] & 0x7F);
    block.last = (static_cast<uint8_t>(file[p]) & 0x80) != 0;
    const size_t length = bytes::U24BE(file.data() + p + 1);
    block.body = file.substr(p + 4, length);
    p += 4 + length;
    blocks.push_back(block);
    // Stops at the block flagged as last, so audio bytes are never read as block headers.
    if (block.last) break;
  }
  // The audio offset is the position just past the last block read.
  if (audioOffset) *audioOffset = p;
  return blocks;
}

std::vector<std::string> CommentsOf(const std::string& commentBody, std::string* vendor) {
  std::vector<std::string> comments;
  size_t p = 0;
  // Each call reads one little-endian length at `p` and moves past it. The body is assumed to hold
  // every length it announces.
  const auto u32 = [&] {
    const uint32_t v = bytes::U32LE(commentBody.data() + p);
    p += 4;
    return v;
  };
  const uint32_t vendorLength = u32();
  if (vendor) *vendor = commentBody.substr(p, vendorLength);
  p += vendorLength;
  for (uint32_t count = u32(); count > 0; --count) {
    const uint32_t length = u32();
    comments.push_back(commentBody.substr(p, length));
    p += length;
  }
  return comments;
}

std::vector<int> TPage::Lacing() const {
  // Only the first Segments entries of the lacing table belong to this page.
  return {header.LacingValues.begin(), header.LacingValues.begin() + header.Segments};
}

std::vector<TPage> SplitPages(const std::string& bytes, size_t offset) {
  std::vector<TPage> pages;
  while (offset < bytes.size()) {
    TPage page;
    // Stops at the first bytes that do not parse as a page header, or at a page that runs past the
    // end. Trailing garbage and truncated pages are dropped.
    if (!TOggHeader::Parse(std::string_view(bytes).substr(offset), page.header) ||
        offset + page.header.PageSize() > bytes.size())
      break;
    page.bytes = bytes.substr(offset, page.header.PageSize());
    offset += page.header.PageSize();
    pages.push_back(page);
  }
  return pages;
}

bool ChecksumIsValid(const TPage& page) {
  std::string zeroed = page.bytes;
  // The Ogg CRC is computed with its own field, bytes 22 to 25 of the page header, set to zero.
  zeroed.replace(22, 4, 4, '\0');
  return OggChecksum(zeroed) == page.header.Checksum;
}

bool PagesAreConsistent(const std::vector<TPage>& pages) {
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i].header.PageNumber != i || !ChecksumIsValid(pages[i])) return false;
  // An empty run of pages does not count as consistent.
  return !pages.empty();
}

std::vector<std::string> Packets(const std::vector<TPage>& pages) {
  std::vector<std::string> packets;
  std::string current;
  bool open = false;
  for (const TPage& page : pages) {
    const std::string data = page.Data();
    size_t offset = 0;
    for (int value : page.Lacing()) {
      current += data.substr(offset, static_cast<size_t>(value));
      offset += static_cast<size_t>(value);
      // A lacing value of 255 means the packet continues into the next segment, possibly on the
      // next page. Any smaller value ends it. For example, 510 bytes are laced as 255, 255, 0.
      open = value == 255;
      if (!open) packets.push_back(std::exchange(current, {}));
    }
  }
  // A packet still open after the last page is included as it stands.
  if (open) packets.push_back(current);
  return packets;
}

namespace {

std::string PacketLacing(const std::string& packet) {
  // Gives size / 255 values of 255, then the remainder. For example, 600 bytes give 255, 255, 90,
  // and 255 bytes give 255, 0, because the final value below 255 is what ends the packet.
  std::string lacing(packet.size() / 255, static_cast<char>(255));
  return lacing + static_cast<char>(packet.size() % 255);
}

// Cuts a run of segments into pages of at most `segmentsPerPage` lacing values.
std::string CutIntoPages(const std::string& lacing, const std::string& data, uint32_t serial, uint32_t& number,
                         int64_t granule, size_t segmentsPerPage) {
  std::string out;
  size_t segment = 0;
  size_t offset = 0;
  while (segment < lacing.size()) {
    TOggHeader header;
    header.Serial = serial;
    // A page continues a packet when the last lacing value on the page before it was 255.
    const bool continued = segment > 0 && static_cast<uint8_t>(lacing[segment - 1]) == 255;
    // The beginning-of-stream flag is set only on page number 0, and only when that page does not
    // continue a packet.
    header.TypeFlag = continued ? kOggContinuedPacket : (number == 0 ? kOggFirstPage : 0);
    header.AbsolutePosition = granule;
    // A page takes at most `segmentsPerPage` values, or whatever is left of the run.
    header.Segments = static_cast<uint8_t>(std::min(segmentsPerPage, lacing.size() - segment));
    size_t size = 0;
    for (size_t i = 0; i < header.Segments; ++i) {
      header.LacingValues[i] = static_cast<uint8_t>(lacing[segment + i]);
      size += header.LacingValues[i];
    }
    std::string page = header.Bytes() + data.substr(offset, size);
    // StampOggPage receives the current number. The post-increment carries the numbering on to the
    // next page and back to the caller.
    StampOggPage(page, number++);
    out += page;
    segment += header.Segments;
    offset += size;
  }
  return out;
}

}  // namespace

std::string OggPages(const std::vector<std::string>& packets, uint32_t serial, uint32_t firstPageNumber,
                     int64_t granule) {
  std::string out;
  uint32_t number = firstPageNumber;
  // One CutIntoPages call per packet makes each packet start on a new page. The shared `number`
  // keeps the page numbers running across packets.
  for (const std::string& packet : packets) out += CutIntoPages(PacketLacing(packet), packet, serial, number, granule, 255);
  return out;
}

std::string OggPagesSharing(const std::vector<std::string>& packets, uint32_t serial, uint32_t firstPageNumber,
                            size_t segmentsPerPage) {
  std::string lacing;
  std::string data;
  // All packets are joined into one run, so a packet can start partway through a page.
  for (const std::string& packet : packets) {
    lacing += PacketLacing(packet);
    data += packet;
  }
  uint32_t number = firstPageNumber;
  return CutIntoPages(lacing, data, serial, number, 0, segmentsPerPage);
}

std::string VorbisIdentification(uint8_t channels, uint32_t sampleRate, int32_t nominalBitRate) {
  // Writes the packet type 1 and "vorbis", then version 0, channels, rate, a maximum bitrate of 0,
  // the nominal bitrate, a minimum of 0, and two fixed closing bytes.
  std::string packet = "\x01vorbis";
  bytes::AppendU32LE(packet, 0);
  bytes::AppendU8(packet, channels);
  bytes::AppendU32LE(packet, sampleRate);
  bytes::AppendU32LE(packet, 0);
  bytes::AppendU32LE(packet, static_cast<uint32_t>(nominalBitRate));
  bytes::AppendU32LE(packet, 0);
  return packet + "\xB8\x01";
}

std::string OpusHead() {
  // Writes the magic, version 1 and two channels, then a pre-skip of 312 and an input rate of
  // 48000. The three zero bytes are an output gain of 0 and channel mapping family 0.
  std::string packet = "OpusHead\x01\x02";
  bytes::AppendU16LE(packet, 312);
  bytes::AppendU32LE(packet, 48000);
  return packet + std::string(3, '\0');
}

std::string VorbisComments(const std::vector<std::string>& comments, size_t padding) {
  // Writes packet type 3 and "vorbis", the comment list, and the framing byte 1. Any padding zeros
  // follow the framing byte.
  return "\x03vorbis" + CommentList("Xiph.Org libVorbis I 20200704 (Reducing Environment)", comments) + "\x01" +
         std::string(padding, '\0');
}

// OpusTags has no type byte and no framing byte, only its magic and the list.
std::string OpusTags(const std::vector<std::string>& comments) { return "OpusTags" + CommentList("libopus 1.3", comments); }

// The whole packet is `size` bytes: 7 header bytes plus filler.
std::string SetupPacket(size_t size) { return "\x05vorbis" + FakeAudio(size - 7, 9); }

TOggFile VorbisFile(const std::vector<std::string>& comments, size_t setupSize, size_t segmentsPerPage, size_t padding) {
  TOggFile file;
  // The identification packet is alone on page 0 with the beginning-of-stream flag. The comment
  // and setup packets share pages numbered from 1.
  file.header = OggPages({VorbisIdentification(2, 44100, 128000)}, kSerial) +
                OggPagesSharing({VorbisComments(comments, padding), SetupPacket(setupSize)}, kSerial, 1, segmentsPerPage);
  const auto pages = static_cast<uint32_t>(SplitPages(file.header).size());
  // Audio pages are numbered on from the header page count, with granule 441000, which is 10 s at
  // 44100 Hz.
  file.audio = OggPages({FakeAudio(4000, 1), FakeAudio(6000, 2), FakeAudio(3000, 3)}, kSerial, pages, 441000);
  return file;
}

TOggFile OpusFile(const std::vector<std::string>& comments) {
  TOggFile file;
  file.header = OggPages({OpusHead(), OpusTags(comments)}, kSerial);
  const auto pages = static_cast<uint32_t>(SplitPages(file.header).size());
  // Granule 96000 at the Opus rate of 48 kHz is 2 s.
  file.audio = OggPages({FakeAudio(500, 1), FakeAudio(700, 2)}, kSerial, pages, 96000);
  return file;
}

}  // namespace bd::test
