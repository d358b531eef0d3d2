// Folder listings read the texts and the stream of a song and step over its pictures:
// the same texts as a whole load, without reading the picture bytes.

#include "formats/FlacTagLibrary.h"
#include "formats/ID3v2Library.h"
#include "formats/MP4TagLibrary.h"
#include "formats/OggVorbisAndOpusTagLibrary.h"
#include "base/Base64.h"
#include "base/Bytes.h"
#include "ID3v2TestSupport.h"
#include "TestSupport.h"
#include "VorbisFixtures.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

constexpr size_t kPictureSize = 300 * 1024;
// Headers, texts and a look at the first audio: far less than one picture.
constexpr size_t kMostBytesBesidesThePicture = 16 * 1024;

std::string PictureBytes() { return "\xFF\xD8\xFF\xE0" + std::string(kPictureSize - 4, '\x5A'); }

// A memory stream that counts the bytes read through it.
class TCountingStream final : public TStream {
 public:
  explicit TCountingStream(std::string bytes) : bytes_(std::move(bytes)) {}

  size_t Read(void* buffer, size_t count) override {
    const size_t n = bytes_.Read(buffer, count);
    bytesRead_ += n;
    return n;
  }
  size_t Write(const void*, size_t) override { return 0; }
  bool Seek(int64_t position) override { return bytes_.Seek(position); }
  int64_t Position() const override { return bytes_.Position(); }
  int64_t Size() const override { return bytes_.Size(); }
  bool Truncate(int64_t) override { return false; }

  size_t BytesRead() const { return bytesRead_; }

 private:
  TMemoryStream bytes_;
  size_t bytesRead_ = 0;
};

struct TID3v2Layout {
  uint8_t Version;
  std::string (*Frame)(std::string_view id, std::string_view data);
  std::string_view Title, Picture, Artist;
  std::string PictureHeader;  // before the picture bytes
};

std::string Frame23Plain(std::string_view id, std::string_view data) { return test::Frame23(id, data); }
std::string Frame24Plain(std::string_view id, std::string_view data) { return test::Frame24(id, data); }

TEST(PictureSkip, ID3v2TagsOfEveryVersionKeepTheirTextsAroundASkippedPicture) {
  const TID3v2Layout layouts[] = {
      {2, test::Frame22, "TT2", "PIC", "TP1", std::string("\0JPG\x03\0", 6)},
      {3, Frame23Plain, "TIT2", "APIC", "TPE1", std::string("\0image/jpeg\0\x03\0", 14)},
      {4, Frame24Plain, "TIT2", "APIC", "TPE1", std::string("\0image/jpeg\0\x03\0", 14)},
  };
  for (const TID3v2Layout& layout : layouts) {
    SCOPED_TRACE(static_cast<int>(layout.Version));
    const std::string file = test::Tag(layout.Version, layout.Frame(layout.Title, std::string("\0Title", 6)) +
                                                           layout.Frame(layout.Picture, layout.PictureHeader + PictureBytes()) +
                                                           layout.Frame(layout.Artist, std::string("\0Artist", 7))) +
                             test::Audio();
    TCountingStream whole(file);
    TID3v2Tag full;
    ASSERT_EQ(full.LoadFromFile(whole, "song.mp3"), id3OK);
    ASSERT_GE(full.FrameExists("APIC"), 0) << "the picture is there to be skipped";

    TCountingStream listed(file);
    TID3v2Tag tag;
    tag.SkipPictureData = true;
    ASSERT_EQ(tag.LoadFromFile(listed, "song.mp3"), id3OK);
    EXPECT_EQ(tag.GetUnicodeText("TIT2"), "Title");
    EXPECT_EQ(tag.GetUnicodeText("TPE1"), "Artist");
    EXPECT_EQ(tag.FrameExists("APIC"), -1);
    EXPECT_EQ(tag.Size, full.Size);
    EXPECT_EQ(listed.Position(), whole.Position()) << "the audio is looked for where a whole load looks";
    EXPECT_LT(listed.BytesRead(), kMostBytesBesidesThePicture);
  }
}

std::string U32(uint32_t value) {
  std::string out;
  bytes::AppendU32BE(out, value);
  return out;
}
std::string Atom(std::string_view type, std::string_view payload) {
  return U32(static_cast<uint32_t>(payload.size() + 8)) + std::string(type) + std::string(payload);
}
std::string DataAtom(uint32_t type, std::string_view payload) { return Atom("data", U32(type) + U32(0) + std::string(payload)); }

TEST(PictureSkip, MP4CoverItemsKeepTheirPlaceWithoutTheirPictures) {
  const std::string handler = Atom("hdlr", U32(0) + U32(0) + "mdirappl" + std::string(9, '\0'));
  const std::string items = Atom("\xA9nam", DataAtom(kMP4DataText, "Title")) +
                            Atom("covr", DataAtom(kMP4DataJPEG, PictureBytes()) + DataAtom(kMP4DataJPEG, PictureBytes())) +
                            Atom("\xA9" "ART", DataAtom(kMP4DataText, "Artist"));
  const std::string file = Atom("ftyp", std::string("M4A ") + U32(0) + "M4A mp42isom") +
                           Atom("moov", Atom("udta", Atom("meta", U32(0) + handler + Atom("ilst", items))));
  TCountingStream listed(file);
  TMP4Tag tag;
  tag.SkipPictureData = true;
  ASSERT_EQ(tag.LoadFromFile(listed, "song.m4a"), mp4OK);
  EXPECT_EQ(tag.GetText(TAtomName("©nam")), "Title");
  EXPECT_EQ(tag.GetText(TAtomName("©ART")), "Artist");
  const TMP4Atom* cover = tag.FindAtom(TAtomName("covr"));
  ASSERT_NE(cover, nullptr);
  ASSERT_EQ(cover->Count(), 2);
  EXPECT_EQ(cover->Datas().front()->DataType, kMP4DataJPEG);
  EXPECT_TRUE(cover->Datas().front()->Data.empty());
  EXPECT_LT(listed.BytesRead(), kMostBytesBesidesThePicture);

  // A picture cut short by the end of the file is damage a skip finds as a read does.
  const std::string cut = file.substr(0, file.size() - kPictureSize);
  TCountingStream forWhole(cut), forSkipped(cut);
  TMP4Tag whole, skipped;
  skipped.SkipPictureData = true;
  EXPECT_EQ(skipped.LoadFromFile(forSkipped, "song.m4a"), whole.LoadFromFile(forWhole, "song.m4a"));
  EXPECT_EQ(skipped.Count(), whole.Count());
}

TEST(PictureSkip, FlacPictureBlocksAreLeftOutAndTheRestIsAsAWholeLoadReadsIt) {
  test::TTempDir dir;
  const std::string path = dir.WriteFile(
      "song.flac", test::NativeFlac({{kFlacPicture, "picture header " + PictureBytes()},
                                     {kFlacVorbisComment, test::CommentList("vendor", {"TITLE=Title", "ARTIST=Artist"})},
                                     {kFlacPicture, "another " + PictureBytes()}}));
  TFlacTag full, listed;
  listed.SkipPictureData = true;
  const int result = full.LoadFromFile(path);
  ASSERT_EQ(listed.LoadFromFile(path), result);
  ASSERT_EQ(full.CoverArtCount(), 2) << "the pictures are there to be skipped";
  EXPECT_EQ(listed.CoverArtCount(), 0);
  EXPECT_EQ(listed.Tags.Count(), full.Tags.Count());
  EXPECT_EQ(listed.VendorText(), full.VendorText());
  EXPECT_EQ(listed.AudioOffset(), full.AudioOffset());
  EXPECT_EQ(listed.Bitrate(), full.Bitrate());
  EXPECT_EQ(listed.Loaded, full.Loaded);
}

// Vorbis and Opus comment packets with a picture between texts, another in the old
// COVERART comment, and a name in lower case.
std::vector<std::string> OggComments() {
  const std::string picture = base64::Encode(PictureBytes());
  return {"TITLE=Title", "METADATA_BLOCK_PICTURE=" + picture, "Artist=Artist", "coverart=" + picture, "COMMENT=after"};
}

std::string VorbisWithCommentPacket(const std::string& packet) {
  return test::OggPages({test::VorbisIdentification(2, 44100, 128000)}, test::kSerial) +
         test::OggPagesSharing({packet, test::SetupPacket(3000)}, test::kSerial, 1, 17);
}

struct TOggLoads {
  bool Loaded = false;
  size_t ListingBytes = 0;  // read by the listing
};

// Loads `file` whole and for a listing: both must succeed or fail alike, and the listing
// must hold what the whole load holds but the pictures.
TOggLoads ExpectListingAsWholeLoad(const std::string& file) {
  TCountingStream forWhole(file), forListing(file);
  TOpusTag whole, listed;
  listed.SkipPictureData = true;
  const bool loaded = whole.LoadFromStream(forWhole) == opusOK;
  EXPECT_EQ(listed.LoadFromStream(forListing) == opusOK, loaded);
  std::vector<std::string> wholeTexts, listedTexts;
  for (const TOpusTagFrame& frame : whole.Frames)
    if (frame.Name != kPictureCommentName && frame.Name != "COVERART") wholeTexts.push_back(frame.Name + "=" + frame.Stream);
  for (const TOpusTagFrame& frame : listed.Frames) listedTexts.push_back(frame.Name + "=" + frame.Stream);
  EXPECT_EQ(listedTexts, wholeTexts);
  EXPECT_EQ(listed.VendorString, whole.VendorString);
  EXPECT_EQ(listed.Format, whole.Format);
  EXPECT_EQ(listed.Info.TagEndPos, whole.Info.TagEndPos);
  EXPECT_EQ(listed.Info.HeaderOggPageCount, whole.Info.HeaderOggPageCount);
  EXPECT_EQ(listed.VorbisData.LacingValues, whole.VorbisData.LacingValues);
  EXPECT_EQ(listed.VorbisData.Data, whole.VorbisData.Data);
  return {loaded, forListing.BytesRead()};
}

// The listing reads only the headers of the pictures' pages. The pages that hold texts
// are read whole, so the bound is a share of the file: two pictures make most of it.
TEST(PictureSkip, OggPictureCommentsAreSteppedOverAcrossTheirPages) {
  for (const std::string& file : {test::VorbisFile(OggComments()).Bytes(), test::OpusFile(OggComments()).Bytes()}) {
    TOpusTag whole;
    TMemoryStream stream(file);
    ASSERT_EQ(whole.LoadFromStream(stream), opusOK);
    ASSERT_EQ(whole.FrameTypeCount(kPictureCommentName), 1) << "the pictures are there to be skipped";
    ASSERT_EQ(whole.FrameTypeCount("COVERART"), 1);
    const TOggLoads loads = ExpectListingAsWholeLoad(file);
    EXPECT_TRUE(loads.Loaded);
    EXPECT_LT(loads.ListingBytes, file.size() / 5);
  }
}

// Small pages, cut after every few bytes: through page headers, lacing values, comment
// lengths and the picture.
TEST(PictureSkip, OggFilesCutAnywhereLoadForAListingAsWhole) {
  const std::string picture = base64::Encode(std::string(12000, 'p'));
  const std::string file =
      test::VorbisFile({"TITLE=Title", "METADATA_BLOCK_PICTURE=" + picture, "ARTIST=Artist"}, 3000, 5).Bytes();
  for (size_t cut = 0; cut <= file.size(); cut += 37) {
    SCOPED_TRACE(cut);
    ExpectListingAsWholeLoad(file.substr(0, cut));
  }
}

TEST(PictureSkip, OggPicturesCutShortFailAsAWholeLoadFails) {
  std::string packet = test::VorbisComments(OggComments());
  // A picture that claims more than the packet holds ends the list there.
  const size_t picture = packet.find("METADATA_BLOCK_PICTURE=");
  const std::string longer = [&] {
    std::string length;
    bytes::AppendU32LE(length, static_cast<uint32_t>(packet.size()));
    return length;
  }();
  std::string overlong = packet;
  overlong.replace(picture - 4, 4, longer);
  EXPECT_TRUE(ExpectListingAsWholeLoad(VorbisWithCommentPacket(overlong)).Loaded);
  // Pages that end inside the picture leave no comment header at all, and so does a page
  // of another stream among them, even though the packet goes on after it.
  const std::string file = VorbisWithCommentPacket(packet);
  EXPECT_FALSE(ExpectListingAsWholeLoad(file.substr(0, file.size() / 2)).Loaded);
  const std::vector<test::TPage> pages = test::SplitPages(file);
  std::string foreign = pages[0].bytes + pages[1].bytes + test::OggPages({"other"}, test::kSerial + 1);
  for (size_t i = 2; i < pages.size(); ++i) foreign += pages[i].bytes;
  EXPECT_FALSE(ExpectListingAsWholeLoad(foreign).Loaded);
}

// A tag read for a listing lacks its pictures: a save of it would take them out of the file.
TEST(PictureSkip, TagsLoadedWithoutTheirPicturesAreNeverSaved) {
  test::TTempDir dir;
  const std::string mp3 = dir.WriteFile(
      "song.mp3", test::Tag(3, test::Frame23("TIT2", std::string("\0Title", 6)) +
                                   test::Frame23("APIC", std::string("\0image/jpeg\0\x03\0", 14) + PictureBytes())) +
                      test::Audio());
  const std::string flac = dir.WriteFile(
      "song.flac", test::NativeFlac({{kFlacVorbisComment, test::CommentList("vendor", {"TITLE=Title"})},
                                     {kFlacPicture, "picture header " + PictureBytes()}}));
  const std::string handler = Atom("hdlr", U32(0) + U32(0) + "mdirappl" + std::string(9, '\0'));
  const std::string m4a = dir.WriteFile(
      "song.m4a", Atom("ftyp", std::string("M4A ") + U32(0) + "M4A mp42isom") +
                      Atom("moov", Atom("udta", Atom("meta", U32(0) + handler +
                                                                 Atom("ilst", Atom("covr", DataAtom(kMP4DataJPEG, PictureBytes())))))));
  const auto savesNothing = [](auto tag, const std::string& path, int ok) {
    SCOPED_TRACE(path);
    const std::string before = test::ReadWholeFile(path);
    tag.SkipPictureData = true;
    ASSERT_EQ(tag.LoadFromFile(path), ok);
    EXPECT_NE(tag.SaveToFile(path), ok);
    EXPECT_EQ(test::ReadWholeFile(path), before);
  };
  const std::string ogg = dir.WriteFile("song.ogg", test::VorbisFile(OggComments()).Bytes());
  savesNothing(TID3v2Tag{}, mp3, id3OK);
  savesNothing(TFlacTag{}, flac, flacOK);
  savesNothing(TMP4Tag{}, m4a, mp4OK);
  savesNothing(TOpusTag{}, ogg, opusOK);
}

// The last page is looked for near the end first, then as far back as a page can be.
TEST(PictureSkip, OggDurationComesFromTheLastPageWhereverBeforeTheEndItIs) {
  test::TTempDir dir;
  const std::string song = test::VorbisFile({"TITLE=Title"}).Bytes();
  TOggVorbis plain;
  ASSERT_TRUE(plain.LoadFromFile(dir.WriteFile("plain.ogg", song)));
  ASSERT_GT(plain.Duration(), 0);
  for (const size_t trailing : {size_t{100}, size_t{20000}, size_t{60000}}) {
    SCOPED_TRACE(trailing);
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.LoadFromFile(dir.WriteFile("trailing.ogg", song + std::string(trailing, '\x11'))));
    EXPECT_DOUBLE_EQ(ogg.Duration(), plain.Duration());
  }
}

}  // namespace
}  // namespace bd
