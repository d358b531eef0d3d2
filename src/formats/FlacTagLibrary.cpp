/*
 * Reads and writes the metadata of FLAC streams, stored natively or in Ogg, behind an optional
 * ID3v2 tag. Read skips that tag, lets OpenStream check the STREAMINFO and pick a block source for
 * the stream type, then walks the remaining blocks with ReadBlocks: comments go to Tags, pictures
 * and other blocks are kept, and the offsets and sizes of the comments and first padding are
 * recorded. SaveToFile reads the file again without loading, which refreshes those offsets but
 * keeps the tags and pictures held in memory. The native writer then picks one of three plans from
 * the refreshed offsets, and the Ogg writer sizes a padding packet so that the new header pages
 * fit the room of the old ones.
 */
#include "formats/FlacTagLibrary.h"

#include "base/Bytes.h"
#include "base/SafeFile.h"
#include "formats/ID3v2Library.h"
#include "formats/OggStream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace bd {

namespace {

constexpr std::string_view kNativeMarker = "fLaC";
constexpr std::string_view kOggFlacSignature = "\x7F" "FLAC";
constexpr size_t kNativeHeaderSize = 42;       // "fLaC", the STREAMINFO header and body
constexpr size_t kOggFlacHeaderSize = 51;      // mapping header, then the same 42 bytes
constexpr size_t kOggFlacMarkerOffset = 9;     // where those 42 bytes start in it
// Offset of the 16-bit big-endian count of header packets inside the Ogg mapping packet, which
// OggFirstPacket rewrites.
constexpr size_t kOggFlacPacketCountOffset = 7;
constexpr uint8_t kOggFlacMajorVersion = 1;
constexpr size_t kBlockHeaderSize = 4;
// The top bit of a block header's first byte flags the last metadata block; the low seven bits
// hold the type.
constexpr uint8_t kLastBlock = 0x80;
// The 24-bit length field limits a block body to 16777215 bytes; comments, pictures and padding
// are all checked or capped against this.
constexpr uint32_t kMaxBlockLength = 0xFFFFFF;
// IsBlockBoundary and ReadBlocks take any type above this as something other than metadata.
constexpr uint8_t kMaxKnownBlockType = kFlacPicture;
// Vendor string written when the tag has none of its own.
constexpr std::string_view kDefaultVendor = "reference libFLAC 1.1.0 20030126";
// The Ogg writer looks for a padding packet that makes the header pages fit from this size.
constexpr int64_t kSmallestOggPadding = 5;
// Translates the outcome of ReplaceFileRegions and ReplaceOggHeaderPages into this library's flac
// codes through CodeIn.
constexpr TReplaceCodes kReplaceCodes{flacOK, flacInUse, flacCannotOpen, flacCannotCreateTemporary, flacFailed,
                                      flacFailed};

// Example: type 1 with the last flag and a length of 10 gives the bytes 0x81 0x00 0x00 0x0A.
std::string BlockHeader(uint8_t type, bool last, uint64_t length) {
  std::string header;
  bytes::AppendU8(header, static_cast<uint8_t>(type | (last ? kLastBlock : 0)));
  bytes::AppendU24BE(header, static_cast<uint32_t>(length));
  return header;
}

std::string Block(uint8_t type, bool last, std::string_view body) { return BlockHeader(type, last, body.size()) + std::string(body); }

// Where a metadata block ends, the next block's header or, after the last one, the sync
// code of the first audio frame follows.
bool IsBlockBoundary(std::string_view next, bool last) {
  // With fewer than two bytes left, neither a header nor a frame sync can be seen, so a block
  // ending at the very end of the data is not taken as a boundary.
  if (next.size() < 2) return false;
  const auto first = static_cast<uint8_t>(next[0]);
  const auto second = static_cast<uint8_t>(next[1]);
  // After the last block the bytes must be 0xFF then 0xF8 or 0xF9 (the mask drops the low bit);
  // otherwise the next byte, with its last flag stripped, must be a known block type.
  return last ? first == 0xFF && (second & 0xFE) == 0xF8 : (first & ~kLastBlock) <= kMaxKnownBlockType;
}

// The first block must be a STREAMINFO of its one possible size; other bytes there are
// no stream we can read or write.
bool IsStreamInfo(std::string_view block) {
  // The caller passes the bytes after the marker, at least the 4 header bytes; the length must be
  // 42 - 4 - 4 = 34.
  return (static_cast<uint8_t>(block[0]) & ~kLastBlock) == kFlacStreamInfo &&
         bytes::U24BE(block.data() + 1) == kNativeHeaderSize - kNativeMarker.size() - kBlockHeaderSize;
}

// Header plus `length` zero bytes; `length` must not be negative.
std::string PaddingBlock(bool last, int64_t length) {
  return BlockHeader(kFlacPadding, last, static_cast<uint64_t>(length)) + std::string(static_cast<size_t>(length), '\0');
}

}  // namespace

// --- Comments ---

std::string GetAsText(const TVorbisComment& comment) {
  // Only text comments have text; binary ones give an empty string.
  if (comment.Format != vcfText) return {};
  std::string value = comment.Stream;
  // NUL bytes are dropped before FrameText sees the value.
  std::erase(value, '\0');
  return FrameText(value);
}

// --- Metadata block sources ---

// The metadata blocks after STREAMINFO one after another: a header, then its body read or
// skipped.
class TFlacTag::TBlockSource {
 public:
  virtual ~TBlockSource() = default;
  // False where the metadata ends before its last block.
  virtual bool NextHeader(std::string& header) = 0;
  // In Ogg, ReadBody and SkipBody succeed only when the current packet holds exactly the declared
  // length.
  virtual bool ReadBody(uint32_t length, std::string& body) = 0;
  virtual bool SkipBody(uint32_t length) = 0;
  // A comment body; may be longer than `length` where a writer declared too short a block.
  virtual bool ReadCommentBody(uint32_t length, bool /*last*/, std::string& body) { return ReadBody(length, body); }
  // Offset of the next byte: in the file, or in the header packets' data for Ogg.
  virtual int64_t Offset() const = 0;
  // Where the audio starts once the last block was read; -1 when metadata and audio
  // cannot be told apart.
  virtual int64_t AudioOffset() const = 0;
};

// Reads the blocks straight from the file, starting right after the 42 bytes of marker and
// STREAMINFO.
class TFlacTag::TNativeBlocks final : public TBlockSource {
 public:
  explicit TNativeBlocks(TStream& file) : file_(file) {}

  bool NextHeader(std::string& header) override { return file_.ReadBytes(header, kBlockHeaderSize); }
  bool ReadBody(uint32_t length, std::string& body) override { return file_.ReadBytes(body, length); }
  bool SkipBody(uint32_t length) override { return file_.Skip(length); }
  int64_t Offset() const override { return file_.Position(); }
  // Native audio follows the last block directly, so it starts at the current position.
  int64_t AudioOffset() const override { return file_.Position(); }

  bool ReadCommentBody(uint32_t length, bool last, std::string& body) override {
    // Kept so the body can be read again from its start.
    const int64_t start = file_.Position();
    if (!ReadBody(length, body)) return false;
    TVorbisCommentsView view;
    // A body that parses completely shows the declared length was right.
    if (ParseVorbisComments(body, view) && view.Complete) return true;
    // Some writers stored a wrong, too short length: when the declared comments do fit
    // the file and a block or the audio follows them, the block really ends there.
    std::string longer;
    file_.Seek(start);
    // Reads up to the rest of the file, capped at the largest block length, and takes the longer
    // body only when the whole comment structure parses and the bytes right after it look like a
    // block header or, for the last block, a frame sync.
    if (file_.ReadBytes(longer, static_cast<size_t>(std::min<int64_t>(file_.Remaining(), kMaxBlockLength))) &&
        ParseVorbisComments(longer, view) && view.Complete &&
        IsBlockBoundary(std::string_view(longer).substr(view.Size), last)) {
      // Trimmed to the size the comments actually take.
      longer.resize(view.Size);
      body = std::move(longer);
    }
    // Leaves the stream right after the body used; e.g. declared 100 bytes but comments of 120
    // leave it at start + 120, where the next block begins.
    return file_.Seek(start + static_cast<int64_t>(body.size()));
  }

 private:
  TStream& file_;
};

// Ogg FLAC: every metadata block is one packet.
class TFlacTag::TOggBlocks final : public TBlockSource {
 public:
  // pages_ must be built before packets_, which reads through it; the members are declared in that
  // order, so they are initialised in that order.
  explicit TOggBlocks(TStream& file) : file_(file), pages_(file), packets_(pages_) {}

  TOGGStream& Pages() { return pages_; }
  TOggPacketReader& Packets() { return packets_; }

  bool NextHeader(std::string& header) override {
    // offset_ adds up the sizes of the packets read so far, so it counts bytes in the header
    // packets' data rather than in the file.
    offset_ += static_cast<int64_t>(packet_.size());
    // A packet too short for a block header ends the metadata as a failure.
    if (!packets_.ReadPacket(packet_) || packet_.size() < kBlockHeaderSize) return false;
    header = packet_.substr(0, kBlockHeaderSize);
    return true;
  }
  bool ReadBody(uint32_t length, std::string& body) override {
    if (!SkipBody(length)) return false;
    body = packet_.substr(kBlockHeaderSize);
    return true;
  }
  // A packet must be exactly a header plus the declared length; any mismatch fails the read.
  bool SkipBody(uint32_t length) override { return packet_.size() == kBlockHeaderSize + length; }
  // offset_ is the start of the current packet, so this is where its body starts.
  int64_t Offset() const override { return offset_ + static_cast<int64_t>(kBlockHeaderSize); }
  // The audio must start on a page of its own.
  int64_t AudioOffset() const override { return packets_.Pending().Empty() ? file_.Position() : -1; }

 private:
  TStream& file_;
  TOGGStream pages_;
  TOggPacketReader packets_;
  std::string packet_;
  int64_t offset_ = 0;
};

// --- Reading ---

void TFlacTag::Clear() {
  // Clears the tag as well: comments, vendor, pictures and tag size.
  ResetStream();
  VendorString.clear();
  FTagSize = 0;
  FExists = false;
  Tags.Clear();
  MetaBlocksCoverArts.clear();
  Loaded = false;
}

// Resets only what comes from the file, keeping Tags, MetaBlocksCoverArts and VendorString, so a
// save's re-read does not lose what the caller set.
void TFlacTag::ResetStream() {
  FHeader.clear();
  OggFlacHeader.clear();
  StreamType = fstUnknown;
  FID3v2Size = 0;
  FChannels = 0;
  FSampleRate = 0;
  FBitsPerSample = 0;
  FSamples = 0;
  FFileLength = 0;
  FAudioOffset = 0;
  FBitrate = 0;
  FVCOffset = 0;
  FVorbisIndex = 0;
  FVorbisBlocks = 0;
  FPadding = 0;
  FPaddingIndex = 0;
  FPaddingLast = false;
  FPaddingFragments = false;
  FMetaBlocksSize = 0;
  FFirstPageSize = 0;
  // Pictures as found in the file during a save's re-read, compared with the tag's own by
  // PicturesMatchFile.
  filePictures_.clear();
  aMetaBlockOther.clear();
  Loaded = false;
}

int TFlacTag::LoadFromFile(const std::string& FileName) {
  // Clear first, so that the tags and pictures come from this file only.
  Clear();
  return Read(FileName, true);
}

int TFlacTag::Read(const std::string& fileName, bool loading) {
  ResetStream();
  auto file = TFileStream::Open(fileName, TOpenMode::Read);
  if (!file) return flacCannotOpen;
  FFileLength = file->Size();
  // Every offset kept afterwards counts from the start of the file, the ID3v2 tag included.
  FID3v2Size = id3v2::SkippableTagSize(*file);

  std::unique_ptr<TBlockSource> blocks;
  int result = OpenStream(*file, blocks);
  if (result == flacOK) result = ReadBlocks(*blocks, loading);
  // Without a recognised stream, a plain failure is reported as not FLAC; the other codes pass
  // through.
  if (!Valid()) return result == flacFailed ? flacNotFlac : result;
  if (result == flacNoMetadataAfterStreamInfo) {
    // STREAMINFO alone is metadata read to its last block; the audio follows it.
    Loaded = true;
    // The file position right after STREAMINFO, which the stream reading left there.
    FAudioOffset = file->Position();
  } else {
    FAudioOffset = blocks->AudioOffset();
  }
  // Only the Ogg source gives -1, when audio shares the last header page.
  if (FAudioOffset < 0) {
    Loaded = false;
    FAudioOffset = 0;
    return flacFailed;
  }
  const double duration = Duration();
  // A stream of a few samples at a high rate gives rates beyond any real stream.
  const double kbits = duration > 0 ? std::nearbyint((FFileLength - FAudioOffset) / 1000.0 * 8 / duration) : 0;
  // Clamped into the int32 range before the cast.
  FBitrate = static_cast<int32_t>(std::clamp(kbits, 0.0, double{std::numeric_limits<int32_t>::max()}));
  return result;
}

int TFlacTag::OpenStream(TStream& file, std::unique_ptr<TBlockSource>& blocks) {
  std::string head;
  // The stream starts after any ID3v2 tag.
  file.Seek(FID3v2Size);
  // The marker plus the 38 bytes that must hold STREAMINFO.
  if (file.ReadBytes(head, kNativeHeaderSize) && head.starts_with(kNativeMarker)) {
    // A native marker without a proper STREAMINFO is not FLAC; Ogg is not tried then.
    if (!IsStreamInfo(std::string_view(head).substr(kNativeMarker.size()))) return flacNotFlac;
    FHeader = head;
    StreamType = fstNativeFlac;
    blocks = std::make_unique<TNativeBlocks>(file);
    return StartAtStreamInfo(std::string_view(FHeader).substr(kNativeMarker.size()));
  }
  // Not native: the same offset is tried as Ogg.
  file.Seek(FID3v2Size);
  auto ogg = std::make_unique<TOggBlocks>(file);
  if (!ogg->Pages().Valid()) return flacNotFlac;
  std::string packet;
  ogg->Packets().ReadPacket(packet);
  // Byte 5 is the mapping's major version, read only when the packet is long enough.
  const uint8_t major = packet.size() > 5 ? static_cast<uint8_t>(packet[5]) : 0;
  // The packet must be 51 bytes with the signature, version 1, the marker at offset 9 and a
  // STREAMINFO after it, and must end the first page. Only a version other than 1 is reported as
  // an unsupported mapping; note that a short packet gives 0 there too.
  if (packet.size() != kOggFlacHeaderSize || !packet.starts_with(kOggFlacSignature) || major != kOggFlacMajorVersion ||
      packet.compare(kOggFlacMarkerOffset, kNativeMarker.size(), kNativeMarker) != 0 ||
      !IsStreamInfo(std::string_view(packet).substr(kOggFlacMarkerOffset + kNativeMarker.size())) ||
      !ogg->Packets().Pending().Empty())
    return major != kOggFlacMajorVersion ? flacUnsupportedOggMapping : flacNotFlac;
  OggFlacHeader = packet;
  StreamType = fstOggFlac;
  // Size of the first page alone, used by OggHeaderPackets to work out the room of the pages after
  // it.
  FFirstPageSize = file.Position() - FID3v2Size;
  blocks = std::move(ogg);
  return StartAtStreamInfo(std::string_view(OggFlacHeader).substr(kOggFlacMarkerOffset + kNativeMarker.size()));
}

int TFlacTag::StartAtStreamInfo(std::string_view streamInfo) {
  // The 4-byte block header, then the body.
  const std::string_view body = streamInfo.substr(kBlockHeaderSize);
  const auto* b = reinterpret_cast<const uint8_t*>(body.data());
  // 20-bit sample rate from body bytes 10 to 12; e.g. 44100 = 0x0AC44 is stored as 0x0A, 0xC4,
  // then 4 in the top nibble of byte 12.
  FSampleRate = static_cast<int32_t>(b[10] << 12 | b[11] << 4 | b[12] >> 4);
  // Three bits for channels and five for bits per sample, each stored minus one.
  FChannels = static_cast<uint8_t>(((b[12] >> 1) & 7) + 1);
  FBitsPerSample = static_cast<uint8_t>(((b[12] & 1) << 4 | b[13] >> 4) + 1);
  FSamples = bytes::U32BE(b + 14);
  // A last flag on STREAMINFO means no other metadata follows.
  return (static_cast<uint8_t>(streamInfo[0]) & kLastBlock) ? flacNoMetadataAfterStreamInfo : flacOK;
}

int TFlacTag::ReadBlocks(TBlockSource& blocks, bool loading) {
  // Numbering starts at 1 because STREAMINFO is block 0; the numbers let the planner check that
  // the padding directly follows the comments.
  for (int32_t index = 1;; ++index) {
    std::string header;
    // Running out of blocks before one flagged last is a failure.
    if (!blocks.NextHeader(header)) return flacFailed;
    const auto type = static_cast<uint8_t>(header[0] & ~kLastBlock);
    const bool last = (static_cast<uint8_t>(header[0]) & kLastBlock) != 0;
    const uint32_t length = bytes::U24BE(header.data() + 1);
    if (type == kFlacVorbisComment) {
      if (!ReadComments(blocks, length, last, index, loading)) return flacFailed;
    } else if (length == 0) {
      FMetaBlocksSize += kBlockHeaderSize;
    } else if (type == kFlacPadding && FPaddingIndex == 0) {
      FPadding = length;
      FPaddingLast = last;
      FPaddingIndex = index;
      if (!blocks.SkipBody(length)) return flacFailed;
    } else if (type > kMaxKnownBlockType) {
      // Not metadata we know: most likely audio reached without a last-block flag.
      FSamples = 0;
      // Loaded stays false, so SaveToFile refuses such a file; FSamples of 0 makes the duration
      // and bitrate 0.
      return flacOK;
    } else if (type == kFlacPicture && SkipPictureData) {
      // Skipped pictures are still counted in the metadata size.
      FMetaBlocksSize += length + kBlockHeaderSize;
      if (!blocks.SkipBody(length)) return flacFailed;
    } else if (!StoreBlock(blocks, header, type, length, loading)) {
      return flacFailed;
    }
    if (last) {
      Loaded = true;
      return flacOK;
    }
  }
}

bool TFlacTag::StoreBlock(TBlockSource& blocks, const std::string& header, uint8_t type, uint32_t length,
                          bool loading) {
  TMetaData block;
  // The header is kept as read, last flag included.
  std::copy_n(header.begin(), kBlockHeaderSize, block.MetaDataBlockHeader);
  block.BlockType = type;
  if (!blocks.ReadBody(length, block.Data)) return false;
  FMetaBlocksSize += length + kBlockHeaderSize;
  // Any further padding block marks the padding as fragmented, which rules out the plain in-place
  // write.
  if (type == kFlacPadding) FPaddingFragments = true;
  // While loading, pictures go to the cover arts; during a save's re-read they go to filePictures_
  // only, so the tag's own pictures survive.
  if (type != kFlacPicture)
    aMetaBlockOther.push_back(std::move(block));
  else if (loading)
    MetaBlocksCoverArts.push_back(std::move(block));
  else
    filePictures_.push_back(std::move(block.Data));
  return true;
}

bool TFlacTag::ReadComments(TBlockSource& blocks, uint32_t length, bool last, int32_t index, bool loading) {
  // Offset of the body: a file offset for native streams, an offset in the header packets' data
  // for Ogg.
  FVCOffset = blocks.Offset();
  FVorbisIndex = index;
  // With several comment blocks, the offset and index kept are those of the last one, and the
  // plain in-place write is ruled out.
  ++FVorbisBlocks;
  std::string body;
  if (!blocks.ReadCommentBody(length, last, body)) return false;
  // The size actually read, which may exceed the declared length.
  FTagSize = static_cast<int64_t>(body.size());
  TVorbisCommentsView view;
  // Comments that do not parse still count as a successful read, with no tags taken.
  if (!ParseVorbisComments(body, view)) return true;
  // The vendor stops at its first NUL byte.
  VendorString = view.Vendor.substr(0, view.Vendor.find('\0'));
  FExists = FExists || !view.Comments.empty();
  // A save's re-read keeps the comments already in memory.
  if (!loading) return true;
  for (const std::string_view comment : view.Comments) {
    std::string_view name;
    std::string_view value;
    if (!SplitFrame(comment, name, value)) continue;
    // Names are upper-cased; entries SplitFrame cannot split are skipped.
    SetAsText(Tags.Add(UpperFrameName(name)), value);
  }
  return true;
}

// --- Properties ---

bool TFlacTag::Valid() const {
  // The stream type must come with the header it was detected from.
  return (StreamType == fstNativeFlac && FHeader.starts_with(kNativeMarker)) ||
         (StreamType == fstOggFlac && OggFlacHeader.size() == kOggFlacHeaderSize);
}

double TFlacTag::Duration() const {
  return Valid() && FSampleRate > 0 ? static_cast<double>(FSamples) / FSampleRate : 0.0;
}

double TFlacTag::Ratio() const {
  // Compares the whole file, tags included, with the raw PCM size; e.g. 1,000,000 samples, 2
  // channels and 16 bits give 4,000,000 bytes, and a 2,000,000-byte file gives 50.
  const double uncompressed = static_cast<double>(FSamples) * FChannels * FBitsPerSample / 8;
  return Valid() && uncompressed > 0 ? FFileLength / uncompressed * 100 : 0.0;
}

std::string TFlacTag::ChannelMode() const {
  if (!Valid()) return {};
  if (FChannels == 1) return "Mono";
  if (FChannels == 2) return "Stereo";
  return "Multi Channel";
}

// --- Comment operations ---

TVorbisComment& TFlacTag::AddTag(std::string Name) { return Tags.Add(std::move(Name)); }

void TFlacTag::AddTextTag(std::string Name, std::string_view Text) {
  // An empty text adds nothing.
  if (!Text.empty()) SetAsText(AddTag(std::move(Name)), Text);
}

void TFlacTag::SetTextFrameText(std::string_view Name, std::string_view Text) {
  // An empty text deletes the comment Find returns instead of storing an empty value.
  if (Text.empty())
    Tags.Delete(Tags.Find(Name));
  else
    SetAsText(Tags.FirstOrAdd(Name), Text);
}

void TFlacTag::Assign(const TFlacTag& Source) {
  // Copies only comments and pictures, not the vendor or anything read from the stream.
  Tags = Source.Tags;
  MetaBlocksCoverArts = Source.MetaBlocksCoverArts;
}

// --- Pictures ---

int TFlacTag::AddMetaDataCoverArt(TStream* Source, int64_t Length) {
  TMetaData block;
  // A null Source adds an empty picture; a negative or oversized length, or a short read, adds
  // nothing and returns -1.
  if (Source && (Length < 0 || Length > kMaxBlockLength || !Source->ReadBytes(block.Data, static_cast<size_t>(Length))))
    return -1;
  const std::string header = BlockHeader(kFlacPicture, false, block.Data.size());
  std::copy_n(header.begin(), kBlockHeaderSize, block.MetaDataBlockHeader);
  block.BlockType = kFlacPicture;
  MetaBlocksCoverArts.push_back(std::move(block));
  // Index of the new picture.
  return CoverArtCount() - 1;
}

bool TFlacTag::GetCoverArtInfo(int Index, TFlacTagCoverArtInfo& Info) const {
  std::string_view data;
  return Index >= 0 && Index < CoverArtCount() &&
         ParsePictureBlock(MetaBlocksCoverArts[static_cast<size_t>(Index)].Data, Info, data);
}

bool TFlacTag::GetCoverArt(int Index, TStream& Picture, TFlacTagCoverArtInfo& Info) const {
  std::string_view data;
  if (Index < 0 || Index >= CoverArtCount() ||
      !ParsePictureBlock(MetaBlocksCoverArts[static_cast<size_t>(Index)].Data, Info, data))
    return false;
  return WritePictureStream(Picture, data);
}

bool TFlacTag::SetCoverArt(int Index, TStream& Picture, const TFlacTagCoverArtInfo& Info) {
  std::string data;
  if (Index < 0 || Index >= CoverArtCount() || !ReadPictureStream(Picture, data)) return false;
  std::string body = BuildPictureBlock(Info, data);
  // A body too large for a block fails and leaves the old picture as it was.
  if (body.size() > kMaxBlockLength) return false;
  TMetaData& block = MetaBlocksCoverArts[static_cast<size_t>(Index)];
  const std::string header = BlockHeader(kFlacPicture, false, body.size());
  // The stored header is rebuilt so its length matches the new body.
  std::copy_n(header.begin(), kBlockHeaderSize, block.MetaDataBlockHeader);
  block.Data = std::move(body);
  return true;
}

bool TFlacTag::DeleteCoverArt(int Index) {
  if (Index < 0 || Index >= CoverArtCount()) return false;
  MetaBlocksCoverArts.erase(MetaBlocksCoverArts.begin() + Index);
  return true;
}

// --- Sizes ---

int64_t TFlacTag::CalculateMetaBlocksSize(bool IncludePadding) const {
  // Bodies plus 4-byte headers of the kept blocks and pictures, without the comments and the first
  // padding; this mirrors what ReadBlocks adds to FMetaBlocksSize, so the two match only when no
  // block was added, removed or resized.
  int64_t size = 0;
  for (const TMetaData& block : aMetaBlockOther)
    if (IncludePadding || block.BlockType != kFlacPadding) size += static_cast<int64_t>(block.Data.size() + kBlockHeaderSize);
  for (const TMetaData& block : MetaBlocksCoverArts) size += static_cast<int64_t>(block.Data.size() + kBlockHeaderSize);
  return size;
}

int64_t TFlacTag::CalculateVorbisCommentsSize() const { return static_cast<int64_t>(BuildCommentBody().size()); }

int64_t TFlacTag::CalculateTagSize(bool IncludePadding) const {
  // The padding counted is the first padding found in the file.
  return CalculateMetaBlocksSize(IncludePadding) + CalculateVorbisCommentsSize() + (IncludePadding ? FPadding : 0);
}

// --- Saving ---

std::string TFlacTag::BuildCommentBody() const {
  TCommentEntries entries;
  for (const TVorbisComment& comment : Tags)
    if (!comment.Stream.empty()) entries.emplace_back(comment.Name, comment.Stream);
  return BuildVorbisComments(VendorString.empty() ? kDefaultVendor : std::string_view(VendorString), entries);
}

// The requested padding, capped at the largest block length.
uint32_t TFlacTag::PaddingLength() const { return std::min(PaddingSizeToWrite, kMaxBlockLength); }

bool TFlacTag::PicturesMatchFile() const {
  // True only for the same pictures with the same data in the same order as in the file.
  return std::equal(MetaBlocksCoverArts.begin(), MetaBlocksCoverArts.end(), filePictures_.begin(),
                    filePictures_.end(), [](const TMetaData& ours, const std::string& file) { return ours.Data == file; });
}

std::vector<std::string> TFlacTag::KeptBlocks() const {
  std::vector<std::string> blocks;
  // Pictures first, then the other blocks except padding, none flagged last; the writers add their
  // own padding after them.
  for (const TMetaData& picture : MetaBlocksCoverArts) blocks.push_back(Block(kFlacPicture, false, picture.Data));
  for (const TMetaData& block : aMetaBlockOther)
    if (block.BlockType != kFlacPadding) blocks.push_back(Block(static_cast<uint8_t>(block.BlockType), false, block.Data));
  return blocks;
}

int TFlacTag::SaveToFile(const std::string& FileName) {
  // Its pictures were left out: the save's own reading would leave them out too.
  if (SkipPictureData) return flacFailed;
  // A file of STREAMINFO alone has no room for the comments: it is rewritten, as any
  // file whose metadata grows.
  const int read = Read(FileName, false);
  // Loaded is false when the metadata had no block flagged last.
  if ((read != flacOK && read != flacNoMetadataAfterStreamInfo) || !Loaded) return flacFailed;
  // The vendor the save writes is kept in the tag.
  if (VendorString.empty()) VendorString = kDefaultVendor;  // the tag keeps what it writes
  const std::string comments = BuildCommentBody();
  // Oversized comments or pictures would not fit their 24-bit lengths, so nothing is written.
  if (comments.size() > kMaxBlockLength) return flacFailed;
  for (const TMetaData& picture : MetaBlocksCoverArts)
    if (picture.Data.size() > kMaxBlockLength) return flacFailed;
  const int result = StreamType == fstNativeFlac ? SaveNative(FileName, comments) : SaveOgg(FileName, comments);
  const bool written = std::any_of(Tags.begin(), Tags.end(), [](const TVorbisComment& c) { return !c.Stream.empty(); });
  // The tag exists only when the write succeeded and at least one non-empty comment went into it.
  FExists = result == flacOK && written;
  return result;
}

// How the native writer puts the metadata back: where it starts writing, what it writes
// there and how much padding closes it.
struct TFlacTag::TWritePlan {
  // PlainInPlace rewrites only the comments and the padding after them; RebuiltInPlace rewrites
  // everything after STREAMINFO and keeps the audio where it is; FullRewrite replaces everything
  // from the end of the ID3v2 tag to the audio.
  enum TMode { PlainInPlace, RebuiltInPlace, FullRewrite } mode = FullRewrite;
  int64_t start = 0;
  std::string blocks;  // pictures and other blocks, before the comments
  int64_t padding = 0;
  bool paddingLast = true;
  bool writePadding = true;  // false keeps the old padding bytes
};

TFlacTag::TWritePlan TFlacTag::PlanNativeWrite(int64_t commentSize) const {
  TWritePlan plan;
  // The file must already have a comment block and a padding block.
  const bool hasCommentsAndPadding = FVorbisIndex > 0 && FPaddingIndex > 0;
  // Padding must exceed the growth of the comments; e.g. comments growing from 200 to 300 bytes
  // fit into 150 bytes of padding, leaving 50, but not into 100.
  const bool paddingAbsorbsGrowth = FPadding > commentSize - FTagSize;
  // No block was added, removed or resized.
  const bool sameOtherBlocks = FMetaBlocksSize == CalculateMetaBlocksSize(true);

  const int64_t plainPadding = FPadding + FTagSize - commentSize;
  // The padding directly follows the only comment block, no other padding exists and the pictures
  // are unchanged.
  if (hasCommentsAndPadding && paddingAbsorbsGrowth && sameOtherBlocks && FPaddingIndex == FVorbisIndex + 1 &&
      !FPaddingFragments && FVorbisBlocks == 1 && PicturesMatchFile() && plainPadding <= kMaxBlockLength) {
    plan.mode = TWritePlan::PlainInPlace;
    // Writing starts at the header of the comment block.
    plan.start = FVCOffset - static_cast<int64_t>(kBlockHeaderSize);
    plan.padding = plainPadding;
    plan.paddingLast = FPaddingLast;
    // When the padding keeps its length, only its header is written and the old bytes stay.
    plan.writePadding = plainPadding != FPadding;
    return plan;
  }

  for (const std::string& block : KeptBlocks()) plan.blocks += block;
  // Rebuilt metadata starts right after STREAMINFO.
  plan.start = FID3v2Size + static_cast<int64_t>(kNativeHeaderSize);
  // The rebuilt metadata must end exactly where the audio starts.
  const int64_t room = FAudioOffset - plan.start;
  // Room left after the kept blocks, the comment and padding headers and the comments; e.g. room
  // 8000, blocks 1000 and comments 500 give 8000 - 1008 - 500 = 6492.
  const int64_t rebuiltPadding =
      room - static_cast<int64_t>(plan.blocks.size() + kBlockHeaderSize * 2) - commentSize;
  if (hasCommentsAndPadding && paddingAbsorbsGrowth && sameOtherBlocks && rebuiltPadding > 0 &&
      rebuiltPadding <= kMaxBlockLength) {
    plan.mode = TWritePlan::RebuiltInPlace;
    plan.padding = rebuiltPadding;
    return plan;
  }
  plan.mode = TWritePlan::FullRewrite;
  // A full rewrite uses the requested padding.
  plan.padding = PaddingLength();
  return plan;
}

int TFlacTag::SaveNative(const std::string& fileName, const std::string& comments) {
  const TWritePlan plan = PlanNativeWrite(static_cast<int64_t>(comments.size()));
  std::string metadata = plan.blocks + Block(kFlacVorbisComment, false, comments);
  metadata += plan.writePadding ? PaddingBlock(plan.paddingLast, plan.padding)
                                : BlockHeader(kFlacPadding, plan.paddingLast, static_cast<uint64_t>(plan.padding));
  if (plan.mode != TWritePlan::FullRewrite) {
    // The region replaced is exactly as long as the new bytes, so the file keeps its size.
    const int64_t end = plan.start + static_cast<int64_t>(metadata.size());
    return ReplaceFileRegions(fileName, {{plan.start, end, metadata}}).CodeIn(kReplaceCodes);
  }
  // All the metadata anew, STREAMINFO first, in place of the old; the audio follows it.
  std::string header = FHeader;
  // STREAMINFO loses its last flag, since metadata now follows it even when the file had none.
  header[kNativeMarker.size()] = static_cast<char>(header[kNativeMarker.size()] & ~kLastBlock);
  // The whole metadata region is replaced, so the file may grow or shrink.
  return ReplaceFileRegions(fileName, {{FID3v2Size, FAudioOffset, header + metadata}}).CodeIn(kReplaceCodes);
}

std::vector<std::string> TFlacTag::OggHeaderPackets(const std::string& comments) const {
  // Comments first, then the kept blocks, each block one packet.
  std::vector<std::string> packets{Block(kFlacVorbisComment, false, comments)};
  for (std::string& block : KeptBlocks()) packets.push_back(std::move(block));
  int64_t pagesSize = 0;
  for (const std::string& packet : packets)
    pagesSize += TOGGStream::CalculateWrappedStreamSize(static_cast<int64_t>(packet.size()));

  // A padding packet that makes the new header pages take the room of the old ones lets
  // the file be written in place.
  const int64_t room = FAudioOffset - FID3v2Size - FFirstPageSize;
  int64_t padding = kSmallestOggPadding;
  while (pagesSize + TOGGStream::CalculateWrappedStreamSize(padding) < room && padding <= PaddingLength()) ++padding;
  // Without an exact fit, the padding packet takes the requested padding plus its header.
  if (pagesSize + TOGGStream::CalculateWrappedStreamSize(padding) != room)
    padding = PaddingLength() + static_cast<int64_t>(kBlockHeaderSize);
  // The padding counts the whole packet, so its body is 4 bytes shorter; it is the last block.
  packets.push_back(PaddingBlock(true, padding - static_cast<int64_t>(kBlockHeaderSize)));
  return packets;
}

std::string TFlacTag::OggFirstPacket(size_t headerPackets) const {
  std::string packet = OggFlacHeader;
  const size_t streamInfoHeader = kOggFlacMarkerOffset + kNativeMarker.size();
  // STREAMINFO loses its last flag, since header packets follow it.
  packet[streamInfoHeader] = static_cast<char>(packet[streamInfoHeader] & ~kLastBlock);
  std::string count;
  bytes::AppendU16BE(count, static_cast<uint16_t>(headerPackets));
  // Bytes 7 and 8 get the number of header packets after the first.
  return packet.replace(kOggFlacPacketCountOffset, count.size(), count);
}

int TFlacTag::SaveOgg(const std::string& fileName, const std::string& comments) {
  const std::vector<std::string> packets = OggHeaderPackets(comments);
  auto file = TFileStream::Open(fileName, TOpenMode::Read);
  if (!file) return flacCannotOpen;
  file->Seek(FID3v2Size);
  TOGGStream ogg(*file);
  TOggHeader first;
  std::string firstData;
  if (!ogg.GetNextPageData(first, firstData)) return flacFailed;
  // The old first page header is reused with the rebuilt mapping packet and stamped with number 0.
  std::string firstPage = first.Bytes() + OggFirstPacket(packets.size());
  StampOggPage(firstPage, 0);

  TMemoryStream pages;
  pages.WriteBytes(firstPage);
  uint32_t pageCount = 0;
  for (const std::string& packet : packets) {
    // Pages after the first are numbered from 1 on; a result of 0 means the packet could not be
    // written.
    const int written = ogg.CreateTagStream(packet, pages, pageCount + 1);
    if (written == 0) return flacFailed;
    pageCount += static_cast<uint32_t>(written);
  }
  // The file is closed before its header pages are replaced.
  file.reset();
  // The new pages take the place of everything from the end of the ID3v2 tag to the audio; the
  // count includes the first page.
  return ReplaceOggHeaderPages(fileName, FID3v2Size, FID3v2Size, FAudioOffset, pages.Bytes(), pageCount + 1)
      .CodeIn(kReplaceCodes);
}

}  // namespace bd
