/*
 * Tests the ID3v2 tag library on in-memory streams and on real files in a temporary folder. The
 * loading tests check which frames survive damaged, truncated or unusual input, and which of them
 * are written back. The saving tests cover the in-place path, the rewrite path, and what the file
 * holds after each kind of failure. The last group covers the frame list and size sums. Most tests
 * build bytes with the Tag, TagHeader and FrameXX helpers, load them through Load, inspect them
 * with FrameIDs, FrameData or the text getters, then save and reload, so one test covers both the
 * reader and the writer.
 */
#include "formats/ID3v2Library.h"

#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "base/SafeFile.h"
#include "base/Text.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using test::Audio;
using test::Frame22;
using test::Frame23;
using test::Frame24;
using test::Tag;

// The stream lives only for this call; the tag must take what it needs from it before returning.
// The result is the library's id3 result code, not a bool.
int Load(TID3v2Tag& tag, const std::string& bytes) {
  TMemoryStream stream(bytes);
  return tag.LoadFromStream(stream);
}

std::vector<std::string> FrameIDs(const TID3v2Tag& tag) {
  std::vector<std::string> ids;
  // strnlen caps the length at 4 because the ID array need not hold a terminator. Shorter IDs,
  // such as the three-letter "XYZ" kept from a 2.2 tag, come out without trailing NULs.
  for (const auto& frame : tag.Frames) ids.emplace_back(frame.ID.data(), strnlen(frame.ID.data(), 4));
  return ids;
}

std::string FrameData(const TID3v2Tag& tag, std::string_view id) {
  // FrameExists gives the index of the first frame with this ID, or a negative number when there
  // is none.
  const int index = tag.FrameExists(id);
  // The "<missing>" text makes a failed comparison show up readably instead of indexing out of
  // range.
  return index < 0 ? "<missing>" : tag.Frames[static_cast<size_t>(index)].Stream.Bytes();
}

// --- Shared helpers ---

TEST(ID3v2Helpers, SyncsafeIntegersKeepSevenBitsPerByte) {
  // The values sit on the 7-bit boundaries: 127/128 and 16383/16384 each need one more byte, and
  // 0x0FFFFFFF is the largest value that 28 bits can hold.
  for (const uint32_t value : {0u, 127u, 128u, 255u, 16383u, 16384u, 0x0FFFFFFFu}) {
    const std::string bytes = test::Syncsafe(value);
    ASSERT_EQ(bytes.size(), 4u);
    // No encoded byte may have its top bit set. That is what lets a syncsafe size never look like
    // the start of a sync.
    for (const char c : bytes) EXPECT_EQ(c & 0x80, 0) << value;
    EXPECT_EQ(id3v2::DecodeSyncsafe(reinterpret_cast<const uint8_t*>(bytes.data())), value);
  }
  // Worked example: 255 = 1 × 128 + 127, so the last two bytes are 01 and 7F.
  EXPECT_EQ(test::Syncsafe(255), std::string("\0\0\x01\x7F", 4));
}

TEST(ID3v2Helpers, UnsynchronisationLeavesNoFalseSyncAndIsUndone) {
  // The cases cover a zero after 0xFF, two 0xFF bytes in a row, 0xFF as the last byte, an empty
  // input, and a long audio-like buffer.
  const std::string cases[] = {
      std::string("\xFF\x00", 2), std::string("\xFF\xE0\xFF\xFF\xFB", 5), std::string("a\xFF", 2),
      std::string("\xFF\x10\xFF\x00\x00", 5), std::string(), Audio(3000),
  };
  for (const auto& plain : cases) {
    const std::string synced = id3v2::ApplyUnsynchronisation(plain);
    // After unsynchronisation, no 0xFF may be followed by a byte of 0xE0 or more, since such a
    // pair reads as a false sync.
    for (size_t i = 0; i + 1 < synced.size(); ++i)
      if (static_cast<uint8_t>(synced[i]) == 0xFF) {
        EXPECT_LT(static_cast<uint8_t>(synced[i + 1]), 0xE0);
      }
    // A trailing 0xFF could pair with the first byte after the tag, so the output must not end
    // with it. The guard keeps the empty case from calling back().
    if (!synced.empty()) {
      EXPECT_NE(static_cast<uint8_t>(synced.back()), 0xFF);
    }
    // Removal must give back exactly the input, including the zeros that were there before.
    EXPECT_EQ(id3v2::RemoveUnsynchronisation(synced), plain);
  }
  // A zero is inserted after 0xFF 0x00 as well. Without it, removal would drop the original zero.
  EXPECT_EQ(id3v2::ApplyUnsynchronisation(std::string("\xFF\x00", 2)), std::string("\xFF\x00\x00", 3));
  // 0x10 is below 0xE0 and is not zero, so this pair is left as it is.
  EXPECT_EQ(id3v2::ApplyUnsynchronisation("\xFF\x10"), "\xFF\x10");
}

// This is the usual CRC-32 check value for the input "123456789".
TEST(ID3v2Helpers, CRC32IsTheStandardOne) { EXPECT_EQ(id3v2::CRC32("123456789"), 0xCBF43926u); }

// --- Loading ---

TEST(ID3v2Load, ReadsFramesUpToPaddingOrAudio) {
  // The literal is split because "\x03A" would read as one longer hex escape. "\x03Title" needs no
  // split, since T is not a hex digit.
  const std::string frames = Frame23("TIT2", "\x03Title") + Frame23("TPE1", "\x03" "Artist");
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, Tag(3, frames + std::string(100, '\0')) + Audio()), id3OK);
  EXPECT_TRUE(tag.Loaded);
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2", "TPE1"}));
  // Size counts the 10-byte header, the frames and the 100 padding bytes. It does not count the
  // audio.
  EXPECT_EQ(tag.Size, frames.size() + 100 + 10);

  // A header that claims more than the frames: the first audio byte ends them.
  ASSERT_EQ(Load(tag, test::TagHeader(3, 0, static_cast<uint32_t>(frames.size() + 500)) + frames + Audio()), id3OK);
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2", "TPE1"}));
}

TEST(ID3v2Load, ResultCodes) {
  TID3v2Tag tag;
  EXPECT_EQ(Load(tag, Audio()), id3NoTag);
  // The fourth byte is the major version. Both 5 and 1 fall outside what the loader accepts.
  EXPECT_EQ(Load(tag, std::string("ID3\x05\x00\x00\x00\x00\x00\x00", 10)), id3UnsupportedVersion);
  EXPECT_EQ(Load(tag, std::string("ID3\x01\x00\x00\x00\x00\x00\x00", 10)), id3UnsupportedVersion);
  // Four bytes are less than a full 10-byte header. This gives a third result code, and the tag
  // stays unloaded with no frames.
  EXPECT_EQ(Load(tag, "ID3\x03"), id3OtherError);
  EXPECT_FALSE(tag.Loaded);
  EXPECT_EQ(tag.FrameCount(), 0);

  test::TTempDir dir;
  EXPECT_EQ(tag.LoadFromFile(dir / "missing.mp3"), id3CannotOpen);
  const std::string v5 = dir.WriteFile("v5.mp3", std::string("ID3\x05\x00\x00\x00\x00\x00\x00", 10) + Audio());
  EXPECT_EQ(tag.LoadFromFile(v5), id3UnsupportedVersion);
  // The file name is kept when the file opened but its version was refused.
  EXPECT_EQ(tag.FileName, v5);
  EXPECT_EQ(tag.LoadFromFile(dir.WriteFile("none.mp3", Audio())), id3NoTag);
  // The file name is cleared when the file holds no tag at all.
  EXPECT_EQ(tag.FileName, "");
}

TEST(ID3v2Load, FramesWithImpossibleSizesStayEmptyAndTheRestIsRead) {
  std::string zeroSized = Frame23("TALB", "");
  // A TCOM header whose size field is far larger than the whole tag, followed by two flag bytes
  // and no data.
  std::string oversized = "TCOM" + std::string("\x7F\x00\x00\x00", 4) + std::string(2, '\0');
  const std::string body = zeroSized + oversized + Frame23("TIT2", "\x03Title") + std::string(20, '\0');
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, Tag(3, body)), id3OK);
  // All three frames are listed, so the reader moves on after the oversized frame's 10-byte header
  // alone. The TIT2 frame after it is found intact.
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TALB", "TCOM", "TIT2"}));
  EXPECT_EQ(tag.Frames[0].Size(), 0u);
  EXPECT_EQ(tag.Frames[1].Size(), 0u);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Title");

  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  TID3v2Tag again;
  ASSERT_EQ(Load(again, out.Bytes()), id3OK);
  // On saving, the two empty frames are dropped and only TIT2 is written.
  EXPECT_EQ(FrameIDs(again), (std::vector<std::string>{"TIT2"}));
}

TEST(ID3v2Load, AFrameThatRunsPastTheTagEndsTheFrames) {
  const std::string body = Frame23("TIT2", "\x03Title") + Frame23("TPE1", "\x03" "Artist");
  // The header claims 3 bytes fewer than the two frames hold, so TPE1's data would end past the
  // tag.
  const std::string truncated = test::TagHeader(3, 0, static_cast<uint32_t>(body.size() - 3)) + body;
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, truncated), id3OK);
  // TPE1 is dropped completely rather than read in part. No audio follows here, so only the
  // claimed size stops it.
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2"}));
}

TEST(ID3v2Load, FramesOfSloppyWritersDoNotHideTheFramesAfterThem) {
  // 2.4 frames whose sizes are plain integers, as iTunes wrote them: 128 has a top bit
  // set, 256 reads as 128 when taken for syncsafe.
  const auto picture = [](size_t size) {
    // A 14-byte APIC head (encoding, MIME type and NUL, picture type, empty description) padded
    // with 0x01 bytes up to the requested size.
    return std::string("\x00image/jpeg\x00\x03\x00", 14) + std::string(size - 14, '\x01');
  };
  // The first size field ends in 0x80, which no syncsafe byte may hold. The second, 00 00 01 00,
  // is 256 as a plain number but 128 as syncsafe.
  const std::string plainSized = "APIC" + std::string("\x00\x00\x00\x80\x00\x00", 6) + picture(128) + "APIC" +
                                 std::string("\x00\x00\x01\x00\x00\x00", 6) + picture(256);
  // A frame name with small letters, and flags that announce more than the frame holds.
  const std::string body = plainSized + Frame24("TIT2", "\x03Title") + Frame24("Date", "\x03" "2010") +
                           Frame24("TENC", std::string(1, '\x01'), 0x0001) + Frame24("TALB", "\x03" "Album") +
                           std::string(10, '\0');
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, Tag(4, body)), id3OK);
  // Both plain-sized pictures, the lower-case "Date" frame, and TENC with its too-small data are
  // kept. The frames after them are still found.
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"APIC", "APIC", "TIT2", "Date", "TENC", "TALB"}));
  // These two sizes show that each APIC was read at its plain size. Had the second been taken as
  // 128, the frames behind it would have been misread.
  EXPECT_EQ(tag.Frames[0].Size(), 128u);
  EXPECT_EQ(tag.Frames[1].Size(), 256u);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Title");
  EXPECT_EQ(tag.GetUnicodeText("TALB"), "Album");

  // The odd ones are not written back.
  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  TID3v2Tag again;
  ASSERT_EQ(Load(again, out.Bytes()), id3OK);
  // "Date" and TENC do not come back after the save. Both APIC frames and the well-formed text
  // frames do.
  EXPECT_EQ(FrameIDs(again), (std::vector<std::string>{"APIC", "APIC", "TIT2", "TALB"}));
  // The second picture keeps its bytes through the save and reload.
  EXPECT_EQ(again.Frames[1].Stream.Bytes(), tag.Frames[1].Stream.Bytes());
}

TEST(ID3v2Load, SizesBeyondTheFileAllocateNothingLarge) {
  // 256 MB claimed by the tag and by a frame, in a file of a few bytes.
  const std::string bytes = test::TagHeader(4, 0, 0x0FFFFFFF) + "TIT2" + test::Syncsafe(0x0FFFFFF0) + std::string("\0\0\x03x", 4);
  TID3v2Tag tag;
  // The load still returns id3OK; the frame that cannot be filled just yields no text.
  EXPECT_EQ(Load(tag, bytes), id3OK);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "");
  // Header flag 0x80 asks for unsynchronisation of a tag that claims the maximum size but holds
  // only a frame ID.
  const std::string unsynchronised = test::TagHeader(3, 0x80, 0x0FFFFFFF) + "TIT2";
  EXPECT_EQ(Load(tag, unsynchronised), id3OK);
}

TEST(ID3v2Load, FrameFlagsDecodePerVersion) {
  struct Case {
    uint8_t version;
    uint16_t flags;
    // Each case expects one flag set and all the others clear.
    bool tagAlter, fileAlter, readOnly, compressed, encrypted, grouping, unsynchronised, lengthIndicator;
  };
  // Each row sets a single bit. The same meaning sits at different bits in the two versions, e.g.
  // tag alter preservation is 0x4000 in 2.4 but 0x8000 in 2.3. The 2.3 rows have no bit for
  // unsynchronisation or a data length indicator.
  const Case cases[] = {
      {4, 0x4000, true, false, false, false, false, false, false, false},
      {4, 0x2000, false, true, false, false, false, false, false, false},
      {4, 0x1000, false, false, true, false, false, false, false, false},
      {4, 0x0040, false, false, false, false, false, true, false, false},
      {4, 0x0008, false, false, false, true, false, false, false, false},
      {4, 0x0004, false, false, false, false, true, false, false, false},
      {4, 0x0002, false, false, false, false, false, false, true, false},
      {4, 0x0001, false, false, false, false, false, false, false, true},
      {3, 0x8000, true, false, false, false, false, false, false, false},
      {3, 0x4000, false, true, false, false, false, false, false, false},
      {3, 0x2000, false, false, true, false, false, false, false, false},
      {3, 0x0080, false, false, false, true, false, false, false, false},
      {3, 0x0040, false, false, false, false, true, false, false, false},
      {3, 0x0020, false, false, false, false, false, true, false, false},
  };
  for (const auto& c : cases) {
    TID3v2Frame frame;
    if (c.version == 4) frame.DecodeFlags4(c.flags); else frame.DecodeFlags3(c.flags);
    // The trace labels any failure with the version and the flag word in hex, since all rows share
    // one loop.
    SCOPED_TRACE(testing::Message() << "2." << int(c.version) << " flags " << std::hex << c.flags);
    EXPECT_EQ(frame.TagAlterPreservation, c.tagAlter);
    EXPECT_EQ(frame.FileAlterPreservation, c.fileAlter);
    EXPECT_EQ(frame.ReadOnly, c.readOnly);
    EXPECT_EQ(frame.Compressed, c.compressed);
    EXPECT_EQ(frame.Encrypted, c.encrypted);
    EXPECT_EQ(frame.GroupingIdentity, c.grouping);
    EXPECT_EQ(frame.Unsynchronised, c.unsynchronised);
    EXPECT_EQ(frame.DataLengthIndicator, c.lengthIndicator);
    // Encoding the decoded fields must give back exactly the one bit that was set.
    EXPECT_EQ(c.version == 4 ? frame.EncodeFlags4() : frame.EncodeFlags3(), c.flags);
  }
}

TEST(ID3v2Load, ExtendedHeaders) {
  TID3v2Tag tag;
  // The flag is set but a frame follows directly.
  ASSERT_EQ(Load(tag, Tag(3, Frame23("TIT2", "\x03T"), 0x40)), id3OK);
  EXPECT_FALSE(tag.ExtendedHeader);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "T");

  // The 2.3 extended header: a size of 10 that leaves out its own four size bytes (2 flag bytes +
  // 4 padding-size bytes + 4 CRC bytes). The flag word 80 00 marks the CRC, and the padding size
  // is 16, matching the zeros after the frame.
  const std::string header3 = std::string("\0\0\0\x0A\x80\x00", 6) + std::string("\0\0\0\x10", 4) + "CRC!";
  ASSERT_EQ(Load(tag, Tag(3, header3 + Frame23("TIT2", "\x03T") + std::string(16, '\0'), 0x40)), id3OK);
  EXPECT_TRUE(tag.ExtendedHeader);
  EXPECT_TRUE(tag.ExtendedHeader3.CRCPresent);
  // Data keeps the padding size and the CRC bytes, but not the size or flag fields.
  EXPECT_EQ(tag.ExtendedHeader3.Data, std::string("\0\0\0\x10", 4) + "CRC!");
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "T");

  // Version 2.4: CRC (5 bytes) and restrictions (1 byte), each after a length byte.
  const std::string header4 = test::Syncsafe(14) + "\x01\x30" + "\x05" + std::string("\x01\x02\x03\x04\x05") +
                              "\x01" + "\xA6";
  ASSERT_EQ(Load(tag, Tag(4, header4 + Frame24("TIT2", "\x03T"), 0x40)), id3OK);
  const auto& ext = tag.ExtendedHeader4;
  EXPECT_TRUE(ext.CRCPresent);
  EXPECT_TRUE(ext.TagRestrictions);
  EXPECT_FALSE(ext.TagIsAnUpdate);
  // 8 is the flag data after the flag byte: the two length bytes plus 5 CRC bytes and 1
  // restriction byte.
  EXPECT_EQ(ext.ExtendedFlagsDataSize, 8);
  // The one restriction byte is kept raw and is also split into the four restriction fields
  // checked below.
  EXPECT_EQ(ext.TagRestrictionsData, 0xA6);
  EXPECT_EQ(ext.TagSizeRestriction, TID3v2ExtendedHeader4TagSizeRestriction::NoMoreThan32FramesAnd40KBTotalTagSize);
  EXPECT_EQ(ext.TextEncodingRestriction, TID3v2ExtendedHeader4TextEncodingRestriction::OnlyEncodedWithISO88591OrUTF8);
  EXPECT_EQ(ext.ImageEncodingRestriction, TID3v2ExtendedHeader4ImageEncodingRestriction::ImagesAreEncodedOnlyWithPNGOrJPEG);
  EXPECT_EQ(ext.ImageSizeRestriction, TID3v2ExtendedHeader4ImageSizeRestriction::AllImagesAre64x64PixelsOrSmaller);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "T");

  // Never written back.
  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  // The saved header has flags 0 and a size covering only the frame. With padding 0 requested,
  // neither the extended header nor any padding is written.
  EXPECT_EQ(out.Bytes().substr(0, 10), test::TagHeader(4, 0, static_cast<uint32_t>(Frame24("TIT2", "\x03T").size())));
}

TEST(ID3v2Load, Version23UnsynchronisationCoversTheWholeTag) {
  // A frame of 255 bytes puts 0xFF in its size field; the data has false syncs too.
  const std::string text = "\x03" + std::string("\xC3\xBF\xFF\xE0\xFF", 5) + std::string(249, 'x');
  const std::string plainFrames = Frame23("PRIV", text) + Frame23("TIT2", "\x03Title");
  // Flag 0x80 in a 2.3 header means the whole frame area, headers included, was unsynchronised.
  // The reader has to undo it before it can read any frame size.
  const std::string bytes = Tag(3, id3v2::ApplyUnsynchronisation(plainFrames), 0x80) + Audio();
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, bytes), id3OK);
  ASSERT_EQ(FrameIDs(tag), (std::vector<std::string>{"PRIV", "TIT2"}));
  EXPECT_EQ(FrameData(tag, "PRIV"), text);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Title");

  // Saved back unchanged.
  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  // The output has no audio, so it is compared with the start of the original bytes. That takes in
  // the unsynchronised frames and the header flag.
  EXPECT_EQ(out.Bytes(), bytes.substr(0, out.Bytes().size()));
}

TEST(ID3v2Load, Version24UnsynchronisedFramesReadThroughAndWriteBackUnchanged) {
  const std::string title = "\x03\xC3\xBF" "ABC";  // "ÿ" in UTF-8 holds 0xBF after 0xC3, none after 0xFF
  // 14 bytes of APIC head, then six image bytes with a false sync and a 0xFF 0x00 pair.
  const std::string picture = std::string("\x00image/jpeg\x00\x03\x00\xFF\xD8\xFF\xE0\xFF\x00", 20);
  // In 2.4, unsynchronisation is per frame: frame flag 0x0002 marks only the APIC frame, whose
  // stored data is unsynchronised, while TIT2 stays plain.
  const std::string body = Frame24("TIT2", title) + Frame24("APIC", id3v2::ApplyUnsynchronisation(picture), 0x0002);
  const std::string bytes = Tag(4, body);
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, bytes), id3OK);
  EXPECT_TRUE(tag.Frames[1].Unsynchronised);
  TMemoryStream cover;
  TID3v2PictureInfo info;
  ASSERT_TRUE(tag.GetUnicodeCoverPictureStream("APIC", cover, info));
  // The picture comes back with the inserted zeros removed.
  EXPECT_EQ(cover.Bytes(), std::string("\xFF\xD8\xFF\xE0\xFF\x00", 6));
  EXPECT_EQ(info.MIMEType, "image/jpeg");
  EXPECT_EQ(info.CoverType, 3);

  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  // The save gives exactly the loaded bytes, so the frame keeps its stored unsynchronised form and
  // its flag.
  EXPECT_EQ(out.Bytes(), bytes);
}

TEST(ID3v2Load, Version22IsConvertedAndSavedAs23) {
  // A 2.2 PIC frame: encoding byte, a three-letter image format, picture type 3, a NUL-ended
  // description, then the image bytes.
  const std::string pic = std::string("\x00JPG\x03" "Cover\x00", 11) + "\xFF\xD8picture";
  const std::string body = Frame22("TT2", std::string("\x00Title\x00", 7)) + Frame22("TP1", std::string("\x00" "Artist", 7)) +
                           Frame22("PIC", pic) + Frame22("XYZ", "unknown") + Frame22("COM", std::string("\x00" "eng\x00Note", 9));
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, Tag(2, body + std::string(10, '\0'))), id3OK);
  EXPECT_EQ(tag.MajorVersion, 2);
  // Known three-letter IDs are mapped to their four-letter forms. XYZ has no mapping and keeps its
  // three letters.
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2", "TPE1", "APIC", "XYZ", "COMM"}));
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Title");
  EXPECT_EQ(tag.GetUnicodeComment("COMM").Text, "Note");
  TMemoryStream cover;
  TID3v2PictureInfo info;
  ASSERT_TRUE(tag.GetUnicodeCoverPictureStream("APIC", cover, info));
  // The three-letter image format is turned into a MIME type.
  EXPECT_EQ(info.MIMEType, "image/jpeg");
  EXPECT_EQ(info.Description, "Cover");
  EXPECT_EQ(info.CoverType, 3);
  EXPECT_EQ(cover.Bytes(), "\xFF\xD8picture");

  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  // Saving changes MajorVersion on the tag object itself, not only in the bytes written.
  EXPECT_EQ(tag.MajorVersion, 3);
  TID3v2Tag again;
  ASSERT_EQ(Load(again, out.Bytes()), id3OK);
  EXPECT_EQ(again.MajorVersion, 3);
  // XYZ has no four-letter ID, so it is not written to the 2.3 tag.
  EXPECT_EQ(FrameIDs(again), (std::vector<std::string>{"TIT2", "TPE1", "APIC", "COMM"}));
}

TEST(ID3v2Load, CompressedFramesReadInflatedAndWriteBackUnchanged) {
  TID3v2Frame frame(MakeFrameID("TIT2"));
  frame.ReplaceData("\x03" + std::string(300, 'a'));
  ASSERT_TRUE(frame.Compress());
  // 300 repeated letters deflate to fewer bytes than went in.
  EXPECT_LT(frame.Size(), 300u);
  // Version 2.3 stores the length before compression as a plain 32-bit number.
  std::string data;
  // DataLengthIndicatorValue, set by Compress, holds the inflated length: 1 encoding byte + 300
  // letters = 301.
  bytes::AppendU32BE(data, frame.DataLengthIndicatorValue);
  // 0x0080 is the 2.3 compression flag, and the data begins with the four length bytes built
  // above.
  const std::string bytes = Tag(3, Frame23("TIT2", data + frame.Stream.Bytes(), 0x0080));
  TID3v2Tag tag;
  ASSERT_EQ(Load(tag, bytes), id3OK);
  EXPECT_TRUE(tag.Frames[0].Compressed);
  EXPECT_EQ(tag.Frames[0].DataLengthIndicatorValue, 301u);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), std::string(300, 'a'));
  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  // The frame is written back still compressed, byte for byte as it was read.
  EXPECT_EQ(out.Bytes(), bytes);

  ASSERT_TRUE(tag.Frames[0].DeCompress());
  EXPECT_EQ(tag.Frames[0].Stream.Bytes(), "\x03" + std::string(300, 'a'));
  // DeCompress swaps the stored bytes for the inflated ones and clears the flag, so a later save
  // writes them uncompressed.
  EXPECT_FALSE(tag.Frames[0].Compressed);
}

TEST(ID3v2Load, InflatingRefusesBrokenAndOversizedStreams) {
  TID3v2Frame frame;
  frame.ReplaceData("\x78\x9C garbage, not deflate");
  // The refusal leaves the stored bytes untouched.
  EXPECT_FALSE(frame.DeCompress());
  EXPECT_EQ(frame.Stream.Bytes(), "\x78\x9C garbage, not deflate");
  frame.Compressed = true;
  // With the flag set on bytes that do not inflate, DecodedData returns an empty string rather
  // than raw bytes.
  EXPECT_EQ(frame.DecodedData(), "");

  // 100 MB of zeros deflate to about 100 KB; more than any frame may hold inflated.
  TID3v2Frame bomb;
  // 100 << 20 is 104,857,600 zero bytes.
  bomb.ReplaceData(std::string(100 << 20, '\0'));
  ASSERT_TRUE(bomb.Compress());
  EXPECT_EQ(bomb.DecodedData(), "");
  // Compress accepts the large input, but neither the read path nor DeCompress will give it back
  // inflated.
  EXPECT_FALSE(bomb.DeCompress());
}

// --- Saving ---

class ID3v2Save : public testing::Test {
 protected:
  // Creates the file in this test's own temporary folder and returns its full path.
  std::string Write(const std::string& name, const std::string& bytes) { return dir_.WriteFile(name, bytes); }
  std::string Read(const std::string& path) { return test::ReadWholeFile(path); }
  test::TTempDir dir_;
};

TEST_F(ID3v2Save, NothingToSave) {
  // A file of audio only, with no tag in front.
  const std::string path = Write("song.mp3", Audio());
  TID3v2Tag tag;
  // An empty tag gives id3NoFrames. Frames that hold no data give id3OnlyEmptyFrames. In both
  // cases the file stays untouched.
  EXPECT_EQ(tag.SaveToFile(path), id3NoFrames);
  tag.AddFrame("TIT2");
  tag.AddFrame("TPE1");
  EXPECT_EQ(tag.SaveToFile(path), id3OnlyEmptyFrames);
  EXPECT_EQ(Read(path), Audio());
}

TEST_F(ID3v2Save, AFileWithoutTagIsRewrittenWithDefaultPadding) {
  const std::string path = Write("song.mp3", Audio());
  TID3v2Tag tag;
  EXPECT_EQ(tag.LoadFromFile(path), id3NoTag);
  ASSERT_TRUE(tag.SetUnicodeText("TIT2", "Песня"));
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  // SetUnicodeText stores encoding 1, a little-endian byte order mark, UTF-16LE text and a
  // two-byte terminator.
  const std::string frames = Frame23("TIT2", "\x01\xFF\xFE" + text::ToUtf16Bytes("Песня", false) + std::string(2, '\0'));
  // A new tag is version 2.3 with 4096 bytes of padding, placed before the untouched audio.
  EXPECT_EQ(Read(path), Tag(3, frames + std::string(4096, '\0')) + Audio());
  // The rewrite must not leave its replacement file behind.
  EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(path)));
}

TEST_F(ID3v2Save, ATagThatFitsIsWrittenInPlaceAndOneByteMoreRewrites) {
  const std::string oldTag = Tag(3, Frame23("TIT2", "\x03Old title") + std::string(50, '\0'));
  const std::string path = Write("song.mp3", oldTag + Audio());
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  // The old tag is 10 + (10 + 10) + 50 = 80 bytes. Without the header and TIT2's frame header, 60
  // bytes remain for frame data.
  const size_t room = oldTag.size() - 10 - 10;  // the frame's header
  // 59 letters plus the encoding byte fill the 60 bytes exactly. The file keeps its length, and no
  // padding is left.
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", std::string(room - 1, 'x')));
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  std::string file = Read(path);
  EXPECT_EQ(file.size(), oldTag.size() + Audio().size());
  EXPECT_EQ(file.substr(oldTag.size()), Audio());
  EXPECT_EQ(tag.PaddingSize, 0u);

  // One byte more no longer fits, so the file is rewritten with the default 4096 bytes of padding.
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", std::string(room, 'x')));
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  file = Read(path);
  EXPECT_EQ(tag.PaddingSize, 4096u);
  EXPECT_EQ(file.size(), oldTag.size() + 1 + 4096 + Audio().size());
  EXPECT_EQ(file.substr(file.size() - Audio().size()), Audio());
}

TEST_F(ID3v2Save, VersionsStayAsLoaded) {
  // 2.4 frame sizes are syncsafe and 2.3 sizes are plain, so a 600-byte frame comes back intact
  // only if each version's size is written the right way.
  for (const uint8_t version : {3, 4}) {
    const std::string frame = version == 3 ? Frame23("TIT2", "\x03T") : Frame24("TIT2", "\x03T");
    const std::string path = Write("v" + std::to_string(version) + ".mp3", Tag(version, frame) + Audio());
    TID3v2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), id3OK);
    ASSERT_TRUE(tag.SetUnicodeText("TALB", std::string(300, 'a')));  // 600 bytes: over 127, syncsafe matters
    ASSERT_EQ(tag.SaveToFile(path), id3OK);
    ASSERT_EQ(tag.LoadFromFile(path), id3OK);
    EXPECT_EQ(tag.MajorVersion, version);
    EXPECT_EQ(tag.GetUnicodeText("TALB"), std::string(300, 'a'));
  }
}

TEST_F(ID3v2Save, AFooterCountsAsPartOfTheOldTag) {
  const std::string body = Frame24("TIT2", "\x03Title") + std::string(20, '\0');
  // The footer repeats the header with "3DI" in place of "ID3". Flag 0x10 announces it in both.
  const std::string footer = "3DI" + test::TagHeader(4, 0x10, static_cast<uint32_t>(body.size())).substr(3);
  const std::string path = Write("footer.mp3", Tag(4, body, 0x10) + footer + Audio());
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  EXPECT_TRUE(tag.FooterPresent);
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", "Other"));
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  const std::string file = Read(path);
  // The new tag fits where header, frames and footer were, so the file keeps its length. The
  // footer's 10 bytes are reused and no footer is written.
  EXPECT_EQ(file.size(), 10 + body.size() + 10 + Audio().size());
  EXPECT_EQ(file.find("3DI"), std::string::npos);
  EXPECT_EQ(file.substr(file.size() - Audio().size()), Audio());
}

// A damaged flag announces a footer that is not there: the audio right after the tag
// stays, first byte included.
TEST_F(ID3v2Save, AFooterFlagWithoutTheFooterKeepsTheAudioAfterTheTag) {
  const std::string body = Frame24("TIT2", "\x03Title") + std::string(20, '\0');
  const std::string path = Write("flagged.mp3", Tag(4, body, 0x10) + Audio());
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", "Other"));
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  const std::string file = Read(path);
  EXPECT_EQ(file.substr(file.size() - Audio().size()), Audio());
  // Only the 10 bytes a real footer would take are left out of the expected size, so no audio is
  // lost.
  EXPECT_EQ(file.size(), 10 + body.size() + Audio().size());
}

TEST_F(ID3v2Save, ATagClaimingMoreThanTheFileIsNotOverwritten) {
  // The header claims 100000 bytes for a tag with one small frame in front of the audio.
  const std::string bytes = test::TagHeader(3, 0, 100000) + Frame23("TIT2", "\x03T") + Audio();
  const std::string path = Write("broken.mp3", bytes);
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", "New"));
  // The save is refused with id3FileError, and the file is left byte for byte as it was.
  EXPECT_EQ(tag.SaveToFile(path), id3FileError);
  EXPECT_EQ(Read(path), bytes);
}

TEST_F(ID3v2Save, AMissingFileIsCreatedWithTheTag) {
  TID3v2Tag tag;
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", "T"));
  const std::string path = dir_ / "new.mp3";
  ASSERT_EQ(tag.SaveToFile(path), id3OK);
  // A created file holds just the tag: header, frame and the default padding.
  EXPECT_EQ(Read(path), Tag(3, Frame23("TIT2", "\x03T") + std::string(4096, '\0')));
}

TEST_F(ID3v2Save, AFailedRewriteLeavesTheFileAsItWas) {
  const std::string bytes = Tag(3, Frame23("TIT2", "\x03T")) + Audio();
  const std::string path = Write("song.mp3", bytes);
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  // 1000 letters cannot fit where the old tag was, so saving must take the rewrite path through a
  // replacement file.
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", std::string(1000, 'x')));

  // The temporary file cannot be created: a folder holds its name.
  std::filesystem::create_directory(ReplacementPathOf(path));
  EXPECT_EQ(tag.SaveToFile(path), id3WriteError);
  EXPECT_EQ(Read(path), bytes);
  // The folder is removed so the later checks in this test are not blocked by it.
  std::filesystem::remove(ReplacementPathOf(path));

  // The disk fills up while the new file is written.
  {
    const std::string big = Tag(3, Frame23("TIT2", "\x03T")) + Audio(300000);
    const std::string bigPath = Write("big.mp3", big);
    TID3v2Tag bigTag;
    ASSERT_EQ(bigTag.LoadFromFile(bigPath), id3OK);
    ASSERT_TRUE(bigTag.SetUTF8Text("TIT2", std::string(1000, 'x')));
    // The limit is set and lifted inside the lambda, so the reads and checks below run without it.
    const int result = [&] {
      const test::TFileSizeLimit limit(100000);
      return bigTag.SaveToFile(bigPath);
    }();
    EXPECT_EQ(result, id3WriteError);
    EXPECT_EQ(Read(bigPath), big);
    // The partly written replacement file is removed after the failed write.
    EXPECT_FALSE(std::filesystem::exists(ReplacementPathOf(bigPath)));
  }

  if (::geteuid() != 0) {  // permissions do not stop root
    // A folder that cannot be written to keeps the replacement file from being created. Mode 0755
    // is restored before the file is read and the folder is cleaned up.
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0555), 0);
    EXPECT_EQ(tag.SaveToFile(path), id3WriteError);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    EXPECT_EQ(Read(path), bytes);
  }
}

TEST_F(ID3v2Save, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  const std::string bytes = Tag(3, Frame23("TIT2", "\x03T")) + Audio();
  const std::string path = Write("song.mp3", bytes);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  TID3v2Tag tag;
  ASSERT_EQ(tag.LoadFromFile(path), id3OK);
  // One letter fits in the old tag and is written in place. 1000 letters force a rewrite. Both
  // must be refused.
  for (const size_t length : {size_t{1}, size_t{1000}}) {  // in place, rewritten
    ASSERT_TRUE(tag.SetUTF8Text("TIT2", std::string(length, 'x')));
    // errno is cleared first so a value left from an earlier call cannot pass the check.
    errno = 0;
    EXPECT_NE(tag.SaveToFile(path), id3OK);
    EXPECT_EQ(errno, kReadOnlyFile);
    EXPECT_EQ(Read(path), bytes);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // A refused save must not change the file's mode either.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
  }
}

TEST_F(ID3v2Save, ARewriteWaitsWhileAnotherProcessWritesTheFile) {
  const std::string bytes = Tag(3, Frame23("TIT2", "\x03T")) + Audio();
  const std::string path = Write("song.mp3", bytes);
  TID3v2Tag tag;
  {
    // While the writer exists, it holds the file and the rewrite returns id3FileBusy.
    test::TWriterProcess writer(path);
    ASSERT_TRUE(writer.Holding());
    ASSERT_EQ(tag.LoadFromFile(path), id3OK);
    ASSERT_TRUE(tag.SetUTF8Text("TIT2", std::string(1000, 'x')));
    EXPECT_EQ(tag.SaveToFile(path), id3FileBusy);
  }
  EXPECT_EQ(Read(path), bytes);
  // Once the writer is gone at the end of the scope, the same save succeeds.
  EXPECT_EQ(tag.SaveToFile(path), id3OK);
}

TEST_F(ID3v2Save, ARewriteKeepsPermissionsAndSymbolicLinks) {
  // Write creates the music subfolder, and the target starts as audio with no tag.
  const std::string target = Write("music/song.mp3", Audio());
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  const std::string link = dir_ / "link.mp3";
  std::filesystem::create_symlink(target, link);
  TID3v2Tag tag;
  ASSERT_TRUE(tag.SetUTF8Text("TIT2", "T"));
  // Saving through the link must change the target and leave the link itself a symbolic link.
  ASSERT_EQ(tag.SaveToFile(link), id3OK);
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The target keeps its 0640 mode after the rewrite.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(tag.LoadFromFile(target), id3OK);
  EXPECT_EQ(tag.GetUnicodeText("TIT2"), "T");
}

TEST_F(ID3v2Save, UnsynchronisedTagsRoundTrip) {
  const std::string picture = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\xFF\x00\xFF", 13);
  for (const uint8_t version : {3, 4}) {
    SCOPED_TRACE(int(version));
    const std::string path = Write("u" + std::to_string(version) + ".mp3", Audio());
    TID3v2Tag tag;
    tag.MajorVersion = version;
    // U+00FF in UTF-16LE gives 0xFF 0x00, a pair that unsynchronisation must change.
    ASSERT_TRUE(tag.SetUnicodeText("TIT2", "ÿ Заголовок"));  // U+00FF is FF 00 in UTF-16LE
    TMemoryStream pictureStream(picture);
    ASSERT_TRUE(tag.SetUnicodeCoverPictureFromStream("APIC", "", pictureStream, "image/jpeg", 3));
    ASSERT_TRUE(tag.ApplyUnsynchronisationOnAllFrames());
    ASSERT_EQ(tag.SaveToFile(path), id3OK);

    const std::string file = Read(path);
    // Byte 5 is the header's flag byte, and 0x80 marks an unsynchronised tag for both versions.
    EXPECT_EQ(static_cast<uint8_t>(file[5]) & 0x80, 0x80);
    // Only the bytes between the 10-byte header and the audio are scanned for false syncs.
    const std::string tagBytes = file.substr(10, file.size() - Audio().size() - 10);
    for (size_t i = 0; i + 1 < tagBytes.size(); ++i)
      if (static_cast<uint8_t>(tagBytes[i]) == 0xFF) {
        EXPECT_LT(static_cast<uint8_t>(tagBytes[i + 1]), 0xE0) << i;
      }

    TID3v2Tag again;
    ASSERT_EQ(again.LoadFromFile(path), id3OK);
    EXPECT_EQ(again.GetUnicodeText("TIT2"), "ÿ Заголовок");
    TMemoryStream cover;
    TID3v2PictureInfo info;
    ASSERT_TRUE(again.GetUnicodeCoverPictureStream("APIC", cover, info));
    EXPECT_EQ(cover.Bytes(), picture);
    // The reloaded tag and the tag it was saved from give the same CRC.
    EXPECT_EQ(again.CalculateTagCRC32(), tag.CalculateTagCRC32());

    ASSERT_TRUE(again.RemoveUnsynchronisationOnAllFrames());
    ASSERT_EQ(again.SaveToFile(path), id3OK);
    // After removal the flag is clear, and the text still loads unchanged.
    EXPECT_EQ(static_cast<uint8_t>(Read(path)[5]) & 0x80, 0);
    ASSERT_EQ(again.LoadFromFile(path), id3OK);
    EXPECT_EQ(again.GetUnicodeText("TIT2"), "ÿ Заголовок");
  }
}

TEST_F(ID3v2Save, A24HeaderClaimsUnsynchronisationOnlyWhenEveryFrameHasIt) {
  TID3v2Tag tag;
  tag.MajorVersion = 4;
  ASSERT_TRUE(tag.SetUnicodeText("TIT2", "ÿ"));
  ASSERT_TRUE(tag.ApplyUnsynchronisationOnAllFrames());
  // Set after the apply call, this new frame has no unsynchronisation.
  ASSERT_TRUE(tag.SetUnicodeText("TPE1", "ÿ"));  // a new frame, written plain
  TMemoryStream out;
  ASSERT_EQ(tag.SaveToStream(out, 0), id3OK);
  // One plain frame is enough to keep the 2.4 header flag clear. Each frame's own flag still tells
  // the reader how to read it.
  EXPECT_EQ(static_cast<uint8_t>(out.Bytes()[5]) & 0x80, 0);
  TID3v2Tag again;
  ASSERT_EQ(Load(again, out.Bytes()), id3OK);
  EXPECT_EQ(again.GetUnicodeText("TIT2"), "ÿ");
  EXPECT_EQ(again.GetUnicodeText("TPE1"), "ÿ");
}

// --- Frame list ---

TEST(ID3v2Frames, ListOperations) {
  TID3v2Tag tag;
  // AddFrame appends and returns the new frame's index, even when the ID is already there.
  EXPECT_EQ(tag.AddFrame("TIT2"), 0);
  EXPECT_EQ(tag.AddFrame("COMM"), 1);
  EXPECT_EQ(tag.AddFrame("COMM"), 2);
  EXPECT_EQ(tag.InsertFrame("TPE1", 1), 1);
  // An index past the end appends the frame, so 99 becomes 4.
  EXPECT_EQ(tag.InsertFrame("TALB", 99), 4);
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TIT2", "TPE1", "COMM", "COMM", "TALB"}));
  // FrameExists returns the first match and compares IDs case-sensitively.
  EXPECT_EQ(tag.FrameExists("COMM"), 2);
  EXPECT_EQ(tag.FrameExists("comm"), -1);
  EXPECT_EQ(tag.FrameTypeCount("COMM"), 2);
  // Deleting by ID removes only the first COMM, at index 2. Deleting by index removes TIT2. Index
  // 7 is past the end and fails.
  EXPECT_TRUE(tag.DeleteFrame("COMM"));
  EXPECT_TRUE(tag.DeleteFrame(0));
  EXPECT_FALSE(tag.DeleteFrame(7));
  EXPECT_EQ(FrameIDs(tag), (std::vector<std::string>{"TPE1", "COMM", "TALB"}));
  tag.DeleteAllFrames();
  EXPECT_EQ(tag.FrameCount(), 0);
}

TEST(ID3v2Frames, Sizes) {
  TID3v2Tag tag;
  tag.SetRawText("TIT2", "abc");
  tag.SetRawText("TPE1", "de");
  // Encryption and grouping each add one byte to the frame, so TPE1's two data bytes count as 4 in
  // the full frame size.
  tag.Frames[1].Encrypted = true;
  tag.Frames[1].GroupingIdentity = true;
  tag.AddFrame("XY");  // invalid: neither counted nor written
  // The invalid frame is given data so the sums below show that its size is left out.
  tag.Frames[2].Stream = TMemoryStream("zzz");
  // 3 + 2: the total is the raw data of the two valid frames, without headers or the extra flag
  // bytes.
  EXPECT_EQ(tag.CalculateTotalFramesSize(), 5u);
  EXPECT_EQ(tag.FullFrameSize(1), 4u);
  // 10 header bytes, 100 padding bytes, then each valid frame with its 10-byte frame header: 13
  // for TIT2 and 14 for TPE1.
  EXPECT_EQ(tag.CalculateTagSize(100), 10u + 100 + (10 + 3) + (10 + 4));
}
}  // namespace
}  // namespace bd
