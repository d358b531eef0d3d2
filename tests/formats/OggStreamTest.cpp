/*
 * Tests TOGGStream and TOggPacketReader on pages built in memory. Wrap gives TOGGStream a single
 * template page and has it write a packet, with optional trailing segments, as new pages.
 * SplitPages cuts the output back into pages so lacing values, page numbers, serials, flags and
 * checksums can be checked. Other tests renumber pages into another stream or in place, read
 * packets whole or in pieces across page boundaries, and expect reads to stop at foreign serials
 * or truncated data. Renumbering real corpus files with their own numbers must give back identical
 * bytes.
 */
#include "formats/OggStream.h"

#include "TestSupport.h"
#include "VorbisFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace bd {
namespace {

using test::ChecksumIsValid;
using test::SplitPages;

std::string Pattern(size_t size, int seed = 0) {
  std::string s(size, '\0');
  // The period of 251 differs from the 255-byte segment, so a segment shifted by whole segments
  // would not match the expected bytes.
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + static_cast<size_t>(seed)) % 251);
  return s;
}

// A first page whose header serves as the template of new pages.
std::string TemplatePage(uint32_t serial) {
  // The template page holds one 3-byte segment, "abc"; the serial is the part the new pages are
  // checked to carry.
  TOggHeader header;
  header.TypeFlag = kOggFirstPage;
  header.Serial = serial;
  header.Segments = 1;
  header.LacingValues[0] = 3;
  return header.Bytes() + "abc";
}

std::string Wrap(std::string_view packet, const TOggSegments& trailing = {}, uint32_t firstPage = 1,
                 uint32_t serial = 0x1234) {
  TMemoryStream source(TemplatePage(serial));
  TOGGStream ogg(source);
  TMemoryStream out;
  const int pages = ogg.CreateTagStreamVorbis(packet, trailing, out, firstPage);
  // The page count returned must match the pages actually written.
  EXPECT_EQ(pages, static_cast<int>(SplitPages(out.Bytes()).size()));
  return out.Bytes();
}

TEST(OggStream, PacketsAreCutIntoPagesAtTheRightLacingValues) {
  // 4335 bytes is 17 full segments and still fits on one page with its closing zero, while 4336
  // pushes the 1-byte remainder onto a second page. So a page's data stops at 4335 bytes.
  const struct {
    size_t size;
    std::vector<std::vector<int>> lacing;  // per page, 255s written as a count
  } cases[] = {
      {254, {{254}}},
      {255, {{255, 0}}},
      {4335, {{255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0}}},
      {4336, {std::vector<int>(17, 255), {1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    const auto pages = SplitPages(Wrap(Pattern(c.size)));
    ASSERT_EQ(pages.size(), c.lacing.size());
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i].Lacing(), c.lacing[i]);
  }
  // An empty packet writes no pages at all.
  EXPECT_TRUE(Wrap("").empty());
}

// Every size up to a few pages' worth of segments, and the sizes around each boundary.
std::vector<size_t> InterestingSizes() {
  std::vector<size_t> sizes;
  // Every size up to 1100, then sizes around each multiple of 255 and each multiple of 4335, the
  // page capacity.
  for (size_t size = 0; size <= 1100; ++size) sizes.push_back(size);
  for (size_t boundary = 1275; boundary <= 18000; boundary += 255)
    for (size_t size : {boundary - 1, boundary, boundary + 1}) sizes.push_back(size);
  for (size_t boundary = 4335; boundary <= 18000; boundary += 4335)
    for (size_t size : {boundary - 1, boundary, boundary + 1}) sizes.push_back(size);
  return sizes;
}

TEST(OggStream, WrappedPagesAreValidAndTheirSizeIsForeseen) {
  for (const size_t size : InterestingSizes()) {
    SCOPED_TRACE(size);
    const std::string packet = Pattern(size, static_cast<int>(size));
    const std::string wrapped = Wrap(packet, {}, 5);
    // The predicted size must match the bytes written for every size.
    ASSERT_EQ(static_cast<int64_t>(wrapped.size()), TOGGStream::CalculateWrappedStreamSize(static_cast<int64_t>(size)));
    std::string data;
    uint32_t number = 5;
    for (const auto& page : SplitPages(wrapped)) {
      EXPECT_TRUE(ChecksumIsValid(page));
      EXPECT_EQ(page.header.PageNumber, number++);
      EXPECT_EQ(page.header.Serial, 0x1234u);
      EXPECT_EQ(page.header.AbsolutePosition, 0);
      // The first page has no flags, not even the template's first-page flag; every later page is
      // marked as continuing the packet.
      EXPECT_EQ(page.header.TypeFlag, data.empty() ? 0 : kOggContinuedPacket);
      data += page.Data();
    }
    EXPECT_EQ(data, packet);
  }
}

TEST(OggStream, TrailingSegmentsKeepTheirPacketBoundaries) {
  // The start of a packet that continues on a later page (ends in 255), and a whole
  // packet whose size is a multiple of 255 (ends in 0), after a comment packet.
  for (const bool open : {true, false}) {
    SCOPED_TRACE(open);
    TOggSegments trailing;
    trailing.LacingValues.assign(300, static_cast<char>(255));
    // A zero lacing value closes the trailing packet; without it the packet stays open.
    if (!open) trailing.LacingValues += '\0';
    trailing.Data = Pattern(300 * 255, 3);
    const std::string packet = Pattern(5000, 1);

    const std::string wrapped = Wrap(packet, trailing);
    EXPECT_EQ(static_cast<int64_t>(wrapped.size()),
              TOGGStream::CalculateWrappedStreamSizeVorbis(static_cast<int64_t>(packet.size()), trailing));
    const auto pages = SplitPages(wrapped);
    // 5000 bytes is 20 segments: 17 fill the first page, and the other 3 plus the 300 or 301
    // trailing ones exceed the 255 a page can hold.
    ASSERT_EQ(pages.size(), 3u);  // a full page, then 303 or 304 segments on two pages
    for (const auto& page : pages) EXPECT_TRUE(ChecksumIsValid(page));

    TMemoryStream stream(wrapped);
    TOGGStream ogg(stream);
    TOggPacketReader reader(ogg);
    std::string read;
    ASSERT_TRUE(reader.ReadPacket(read));
    EXPECT_EQ(read, packet);
    if (open) {
      // An open trailing packet cannot be read whole; its segments are left in Pending.
      EXPECT_FALSE(reader.ReadPacket(read));
      EXPECT_EQ(reader.Pending().LacingValues, trailing.LacingValues);
      EXPECT_EQ(reader.Pending().Data, trailing.Data);
    } else {
      ASSERT_TRUE(reader.ReadPacket(read));
      EXPECT_EQ(read, trailing.Data);
      EXPECT_TRUE(reader.Pending().Empty());
    }
  }
}

TEST(OggStream, RenumberingTouchesOnlyPagesOfTheStreamAndStopsWhereAsked) {
  const std::string ours = Wrap(Pattern(9000), {}, 1, 7);
  const std::string foreign = Wrap(Pattern(100), {}, 40, 8);
  const std::string junk = "not a page at all";
  // 4379 = 27 + 17 + 4335 is the size of the first full page, so the foreign page sits between our
  // first and second pages, and junk follows the last one.
  const std::string file = ours.substr(0, 4379) + foreign + ours.substr(4379) + junk;

  TMemoryStream source(file);
  TOGGStream ogg(source);
  TMemoryStream out;
  ASSERT_TRUE(ogg.ReNumberPages(10, -1, out));
  const auto pages = SplitPages(out.Bytes());
  ASSERT_EQ(pages.size(), 4u);
  // Our pages take 10, 11 and 12 in order; the foreign page keeps its number 40 and its bytes.
  const uint32_t expected[] = {10, 40, 11, 12};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].header.PageNumber, expected[i]);
    EXPECT_TRUE(ChecksumIsValid(pages[i]));
  }
  EXPECT_EQ(pages[1].bytes, foreign);
  // Renumbering stops at the junk, leaving the source positioned at its start.
  EXPECT_EQ(source.Position(), static_cast<int64_t>(file.size() - junk.size()));

  source.Seek(0);
  TMemoryStream bounded;
  // The bound is the last new number, inclusive: pages 10, 40 and 11 are written.
  ASSERT_TRUE(ogg.ReNumberPages(10, 11, bounded));
  EXPECT_EQ(SplitPages(bounded.Bytes()).size(), 3u);
}

TEST(OggStream, RenumberingInPlaceRewritesEachPageWhereItWas) {
  const std::string original = Wrap(Pattern(12000), {}, 1);
  TMemoryStream file(original);
  TOGGStream ogg(file);
  // Rewriting into the source works because only the numbers and checksums change, not the page
  // sizes.
  ASSERT_TRUE(ogg.ReNumberPages(3, -1, file));
  const auto pages = SplitPages(file.Bytes());
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(file.Size(), static_cast<int64_t>(original.size()));
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].header.PageNumber, 3 + i);
    EXPECT_TRUE(ChecksumIsValid(pages[i]));
  }

  // Back to the old numbers gives back the old checksums, byte for byte.
  file.Seek(0);
  ASSERT_TRUE(ogg.ReNumberPages(1, -1, file));
  EXPECT_EQ(file.Bytes(), original);
}

TEST(OggStream, RenumberingKeepsDamagedPagesRecognisable) {
  std::string damaged = Wrap(Pattern(6000), {}, 1);
  // Offset 100 is past the 44-byte header of the first page.
  damaged[100] = static_cast<char>(damaged[100] ^ 0x10);  // a flipped bit in the first page's data
  TMemoryStream source(damaged);
  TOGGStream ogg(source);
  TMemoryStream out;
  ASSERT_TRUE(ogg.ReNumberPages(7, -1, out));
  const auto pages = SplitPages(out.Bytes());
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].header.PageNumber, 7u);
  // The damaged page still fails its check after renumbering, while the intact one passes.
  EXPECT_FALSE(ChecksumIsValid(pages[0]));
  EXPECT_TRUE(ChecksumIsValid(pages[1]));
}

TEST(OggStream, PacketReaderStopsAtForeignOrMissingPages) {
  const std::string packet = Pattern(6000);
  const std::string wrapped = Wrap(packet, {}, 1, 7);
  const std::string foreign = Wrap("x", {}, 1, 8);

  // Only the first page, the first page followed by another stream's page, and the whole stream
  // minus its last byte.
  for (const std::string& file : {wrapped.substr(0, 4379), wrapped.substr(0, 4379) + foreign,
                                  wrapped.substr(0, wrapped.size() - 1)}) {
    TMemoryStream stream(file);
    TOGGStream ogg(stream);
    TOggPacketReader reader(ogg);
    std::string read;
    EXPECT_FALSE(reader.ReadPacket(read));
  }
  TMemoryStream stream(wrapped);
  TOGGStream ogg(stream);
  TOggPacketReader reader(ogg);
  std::string read;
  ASSERT_TRUE(reader.ReadPacket(read));
  EXPECT_EQ(read, packet);
  // The 6000-byte packet spans pages 1 and 2.
  EXPECT_EQ(ogg.LastPageQueried(), 2);
}

// A packet read in pieces gives the bytes ReadPacket gives, wherever its reads and skips
// begin and end among the pages, and leaves the pages after it as ReadPacket does.
TEST(OggStream, PacketsReadInPiecesMatchWholePackets) {
  struct TCase {
    size_t size;
    size_t segmentsPerPage;
    std::vector<int64_t> pieces;  // bytes read, or stepped over when negative
  };
  // With 17 segments a page, the first page holds 2 segments of packet 1 and 15 of packet 2 (3825
  // bytes), and the next holds 4335, so 8160 ends exactly at a page end.
  const TCase cases[] = {
      {9000, 17, {10, -5000, 100}},  // a skip across pages, then a read inside one
      {9000, 17, {-8160, 4}},       // a skip that ends where a page ends
      {9000, 1, {-8999, 1}},        // pages of one segment
      {510, 2, {-255, 255}},        // a packet ended by a zero lacing value on its own page
      {510, 3, {-510}},
      {700, 255, {700}},
      {0, 17, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes, " << c.segmentsPerPage << " segments a page");
    const std::vector<std::string> packets = {Pattern(300, 1), Pattern(c.size, 2), Pattern(400, 3)};
    // The three packets share pages, so packet 2 starts partway through the first page.
    const std::string file = test::OggPagesSharing(packets, 7, 0, c.segmentsPerPage);
    TMemoryStream wholeStream(file), piecesStream(file);
    TOGGStream wholePages(wholeStream), piecePages(piecesStream);
    TOggPacketReader whole(wholePages), pieces(piecePages);
    std::string packet;
    // Both readers pass over the first packet; whole then reads packet 2 as the reference.
    ASSERT_TRUE(whole.ReadPacket(packet) && pieces.ReadPacket(packet));
    ASSERT_TRUE(whole.ReadPacket(packet));

    size_t at = 0;
    for (const int64_t piece : c.pieces) {
      const auto size = static_cast<size_t>(std::abs(piece));
      if (piece < 0) {
        ASSERT_TRUE(pieces.SkipPiece(size));
      } else {
        // ReadPiece appends, so the prefix must survive.
        std::string read = "held";
        ASSERT_TRUE(pieces.ReadPiece(size, read));
        EXPECT_EQ(read, "held" + packet.substr(at, size));
      }
      at += size;
    }
    std::string beyond;
    EXPECT_FALSE(pieces.ReadPiece(packet.size() - at + 1, beyond)) << "a piece never runs into the next packet";
    // EndPacket steps past whatever is left of the packet, leaving both readers in the same state.
    EXPECT_TRUE(pieces.EndPacket());
    EXPECT_EQ(pieces.Pending().LacingValues, whole.Pending().LacingValues);
    EXPECT_EQ(pieces.Pending().Data, whole.Pending().Data);
    EXPECT_EQ(piecesStream.Position(), wholeStream.Position());
    EXPECT_EQ(piecePages.LastPageQueried(), wholePages.LastPageQueried());
    std::string next;
    ASSERT_TRUE(pieces.ReadPacket(next));
    EXPECT_EQ(next, packets[2]);
  }
}

TEST(OggStream, PacketsReadInPiecesStopAtForeignOrMissingPages) {
  const std::string packet = Pattern(20000);
  const std::string wrapped = Wrap(packet, {}, 1, 7);
  const std::string foreign = Wrap("x", {}, 1, 8);
  // Pages of the 20000-byte packet are 4379 bytes, so 9000 cuts inside the third page and 8758
  // puts the foreign page right after the second.
  for (const std::string& file : {wrapped.substr(0, 9000), wrapped.substr(0, 8758) + foreign,
                                  wrapped.substr(0, wrapped.size() - 1)}) {
    TMemoryStream stream(file);
    TOGGStream ogg(stream);
    TOggPacketReader reader(ogg);
    std::string read;
    // The first 100 bytes sit in the intact first page; only the rest runs into the gap.
    ASSERT_TRUE(reader.ReadPiece(100, read));
    EXPECT_FALSE(reader.SkipPiece(19900));
    EXPECT_FALSE(reader.EndPacket());
  }
}

TEST(OggStream, ChecksumsOfRealFilesAreReproduced) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  for (const char* name : {"taglib/test.ogg", "mutagen/example.opus", "mutagen/empty.oggflac"}) {
    SCOPED_TRACE(name);
    const std::string original = test::ReadWholeFile(test::CorpusDir() / name);
    TMemoryStream source(original);
    TOGGStream ogg(source);
    ASSERT_TRUE(ogg.Valid());
    TMemoryStream copy;
    // Renumbering from 0 keeps the original numbers, so identical bytes show the checksums are
    // computed the same way as in the real files.
    ASSERT_TRUE(ogg.ReNumberPages(0, -1, copy));
    EXPECT_EQ(copy.Bytes(), original);
  }
}

}  // namespace
}  // namespace bd
