#pragma once
// Small FLAC and Ogg files built byte by byte for the tests, and readers that take written
// files apart independently of the engines.

#include "formats/OggStream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd::test {

// --- FLAC ---

std::string FlacBlock(uint8_t type, bool last, std::string_view body);
std::string StreamInfoBody(uint32_t sampleRate, uint8_t channels, uint8_t bitsPerSample, uint64_t samples);
// A comment list: vendor, count, then each comment as given (NAME=value).
std::string CommentList(std::string_view vendor, const std::vector<std::string>& comments);
// Bytes that stand for audio frames: a frame sync code, then a pattern.
std::string FakeAudio(size_t size, int seed = 0);

struct TFixtureBlock {
  uint8_t type;
  std::string body;
};

// "fLaC", STREAMINFO (44100 Hz, 2 channels, 16 bits, 10 s) and the blocks, the last one
// flagged as such unless `lastFlag` is false.
std::string NativeFlac(const std::vector<TFixtureBlock>& blocks, const std::string& audio = FakeAudio(20000),
                       const std::string& prefix = "", bool lastFlag = true);

struct TFlacBlockInfo {
  uint8_t type = 0;
  bool last = false;
  std::string body;
};

// The metadata blocks of a native FLAC file starting at `offset` ("fLaC" there), up to
// the last one; `audioOffset` receives where the audio starts.
std::vector<TFlacBlockInfo> ListFlacBlocks(const std::string& file, size_t offset, size_t* audioOffset = nullptr);
std::vector<std::string> CommentsOf(const std::string& commentBody, std::string* vendor = nullptr);

// --- Ogg ---

struct TPage {
  TOggHeader header;
  std::string bytes;
  std::string Data() const { return bytes.substr(header.HeaderSize()); }
  std::vector<int> Lacing() const;
};

std::vector<TPage> SplitPages(const std::string& bytes, size_t offset = 0);
bool ChecksumIsValid(const TPage& page);
// Page numbers run from 0 without a gap and every checksum is right.
bool PagesAreConsistent(const std::vector<TPage>& pages);
// The packets of a run of pages, in order (a last unfinished one included).
std::vector<std::string> Packets(const std::vector<TPage>& pages);

// Pages holding `packets` one after another, each packet starting on a new page, as a
// stream whose pages are numbered from `firstPageNumber`; the first page has the
// beginning-of-stream flag when that number is 0. Granules are 0, or `granule` on pages
// after the headers.
std::string OggPages(const std::vector<std::string>& packets, uint32_t serial, uint32_t firstPageNumber = 0,
                     int64_t granule = 0);

// --- Ogg Vorbis and Opus ---

inline constexpr uint32_t kSerial = 0xC0FFEE;

std::string VorbisIdentification(uint8_t channels, uint32_t sampleRate, int32_t nominalBitRate);
// Stereo, a pre-skip of 312 samples, 48 kHz input.
std::string OpusHead();
std::string VorbisComments(const std::vector<std::string>& comments, size_t padding = 0);
std::string OpusTags(const std::vector<std::string>& comments);
std::string SetupPacket(size_t size);

struct TOggFile {
  std::string header;  // the header pages
  std::string audio;   // the audio pages
  std::string Bytes() const { return header + audio; }
};

// A Vorbis file as encoders lay it out: the identification header alone on the first
// page, the comment and setup packets sharing the next pages, then audio (10 s at 44.1 kHz).
TOggFile VorbisFile(const std::vector<std::string>& comments, size_t setupSize = 3000, size_t segmentsPerPage = 17,
                    size_t padding = 0);
// Two seconds of Opus at its granule rate of 48 kHz, the pre-skip included.
TOggFile OpusFile(const std::vector<std::string>& comments);

// Header packets that share pages, as encoders lay out the Vorbis comment and setup
// packets: one run of segments cut into pages of `segmentsPerPage`.
std::string OggPagesSharing(const std::vector<std::string>& packets, uint32_t serial, uint32_t firstPageNumber,
                            size_t segmentsPerPage);

}  // namespace bd::test
