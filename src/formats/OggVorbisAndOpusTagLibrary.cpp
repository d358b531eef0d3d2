#include "formats/OggVorbisAndOpusTagLibrary.h"

#include "base/Base64.h"
#include "base/Bytes.h"
#include "base/Text.h"
#include "formats/ID3v2Library.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bd {

namespace {

constexpr std::string_view kOpusTagsMagic = "OpusTags";
constexpr std::string_view kVorbisCommentMagic = "\x03vorbis";
constexpr std::string_view kVorbisIdentificationMagic = "\x01vorbis";
constexpr size_t kVorbisIdentificationSize = 30;
constexpr std::string_view kOpusHeadMagic = "OpusHead";
constexpr size_t kOpusHeadSize = 19;
constexpr int32_t kOpusSampleRate = 48000;
constexpr TReplaceCodes kReplaceCodes{opusOK, opusInUse, opusCannotOpen, opusCannotCreate, opusFailed, opusFailed};
constexpr char kVorbisFramingBit = '\x01';
constexpr std::string_view kPaddingFrameName = "PADDING";
// The last page of a stream is at most this far from the end of the file, and mostly
// within a few kilobytes of it: the end is searched in a short look first.
constexpr int64_t kLastPageSearchSize = TOggHeader::kMaxSize + 255 * 255;
constexpr int64_t kShortLastPageSearchSize = 8 * 1024;

std::string_view MagicOf(TOggFormat format) { return format == ofVorbis ? kVorbisCommentMagic : kOpusTagsMagic; }

// The magic off the front of the comment packet tells the format.
TOggFormat ReadCommentMagic(TOggPacketReader& packet) {
  std::string magic;
  if (!packet.ReadPiece(kVorbisCommentMagic.size(), magic)) return ofUnknown;
  if (magic == kVorbisCommentMagic) return ofVorbis;
  return packet.ReadPiece(kOpusTagsMagic.size() - magic.size(), magic) && magic == kOpusTagsMagic ? ofOpus : ofUnknown;
}

bool ReadU32LE(TOggPacketReader& packet, uint32_t& value) {
  std::string bytes;
  if (!packet.ReadPiece(4, bytes)) return false;
  value = bytes::U32LE(bytes.data());
  return true;
}

// Comments whose values are pictures, told by the start of the comment.
constexpr std::string_view kPictureCommentStarts[] = {"METADATA_BLOCK_PICTURE=", "COVERART="};
constexpr size_t kLongestPictureCommentStart = kPictureCommentStarts[0].size();

bool IsPictureComment(std::string_view comment) {
  return std::any_of(std::begin(kPictureCommentStarts), std::end(kPictureCommentStarts), [&](std::string_view start) {
    return FrameNamesMatch(comment.substr(0, start.size()), start);
  });
}

}  // namespace

// --- Frames ---

std::string GetAsText(const TOpusTagFrame& frame) { return frame.Format == otffText ? FrameText(frame.Stream) : ""; }

// --- TOpusTag: reading ---

void TOpusTag::Clear() {
  Frames.Clear();
  FileName.clear();
  VendorString.clear();
  Loaded = false;
}

int TOpusTag::LoadFromFile(const std::string& FileName) {
  auto file = TFileStream::Open(FileName, TOpenMode::Read);
  if (!file) {
    Clear();
    return opusCannotOpen;
  }
  return LoadFromFile(*file, FileName);
}

int TOpusTag::LoadFromFile(TStream& file, const std::string& FileName) {
  const int result = LoadFromStream(file);
  if (result == opusOK) this->FileName = FileName;
  return result;
}

int TOpusTag::LoadFromStream(TStream& Stream) {
  Clear();
  const int64_t position = Stream.Position();
  Loaded = ReadHeaders(Stream);
  Stream.Seek(position);
  return Loaded ? opusOK : opusFailed;
}

bool TOpusTag::ReadHeaders(TStream& stream) {
  Format = ofUnknown;
  VorbisData = {};
  Info = {};
  Info.FileSize = stream.Size();
  Info.ID3v2Size = id3v2::SkippableTagSize(stream);
  stream.Seek(Info.ID3v2Size);
  TOGGStream pages(stream);
  if (!pages.Valid()) return false;
  Info.FPage = pages.FirstOGGHeader();

  // The identification header has the first page to itself; the comment packet follows.
  TOggPacketReader packets(pages);
  std::string identification;
  if (!packets.ReadPacket(identification) || !packets.Pending().Empty()) return false;
  FirstOGGPage = identification;
  Info.SPagePos = Info.TagEndPos = stream.Position();
  const TOggFormat format = ReadCommentMagic(packets);
  if (format == ofUnknown || !ReadComments(packets) || !packets.EndPacket()) {
    Frames.Clear();
    VendorString.clear();
    return false;
  }
  Format = format;
  VorbisData = packets.Pending();
  Info.TagEndPos = stream.Position();
  Info.HeaderOggPageCount = pages.LastPageQueried();
  return true;
}

// The comment list is read off the packet as it comes, so that a picture's value need not
// be held to be stepped over. As in ParseVorbisComments, comments that do not fit the
// packet end the list.
bool TOpusTag::ReadComments(TOggPacketReader& packet) {
  uint32_t vendorSize = 0;
  uint32_t count = 0;
  std::string vendor;
  if (!ReadU32LE(packet, vendorSize) || !packet.ReadPiece(vendorSize, vendor) || !ReadU32LE(packet, count))
    return false;
  VendorString = FrameText(vendor);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t size = 0;
    if (!ReadU32LE(packet, size) || !ReadComment(packet, size)) break;
  }
  return true;
}

bool TOpusTag::ReadComment(TOggPacketReader& packet, uint32_t size) {
  std::string comment;
  if (!packet.ReadPiece(std::min<size_t>(size, kLongestPictureCommentStart), comment)) return false;
  const size_t rest = size - comment.size();
  if (SkipPictureData && IsPictureComment(comment)) return packet.SkipPiece(rest);
  if (!packet.ReadPiece(rest, comment)) return false;
  AddCommentFrame(comment);
  return true;
}

void TOpusTag::AddCommentFrame(std::string_view comment) {
  std::string_view name;
  std::string_view value;
  if (!SplitFrame(comment, name, value)) return;
  TOpusTagFrame& frame = Frames.Add(UpperFrameName(FrameText(name)));
  frame.Stream = value;
  frame.Format = frame.Name == kPictureCommentName ? otffCoverArt : otffText;
}

// --- TOpusTag: frames ---

bool TOpusTag::AddCoverArtFrame(TStream& PictureStream, const TOpusVorbisCoverArtInfo& Info) {
  const int index = AddFrame(std::string(kPictureCommentName)).Index;
  if (SetCoverArtFrame(index, PictureStream, Info)) return true;
  Frames.Delete(index);
  return false;
}

bool TOpusTag::SetCoverArtFrame(int Index, TStream& PictureStream, const TOpusVorbisCoverArtInfo& Info) {
  std::string data;
  if (!Frames.Contains(Index) || Frames[Index].Name != kPictureCommentName || !ReadPictureStream(PictureStream, data))
    return false;
  TOpusVorbisCoverArtInfo stored = Info;
  stored.MIMEType = text::Lower(Info.MIMEType);
  TOpusTagFrame& frame = Frames[Index];
  frame.Stream = base64::Encode(BuildPictureBlock(stored, data));
  frame.Format = otffCoverArt;
  return true;
}

bool TOpusTag::GetCoverArtFromFrame(int Index, TStream& PictureStream, TOpusVorbisCoverArtInfo& Info) const {
  if (!Frames.Contains(Index) || Frames[Index].Name != kPictureCommentName) return false;
  const std::string block = base64::Decode(Frames[Index].Stream);
  std::string_view data;
  return ParsePictureBlock(block, Info, data) && WritePictureStream(PictureStream, data);
}

bool TOpusTag::GetCoverArtInfo(int Index, TOpusVorbisCoverArtInfo& Info) const {
  TMemoryStream ignored;
  return GetCoverArtFromFrame(Index, ignored, Info);
}

int64_t TOpusTag::CalculateTotalFramesSize() const {
  int64_t size = 0;
  for (const TOpusTagFrame& frame : Frames) size += 4 + frame.CalculateTotalFrameSize();
  return size;
}

int64_t TOpusTag::CalculateTagSize(bool IncludePadding) const {
  int64_t frames = CalculateTotalFramesSize();
  const int padding = Frames.Find(kPaddingFrameName);
  if (!IncludePadding && padding >= 0) frames -= 4 + Frames[padding].CalculateTotalFrameSize();
  // The magic, the two counts and, for Vorbis, the framing bit.
  const int64_t fixed = static_cast<int64_t>(MagicOf(Format).size()) + 8 + (Format == ofVorbis ? 1 : 0);
  return frames + static_cast<int64_t>(VendorString.size()) + fixed;
}

void TOpusTag::Assign(const TOpusTag& Source) {
  FileName = Source.FileName;
  Format = Source.Format;
  Loaded = Source.Loaded;
  SkipPictureData = Source.SkipPictureData;
  VendorString = Source.VendorString;
  Frames = Source.Frames;
}

// --- TOpusTag: saving ---

std::string TOpusTag::BuildTag(size_t padding) const {
  TCommentEntries entries;
  for (const TOpusTagFrame& frame : Frames) entries.emplace_back(frame.Name, frame.Stream);
  std::string packet = std::string(MagicOf(Format)) + BuildVorbisComments(VendorString, entries);
  if (Format == ofVorbis) packet += kVorbisFramingBit;
  return packet.append(padding, '\0');
}

size_t TOpusTag::VorbisPaddingFor(int64_t headerSize) const {
  const auto size = static_cast<int64_t>(BuildTag(0).size());
  for (int64_t padding = 0; padding <= PaddingSize; ++padding) {
    const int64_t wrapped = TOGGStream::CalculateWrappedStreamSizeVorbis(size + padding, VorbisData);
    if (wrapped >= headerSize) return wrapped == headerSize ? static_cast<size_t>(padding) : 0;
  }
  return 0;
}

int TOpusTag::SaveToFile(const std::string& FileName) {
  // Its pictures were left out: a save would take them out of the file.
  if (SkipPictureData) return opusFailed;
  TOpusTag current;
  const int loaded = current.LoadFromFile(FileName);
  if (loaded == opusCannotOpen) return opusCannotOpen;
  if (current.Format == ofUnknown) return opusNoCommentHeader;
  Format = current.Format;
  VorbisData = current.VorbisData;
  Frames.Delete(Frames.Find(kPaddingFrameName));
  const int64_t headerSize = current.Info.TagEndPos - current.Info.SPagePos;
  return WritePackets(FileName, current.Info, BuildTag(Format == ofVorbis ? VorbisPaddingFor(headerSize) : 0));
}

int TOpusTag::WritePackets(const std::string& fileName, const TFileInfo& file, const std::string& packet) const {
  TMemoryStream pages;
  int pageCount = 0;
  {
    auto source = TFileStream::Open(fileName, TOpenMode::Read);
    if (!source) return opusCannotOpen;
    source->Seek(file.ID3v2Size);
    pageCount = TOGGStream(*source).CreateTagStreamVorbis(packet, VorbisData, pages, 1);
  }
  if (pageCount == 0) return opusFailed;
  return ReplaceOggHeaderPages(fileName, file.ID3v2Size, file.SPagePos, file.TagEndPos, pages.Bytes(),
                               static_cast<uint32_t>(pageCount) + 1)
      .CodeIn(kReplaceCodes);
}

// --- TOggVorbis ---

void TOggVorbis::ClearProperties() {
  FFileSize = 0;
  FChannelModeID = 0;
  FSampleRate = 0;
  FBitRateNominal = 0;
  FSamples = 0;
  FID3v2Size = 0;
  FChannelMode.clear();
  FVendor.clear();
  FBitRate = 0;
  FDuration = 0;
}

bool TOggVorbis::ReadVorbisIdentification(std::string_view packet) {
  if (packet.size() < kVorbisIdentificationSize || !packet.starts_with(kVorbisIdentificationMagic)) return false;
  FChannelModeID = bytes::U8(packet.data() + 11);
  FSampleRate = static_cast<int32_t>(bytes::U32LE(packet.data() + 12));
  // A nominal bit rate may be missing (0) or unset (negative).
  const auto nominal = static_cast<int32_t>(bytes::U32LE(packet.data() + 20));
  FBitRateNominal = static_cast<uint16_t>(std::clamp(nominal / 1000, 0, 0xFFFF));
  return true;
}

bool TOggVorbis::ReadOpusHead(std::string_view packet, uint16_t& preSkip) {
  if (packet.size() < kOpusHeadSize || !packet.starts_with(kOpusHeadMagic)) return false;
  FChannelModeID = bytes::U8(packet.data() + 9);
  preSkip = bytes::U16LE(packet.data() + 10);
  // Opus is always decoded at 48 kHz; the rate of the encoder's input is only a hint.
  FSampleRate = kOpusSampleRate;
  return true;
}

bool TOggVorbis::LoadFromFile(const std::string& FileName) {
  ClearProperties();
  // One open serves the comment header and the last page.
  auto file = TFileStream::Open(FileName, TOpenMode::Read);
  if (!file) {
    FOpusTag.Clear();
    return false;
  }
  if (FOpusTag.LoadFromFile(*file, FileName) != opusOK) return false;
  FFileSize = file->Size();
  FID3v2Size = FOpusTag.Info.ID3v2Size;
  uint16_t preSkip = 0;
  const bool opus = FOpusTag.Format == ofOpus;
  if (!(opus ? ReadOpusHead(FOpusTag.FirstOGGPage, preSkip) : ReadVorbisIdentification(FOpusTag.FirstOGGPage)))
    return false;
  FVendor = FOpusTag.VendorString;
  // An Opus stream's granule positions count the samples its decoder skips at the start.
  const int64_t granule = LastGranulePosition(*file);
  FSamples = opus ? std::max<int64_t>(granule - preSkip, 0) : granule;

  const auto streamBytes = static_cast<double>(FFileSize - FID3v2Size);
  if (FSamples >= 1)
    FDuration = FSampleRate >= 1 ? static_cast<double>(FSamples) / FSampleRate : 0;
  else if (FBitRateNominal > 0 && FChannelModeID > 0)
    FDuration = streamBytes / FBitRateNominal / FChannelModeID / 125 * 2;
  FChannelMode = FChannelModeID == 0 ? "Unknown" : FChannelModeID == 1 ? "Mono" : FChannelModeID == 2 ? "Stereo" : "Multichannel";
  if (FDuration > 0) FBitRate = static_cast<uint16_t>(std::min(std::nearbyint(streamBytes / FDuration / 125), 65535.0));
  return true;
}

// A page found in the short look is the one the whole search finds: both look from the
// end of the file back, and a page's bytes are the same in either.
int64_t TOggVorbis::LastGranulePosition(TStream& file) const {
  for (const int64_t searchSize : {kShortLastPageSearchSize, kLastPageSearchSize}) {
    const int64_t start = std::max(FID3v2Size, file.Size() - searchSize);
    std::string tail;
    if (!file.Seek(start) || !file.ReadBytes(tail, static_cast<size_t>(file.Size() - start))) return 0;
    if (const std::optional<int64_t> granule = LastGranulePositionIn(tail)) return *granule;
    if (start == FID3v2Size) break;  // the short look saw the whole stream
  }
  return 0;
}

// The last whole page of this stream that completes a packet; other bytes that happen to
// read "OggS" do not carry the stream's serial number.
std::optional<int64_t> TOggVorbis::LastGranulePositionIn(std::string_view tail) const {
  for (size_t at = tail.rfind("OggS"); at != std::string::npos; at = at == 0 ? std::string::npos : tail.rfind("OggS", at - 1)) {
    TOggHeader header;
    if (TOggHeader::Parse(tail.substr(at), header) && header.Serial == FOpusTag.Info.FPage.Serial &&
        header.AbsolutePosition >= 0 && at + header.PageSize() <= tail.size())
      return header.AbsolutePosition;
  }
  return std::nullopt;
}

}  // namespace bd
