#include "formats/MP4Stream.h"

#include "base/Text.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace bd {

namespace detail {
void InvalidAtomNameLiteral() {}
}  // namespace detail

// --- TAtomName ---

std::optional<TAtomName> TAtomName::FromText(std::string_view utf8) {
  const auto bytes = detail::ParseAtomName(utf8);
  if (!bytes) return std::nullopt;
  return FromBytes(bytes->data());
}

TAtomName TAtomName::FromBytes(const char* fourBytes) {
  TAtomName name;
  for (size_t i = 0; i < name.bytes_.size(); ++i) name.bytes_[i] = fourBytes[i];
  return name;
}

std::string TAtomName::Text() const { return text::FromLatin1(Bytes()); }

// --- Atom headers and walking ---

bool ReadAtomHeader(TStream& stream, int64_t offset, int64_t limit, TMP4AtomHeader& header) {
  if (offset < 0 || limit - offset < 8 || !stream.Seek(offset)) return false;
  uint32_t size32 = 0;
  char type[4];
  if (!stream.ReadU32BE(size32) || !stream.ReadExact(type, sizeof type)) return false;
  const auto room = static_cast<uint64_t>(limit - offset);
  uint64_t size = size32;
  int headerSize = 8;
  if (size32 == 1) {
    headerSize = 16;
    if (room < 16 || !stream.ReadU64BE(size)) return false;
  } else if (size32 == 0) {
    size = room;
  }
  if (size < static_cast<uint64_t>(headerSize)) return false;
  header.Offset = offset;
  header.HeaderSize = headerSize;
  header.Type = TAtomName::FromBytes(type);
  header.SizeToEnd = size32 == 0;
  header.Truncated = size > room;
  header.Size = static_cast<int64_t>(header.Truncated ? room : size);
  return true;
}

bool ForEachAtom(TStream& stream, int64_t begin, int64_t end,
                 const std::function<bool(const TMP4AtomHeader&)>& visit) {
  int64_t position = begin;
  // Fewer than 8 bytes cannot hold an atom: some writers end a list with 4 zero bytes.
  while (end - position >= 8) {
    TMP4AtomHeader header;
    if (!ReadAtomHeader(stream, position, end, header)) return false;
    if (!visit(header)) return true;
    position = header.End();
  }
  return true;
}

std::optional<TMP4AtomHeader> FindChildAtom(TStream& stream, int64_t begin, int64_t end, TAtomName type) {
  std::optional<TMP4AtomHeader> found;
  ForEachAtom(stream, begin, end, [&](const TMP4AtomHeader& header) {
    if (header.Type == type) found = header;
    return !found;
  });
  return found;
}

std::optional<TMP4AtomHeader> FindChildAtom(TStream& stream, const TMP4AtomHeader& parent, TAtomName type) {
  return FindChildAtom(stream, parent.PayloadOffset(), parent.End(), type);
}

std::optional<TMP4AtomHeader> FindAtomPath(TStream& stream, TMP4AtomHeader atom,
                                           std::initializer_list<TAtomName> path) {
  for (const TAtomName& type : path) {
    const auto child = FindChildAtom(stream, atom, type);
    if (!child) return std::nullopt;
    atom = *child;
  }
  return atom;
}

int64_t MetaChildrenOffset(TStream& stream, const TMP4AtomHeader& meta) {
  // A full atom has 4 bytes of version and flags before its first child, whose type then
  // stands at payload + 8; without them the first child's type stands at payload + 4.
  char type[4];
  const bool quickTimeForm = meta.PayloadSize() >= 8 && stream.Seek(meta.PayloadOffset() + 4) &&
                             stream.ReadExact(type, sizeof type) && TAtomName::FromBytes(type) == "hdlr";
  return meta.PayloadOffset() + (quickTimeForm ? 0 : 4);
}

// --- Stream properties ---

namespace {

// The payload of a small box, as a stream of its own.
std::optional<TMemoryStream> ReadPayload(TStream& stream, const TMP4AtomHeader& atom) {
  std::string bytes;
  if (!stream.Seek(atom.PayloadOffset()) || !stream.ReadBytes(bytes, static_cast<size_t>(atom.PayloadSize())))
    return std::nullopt;
  return TMemoryStream(std::move(bytes));
}

bool IsSoundTrack(TStream& stream, const TMP4AtomHeader& trak) {
  const auto hdlr = FindAtomPath(stream, trak, {"mdia", "hdlr"});
  char handlerType[4];
  // version and flags, pre-defined, then the handler type
  return hdlr && hdlr->PayloadSize() >= 12 && stream.Seek(hdlr->PayloadOffset() + 8) &&
         stream.ReadExact(handlerType, sizeof handlerType) && TAtomName::FromBytes(handlerType) == "soun";
}

std::optional<TMP4AtomHeader> FindSoundTrack(TStream& stream, const TMP4AtomHeader& moov) {
  std::optional<TMP4AtomHeader> found;
  ForEachAtom(stream, moov.PayloadOffset(), moov.End(), [&](const TMP4AtomHeader& atom) {
    if (atom.Type == "trak" && IsSoundTrack(stream, atom)) found = atom;
    return !found;
  });
  return found;
}

struct TTimeHeader {
  uint32_t TimeScale = 0;  // units per second
  uint64_t Duration = 0;   // in those units
  std::optional<double> Seconds() const {
    // All ones means "unknown", as fragmented files write it.
    if (TimeScale == 0 || Duration == 0 || Duration == std::numeric_limits<uint64_t>::max()) return std::nullopt;
    return static_cast<double>(Duration) / TimeScale;
  }
};

// "mvhd" and "mdhd" share their start: version, flags, two dates, time scale, duration.
TTimeHeader ReadTimeHeader(TStream& stream, const std::optional<TMP4AtomHeader>& atom) {
  TTimeHeader header;
  uint8_t version = 0;
  if (!atom || !stream.Seek(atom->PayloadOffset()) || !stream.ReadU8(version) || !stream.Skip(3)) return header;
  if (version == 1) {
    if (!stream.Skip(16) || !stream.ReadU32BE(header.TimeScale) || !stream.ReadU64BE(header.Duration)) return {};
  } else {
    uint32_t duration = 0;
    if (!stream.Skip(8) || !stream.ReadU32BE(header.TimeScale) || !stream.ReadU32BE(duration)) return {};
    header.Duration = duration == std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint64_t>::max() : duration;
  }
  return header;
}

class TBitReader {
 public:
  explicit TBitReader(std::string_view bytes) : bytes_(bytes) {}
  // Zero bits past the end; Overrun() then tells.
  uint32_t Bits(int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      const size_t byte = position_ / 8;
      const unsigned bit = byte < bytes_.size() ? (static_cast<unsigned char>(bytes_[byte]) >> (7 - position_ % 8)) & 1u : 0u;
      value = value << 1 | bit;
    }
    return value;
  }
  bool Overrun() const { return position_ > bytes_.size() * 8; }
  size_t Remaining() const { return Overrun() ? 0 : bytes_.size() * 8 - position_; }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

struct TAudioFormat {
  uint32_t SampleRate = 0;
  uint32_t Channels = 0;
  uint32_t DeclaredBitRate = 0;
};

// Skips the GASpecificConfig of the AAC family; false for object types without one and
// for a program config element, which is not worth decoding here.
bool SkipGASpecificConfig(TBitReader& bits, uint32_t objectType, uint32_t channelConfig) {
  static constexpr uint32_t kGATypes[] = {1, 2, 3, 4, 6, 7, 17, 19, 20, 21, 22, 23};
  if (channelConfig == 0 || std::find(std::begin(kGATypes), std::end(kGATypes), objectType) == std::end(kGATypes))
    return false;
  bits.Bits(1);                    // frame length flag
  if (bits.Bits(1)) bits.Bits(14);  // core coder delay
  const bool extension = bits.Bits(1);
  if (objectType == 6 || objectType == 20) bits.Bits(3);  // layer number
  if (extension) {
    if (objectType == 22) bits.Bits(5 + 11);  // sub-frames, layer length
    if (objectType == 17 || objectType == 19 || objectType == 20 || objectType == 23) bits.Bits(3);
    bits.Bits(1);  // extension flag 3
  }
  return !bits.Overrun();
}

// MPEG-4 AudioSpecificConfig: object type, sampling frequency, channel configuration, and
// SBR (HE-AAC), which doubles the output rate, whether signalled first or at the end.
void ParseAudioSpecificConfig(std::string_view config, TAudioFormat& format) {
  static constexpr uint32_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                        22050, 16000, 12000, 11025, 8000,  7350};
  constexpr uint32_t kSBR = 5, kParametricStereo = 29, kSyncExtension = 0x2B7;
  TBitReader bits(config);
  const auto readRate = [&bits]() -> uint32_t {
    const uint32_t index = bits.Bits(4);
    if (index == 15) return bits.Bits(24);
    return index < std::size(kRates) ? kRates[index] : 0;
  };
  const auto readObjectType = [&bits] {
    const uint32_t type = bits.Bits(5);
    return type == 31 ? 32 + bits.Bits(6) : type;
  };
  uint32_t objectType = readObjectType();
  uint32_t rate = readRate();
  uint32_t channelConfig = bits.Bits(4);
  if (objectType == kSBR || objectType == kParametricStereo) {
    if (objectType == kParametricStereo) channelConfig = 2;
    rate = readRate();
    objectType = readObjectType();
  }
  if (SkipGASpecificConfig(bits, objectType, channelConfig) && bits.Remaining() >= 16 &&
      bits.Bits(11) == kSyncExtension && readObjectType() == kSBR && bits.Bits(1)) {
    rate = readRate();
  }
  if (bits.Overrun()) return;
  if (rate != 0) format.SampleRate = rate;
  if (channelConfig >= 1 && channelConfig <= 6) format.Channels = channelConfig;
  if (channelConfig == 7) format.Channels = 8;
}

bool ReadDescriptorHeader(TStream& s, uint8_t& tag, uint32_t& length) {
  if (!s.ReadU8(tag)) return false;
  length = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!s.ReadU8(b)) return false;
    length = length << 7 | (b & 0x7Fu);
    if (!(b & 0x80)) break;
  }
  return true;
}

// "esds": an ES descriptor holding the decoder configuration (with the average bit rate)
// and the decoder-specific AudioSpecificConfig. The descriptors nest, so reading them in
// order meets each one.
void ParseEsds(TMemoryStream esds, TAudioFormat& format) {
  constexpr uint8_t kEsDescriptor = 3, kDecoderConfig = 4, kDecoderSpecificInfo = 5;
  if (!esds.Skip(4)) return;  // version and flags
  uint8_t tag = 0;
  uint32_t length = 0;
  while (ReadDescriptorHeader(esds, tag, length)) {
    if (tag == kEsDescriptor) {
      uint8_t flags = 0;
      if (!esds.Skip(2) || !esds.ReadU8(flags)) return;
      uint8_t urlLength = 0;
      if ((flags & 0x80) && !esds.Skip(2)) return;  // depends-on stream
      if ((flags & 0x40) && (!esds.ReadU8(urlLength) || !esds.Skip(urlLength))) return;
      if ((flags & 0x20) && !esds.Skip(2)) return;  // OCR stream
    } else if (tag == kDecoderConfig) {
      uint32_t maxBitRate = 0;
      // object type, stream type and buffer size come first
      if (!esds.Skip(5) || !esds.ReadU32BE(maxBitRate) || !esds.ReadU32BE(format.DeclaredBitRate)) return;
    } else if (tag == kDecoderSpecificInfo) {
      std::string config;
      if (esds.ReadBytes(config, length)) ParseAudioSpecificConfig(config, format);
      return;
    } else if (!esds.Skip(length)) {
      return;
    }
  }
}

// "alac": the codec's magic cookie after version and flags.
void ParseAlacCookie(TMemoryStream alac, TAudioFormat& format) {
  uint8_t bitDepth = 0, channels = 0;
  uint32_t averageBitRate = 0, sampleRate = 0;
  // frame length, compatible version | bit depth | three tuning bytes | channels |
  // max run, max frame bytes | average bit rate | sample rate
  if (!alac.Skip(4 + 4 + 1) || !alac.ReadU8(bitDepth) || !alac.Skip(3) || !alac.ReadU8(channels) ||
      !alac.Skip(2 + 4) || !alac.ReadU32BE(averageBitRate) || !alac.ReadU32BE(sampleRate))
    return;
  if (sampleRate != 0) format.SampleRate = sampleRate;
  if (channels != 0) format.Channels = channels;
  // Some encoders put the uncompressed rate here, which a lossless stream never averages.
  const uint64_t pcmBitRate = uint64_t{format.SampleRate} * format.Channels * bitDepth;
  if (averageBitRate < pcmBitRate) format.DeclaredBitRate = averageBitRate;
}

// "dfLa": FLAC metadata blocks; the first is STREAMINFO, whose rate the sample entry's
// 16-bit field cannot hold above 65535 Hz.
void ParseFlacStreamInfo(TMemoryStream dfla, TAudioFormat& format) {
  std::string streamInfo;
  // version and flags, block header, then block sizes (4) and frame sizes (6)
  if (!dfla.Skip(4 + 4 + 10) || !dfla.ReadBytes(streamInfo, 8)) return;
  TBitReader bits(streamInfo);
  const uint32_t rate = bits.Bits(20);
  const uint32_t channels = bits.Bits(3) + 1;
  if (rate != 0) format.SampleRate = rate;
  format.Channels = channels;
}

void ParseCodecBoxes(TStream& entry, int64_t begin, int64_t end, TAudioFormat& format) {
  ForEachAtom(entry, begin, end, [&](const TMP4AtomHeader& box) {
    if (box.Type == "wave") {  // QuickTime wraps the codec boxes in a "wave" atom
      ParseCodecBoxes(entry, box.PayloadOffset(), box.End(), format);
      return true;
    }
    auto payload = ReadPayload(entry, box);
    if (!payload) return false;
    if (box.Type == "esds") ParseEsds(std::move(*payload), format);
    else if (box.Type == "alac") ParseAlacCookie(std::move(*payload), format);
    else if (box.Type == "dfLa") ParseFlacStreamInfo(std::move(*payload), format);
    return true;
  });
}

// The first sample entry of "stsd": QuickTime sound description versions 0 to 2 (ISO
// audio sample entries read as version 0), then the codec's own boxes.
bool ReadSampleEntry(TStream& stream, const TMP4AtomHeader& stsd, TAtomName& codec, TAudioFormat& format) {
  auto table = ReadPayload(stream, stsd);
  TMP4AtomHeader entry;
  if (!table || !ReadAtomHeader(*table, 8, table->Size(), entry)) return false;  // after version, flags, count
  auto fields = ReadPayload(*table, entry);
  if (!fields) return false;
  codec = entry.Type;
  uint16_t version = 0, channels = 0;
  uint32_t rate = 0;
  // reserved and data reference index, then version, revision, vendor
  if (!fields->Skip(8) || !fields->ReadU16BE(version) || !fields->Skip(6) || !fields->ReadU16BE(channels) ||
      !fields->Skip(6) || !fields->ReadU32BE(rate))
    return false;
  format.Channels = channels;
  format.SampleRate = rate >> 16;  // 16.16 fixed point
  int64_t boxesOffset = 28;
  if (version == 1) boxesOffset += 16;
  if (version == 2) {
    uint64_t rateBits = 0;
    uint32_t channels32 = 0;
    if (!fields->Skip(4) || !fields->ReadU64BE(rateBits) || !fields->ReadU32BE(channels32)) return false;
    const auto rate64 = std::bit_cast<double>(rateBits);
    if (rate64 > 0 && rate64 < 1e7) format.SampleRate = static_cast<uint32_t>(std::lround(rate64));
    format.Channels = channels32;
    boxesOffset = 64;
  }
  ParseCodecBoxes(*fields, boxesOffset, fields->Size(), format);
  return true;
}

// The sizes of all samples of the track from "stsz"; a table cut short counts what it holds.
uint64_t SampleDataSize(TStream& stream, const TMP4AtomHeader& stsz) {
  uint32_t uniformSize = 0, count = 0;
  if (!stream.Seek(stsz.PayloadOffset()) || !stream.Skip(4) || !stream.ReadU32BE(uniformSize) ||
      !stream.ReadU32BE(count))
    return 0;
  if (uniformSize != 0) return uint64_t{uniformSize} * count;
  const auto listed = static_cast<uint64_t>(std::max<int64_t>(0, stsz.PayloadSize() - 12) / 4);
  uint64_t total = 0;
  uint32_t size = 0;
  for (uint64_t i = 0; i < std::min<uint64_t>(count, listed) && stream.ReadU32BE(size); ++i) total += size;
  return total;
}

uint64_t MediaDataSize(TStream& stream) {
  uint64_t total = 0;
  ForEachAtom(stream, 0, stream.Size(), [&](const TMP4AtomHeader& atom) {
    if (atom.Type == "mdat") total += static_cast<uint64_t>(atom.PayloadSize());
    return true;
  });
  return total;
}

uint32_t MeasuredBitRate(TStream& stream, const std::optional<TMP4AtomHeader>& stbl, double duration) {
  if (duration <= 0) return 0;
  const auto stsz = stbl ? FindChildAtom(stream, *stbl, "stsz") : std::nullopt;
  uint64_t bytes = stsz ? SampleDataSize(stream, *stsz) : 0;
  if (bytes == 0) bytes = MediaDataSize(stream);
  const double bitRate = std::round(static_cast<double>(bytes) * 8 / duration);
  return bitRate < std::numeric_limits<uint32_t>::max() ? static_cast<uint32_t>(bitRate) : 0;
}

}  // namespace

bool ReadMP4StreamInfo(TStream& stream, TMP4StreamInfo& info) {
  const auto moov = FindChildAtom(stream, 0, stream.Size(), "moov");
  const auto trak = moov ? FindSoundTrack(stream, *moov) : std::nullopt;
  if (!trak) return false;
  TMP4StreamInfo result;
  result.FileSize = stream.Size();
  const TTimeHeader media = ReadTimeHeader(stream, FindAtomPath(stream, *trak, {"mdia", "mdhd"}));
  const TTimeHeader movie = ReadTimeHeader(stream, FindChildAtom(stream, *moov, "mvhd"));
  result.Duration = media.Seconds().value_or(movie.Seconds().value_or(0));
  const auto stbl = FindAtomPath(stream, *trak, {"mdia", "minf", "stbl"});
  const auto stsd = stbl ? FindChildAtom(stream, *stbl, "stsd") : std::nullopt;
  TAudioFormat format;
  if (stsd) ReadSampleEntry(stream, *stsd, result.Codec, format);
  // An audio track counts its time in samples, so its time scale is the sample rate.
  result.SampleRate = format.SampleRate != 0 ? format.SampleRate : media.TimeScale;
  result.Channels = format.Channels;
  result.BitRate = format.DeclaredBitRate != 0 ? format.DeclaredBitRate : MeasuredBitRate(stream, stbl, result.Duration);
  info = result;
  return true;
}

bool ReadMP4StreamInfo(const std::string& fileName, TMP4StreamInfo& info) {
  const auto stream = TFileStream::Open(fileName, TOpenMode::Read);
  return stream && ReadMP4StreamInfo(*stream, info);
}

}  // namespace bd
