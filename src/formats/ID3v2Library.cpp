// The ID3v2 container: header, extended headers, frame headers and flags,
// unsynchronisation, compression, loading and saving.

#include "formats/ID3v2Library.h"

#include "base/Bytes.h"
#include "base/SafeFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace bd {


// --- Shared helpers ---

namespace id3v2 {

// Builds the value from the low seven bits of each byte, most significant byte first, and ignores
// each top bit; for example, bytes 00 00 02 01 give 2 << 7 | 1 = 257, and four bytes hold at most
// 28 bits.
uint32_t DecodeSyncsafe(const uint8_t bytes[4]) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 7 | (bytes[i] & 0x7F);
  return value;
}

// Writes exactly four bytes of seven bits each, from bit 21 down to bit 0, so 257 becomes 00 00 02
// 01; any bits above the 28th are dropped without notice.
void AppendSyncsafe(std::string& out, uint32_t value) {
  for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
}

// Drops one zero byte that directly follows 0xFF. The flag is reset after a drop, so FF 00 00
// becomes FF 00 and only the first zero goes.
std::string RemoveUnsynchronisation(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  bool afterFF = false;
  for (const char c : bytes) {
    if (afterFF && c == '\0') {
      afterFF = false;
      continue;
    }
    out += c;
    afterFF = static_cast<uint8_t>(c) == 0xFF;
  }
  return out;
}

// Inserts a zero after every 0xFF that ends the data or is followed by 0x00 or by a byte of 0x20
// or more. RemoveUnsynchronisation undoes it: FF 00 becomes FF 00 00, and that reads back as FF
// 00. The reserve is only an estimate of the growth.
std::string ApplyUnsynchronisation(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 64 + 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    if (static_cast<uint8_t>(bytes[i]) != 0xFF) continue;
    const bool last = i + 1 == bytes.size();
    const auto next = last ? 0 : static_cast<uint8_t>(bytes[i + 1]);
    if (last || next == 0 || next >= 0x20) out += '\0';
  }
  return out;
}

// Table-driven reflected CRC-32 with polynomial 0xEDB88320, an all-ones start value and a final
// inversion, the same checksum that zlib's crc32 gives. The table is built once, at compile time.
uint32_t CRC32(std::string_view bytes) {
  static constexpr auto kTable = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[n] = c;
    }
    return table;
  }();
  uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) crc = kTable[(crc ^ static_cast<uint8_t>(c)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace id3v2

namespace {

// Compares exactly three bytes, so `magic` needs no terminator.
bool IsID3(const char magic[3]) { return std::memcmp(magic, "ID3", 3) == 0; }

// Only digits and capital letters are allowed in identifiers that are written back.
bool IsFrameIDChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// Frames of some writers have identifiers with small letters ("Date"). They are read like
// any other frame, so that the frames after them are not lost, but never written back.
bool IsReadableFrameID(const TFrameID& id, size_t length) {
  // Checks only the first `length` characters, which is three for 2.2 identifiers and four
  // otherwise.
  return std::all_of(id.begin(), id.begin() + static_cast<std::ptrdiff_t>(length),
                     [](char c) { return IsFrameIDChar(c) || (c >= 'a' && c <= 'z'); });
}

// The bytes between a frame's header and its data that its flags announce.
uint32_t ExtraHeaderBytes(const TID3v2Frame& frame, uint8_t version) {
  // 2.2 frame headers carry no flags, so they never announce extra bytes. In 2.3 the four-byte
  // size field comes with compression, and in 2.4 it comes with the data length indicator. For
  // example, a 2.4 frame with grouping and a data length indicator has 4 + 1 = 5 extra bytes.
  if (version == 2) return 0;
  const bool lengthField = version == 3 ? frame.Compressed : frame.DataLengthIndicator;
  return (lengthField ? 4 : 0) + (frame.Encrypted ? 1 : 0) + (frame.GroupingIdentity ? 1 : 0);
}

// No real frame inflates to this much; it bounds what a crafted stream can make us allocate.
constexpr size_t kMaxInflatedSize = 64 << 20;

// Inflates in 16 KiB chunks and replaces `out` only after the stream has ended cleanly. Because of
// this, a caller may pass a view of `out` itself as `packed`, as DecodedData does.
bool Inflate(std::string_view packed, std::string& out) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  zs.avail_in = static_cast<uInt>(packed.size());
  std::string result;
  char chunk[16384];
  int status = Z_OK;
  // The bound is checked before each chunk, so the result can pass kMaxInflatedSize by up to one
  // chunk. The loop then stops with Z_OK, and that counts as a failure below.
  while (status == Z_OK && result.size() <= kMaxInflatedSize) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    status = inflate(&zs, Z_NO_FLUSH);
    result.append(chunk, sizeof chunk - zs.avail_out);
    if (status == Z_BUF_ERROR && zs.avail_in == 0) break;  // the stream ends early
  }
  inflateEnd(&zs);
  // Truncated input, a zlib error or hitting the size bound all end here with `out` left
  // unchanged.
  if (status != Z_STREAM_END) return false;
  out = std::move(result);
  return true;
}

}  // namespace

namespace id3v2 {

// Always looks at offset 0, whatever the current position, and returns the header's size plus the
// 10 header bytes; for example, 00 00 02 01 gives 267. The result is 0 when there is no "ID3".
int64_t LeadingTagSize(TStream& stream) {
  const int64_t position = stream.Position();
  uint8_t header[10];
  int64_t size = 0;
  if (stream.Seek(0) && stream.ReadExact(header, 10) && IsID3(reinterpret_cast<char*>(header))) {
    size = int64_t{DecodeSyncsafe(header + 6)} + 10;
    // A footer flag without the footer is damage: the bytes there may already be audio.
    char footer[3];
    // The ten footer bytes are counted only for 2.4 tags whose flag is set and whose footer really
    // starts with "3DI" at the computed end.
    if (header[3] == 4 && (header[5] & 0x10) && stream.Seek(size) && stream.ReadExact(footer, sizeof footer) &&
        std::string_view(footer, sizeof footer) == "3DI")
      size += 10;
  }
  // Puts the stream back where it was in every case, even after a failed read.
  stream.Seek(position);
  return size;
}

// A tag that claims more bytes than the stream holds gives 0, so callers do not skip past the end.
int64_t SkippableTagSize(TStream& stream) {
  const int64_t size = LeadingTagSize(stream);
  return size <= stream.Size() ? size : 0;
}

}  // namespace id3v2

// Copies up to four characters and leaves the rest zero, so "PIC" becomes P I C followed by a zero
// byte. Longer input is cut to four characters.
TFrameID MakeFrameID(std::string_view id) {
  TFrameID result{};
  std::copy_n(id.begin(), std::min<size_t>(id.size(), 4), result.begin());
  return result;
}

// A zero-padded three-letter identifier fails this test, so such a frame is neither counted nor
// written.
bool IsValidFrameID(const TFrameID& id) { return std::all_of(id.begin(), id.end(), IsFrameIDChar); }

// --- TID3v2Frame ---

void TID3v2Frame::Clear() { *this = TID3v2Frame(ID); }

void TID3v2Frame::DecodeFlags3(uint16_t flags) {
  const uint8_t status = flags >> 8, format = flags & 0xFF;
  TagAlterPreservation = status & 0x80;
  FileAlterPreservation = status & 0x40;
  ReadOnly = status & 0x20;
  Compressed = format & 0x80;
  Encrypted = format & 0x40;
  GroupingIdentity = format & 0x20;
}

// Produces only the six modelled bits; any other flag bits that were read are lost when the frame
// is written.
uint16_t TID3v2Frame::EncodeFlags3() const {
  const int status = (TagAlterPreservation ? 0x80 : 0) | (FileAlterPreservation ? 0x40 : 0) | (ReadOnly ? 0x20 : 0);
  const int format = (Compressed ? 0x80 : 0) | (Encrypted ? 0x40 : 0) | (GroupingIdentity ? 0x20 : 0);
  return static_cast<uint16_t>(status << 8 | format);
}

// In 2.4 the status bits sit one place lower than in 2.3, and the format byte uses its own bit
// positions.
void TID3v2Frame::DecodeFlags4(uint16_t flags) {
  const uint8_t status = flags >> 8, format = flags & 0xFF;
  TagAlterPreservation = status & 0x40;
  FileAlterPreservation = status & 0x20;
  ReadOnly = status & 0x10;
  GroupingIdentity = format & 0x40;
  Compressed = format & 0x08;
  Encrypted = format & 0x04;
  Unsynchronised = format & 0x02;
  DataLengthIndicator = format & 0x01;
}

// Exact inverse of DecodeFlags4 for the modelled bits.
uint16_t TID3v2Frame::EncodeFlags4() const {
  const int status = (TagAlterPreservation ? 0x40 : 0) | (FileAlterPreservation ? 0x20 : 0) | (ReadOnly ? 0x10 : 0);
  const int format = (GroupingIdentity ? 0x40 : 0) | (Compressed ? 0x08 : 0) | (Encrypted ? 0x04 : 0) |
                     (Unsynchronised ? 0x02 : 0) | (DataLengthIndicator ? 0x01 : 0);
  return static_cast<uint16_t>(status << 8 | format);
}

// Packs the current data at the best compression level into a buffer of compressBound's worst-case
// size. It records the plain size as the data length value, so 2.4 writes it as the data length
// indicator and 2.3 as the decompressed size. On failure the frame is left unchanged.
bool TID3v2Frame::Compress() {
  const std::string& plain = Stream.Bytes();
  uLongf packedSize = compressBound(plain.size());
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(plain.data()),
                plain.size(), Z_BEST_COMPRESSION) != Z_OK || packedSize == 0)
    return false;
  packed.resize(packedSize);
  DataLengthIndicatorValue = static_cast<uint32_t>(plain.size());
  Stream = TMemoryStream(std::move(packed));
  Compressed = DataLengthIndicator = true;
  return true;
}

// Expects Stream to hold only zlib data, because ReadFrameExtras has already consumed the size
// field. Frames of four bytes or less are refused, and DataLengthIndicatorValue keeps its old
// value.
bool TID3v2Frame::DeCompress() {
  std::string plain;
  if (Size() <= 4 || !Inflate(Stream.Bytes(), plain)) return false;
  Stream = TMemoryStream(std::move(plain));
  Compressed = DataLengthIndicator = false;
  return true;
}

// Does nothing unless the flag is set, so calling it twice does not remove zero bytes twice.
void TID3v2Frame::RemoveUnsynchronisation() {
  if (!Unsynchronised) return;
  Stream = TMemoryStream(id3v2::RemoveUnsynchronisation(Stream.Bytes()));
  Unsynchronised = false;
}

// The flag makes a second call do nothing, so 0xFF bytes are never escaped twice.
void TID3v2Frame::ApplyUnsynchronisation() {
  if (Unsynchronised) return;
  Stream = TMemoryStream(id3v2::ApplyUnsynchronisation(Stream.Bytes()));
  Unsynchronised = true;
}

// Gives an empty string for encrypted frames and for data that fails to inflate. Unsynchronisation
// is removed before inflating because in 2.4 it applies to the stored, compressed bytes.
std::string TID3v2Frame::DecodedData() const {
  if (Encrypted) return {};
  std::string data = Unsynchronised ? id3v2::RemoveUnsynchronisation(Stream.Bytes()) : Stream.Bytes();
  if (Compressed && !Inflate(data, data)) return {};
  return data;
}

// Clears every encoding flag so the new bytes are written as plain data. The status flags and
// grouping are kept.
void TID3v2Frame::ReplaceData(std::string bytes) {
  Stream = TMemoryStream(std::move(bytes));
  Compressed = Encrypted = Unsynchronised = DataLengthIndicator = false;
  DataLengthIndicatorValue = 0;
}

// --- TID3v2Tag: the frame list ---

void TID3v2Tag::Clear() {
  // Resets the tag to an empty 2.3 tag that will get 4096 bytes of padding when saved.
  FileName.clear();
  Loaded = false;
  MajorVersion = 3;
  MinorVersion = Flags = 0;
  Unsynchronised = Compressed = ExtendedHeader = Experimental = FooterPresent = false;
  Size = PaddingSize = 0;
  PaddingToWrite = 4096;
  Frames.clear();
  ExtendedHeader3 = {};
  ExtendedHeader4 = {};
}

// Always appends, even when a frame with the same identifier exists, and returns the new frame's
// index.
int TID3v2Tag::AddFrame(std::string_view FrameID) {
  Frames.emplace_back(MakeFrameID(FrameID));
  return FrameCount() - 1;
}

int TID3v2Tag::InsertFrame(std::string_view FrameID, int Position) {
  // Out-of-range positions are clamped: -5 inserts at the front, and FrameCount() + 3 appends.
  const int index = std::clamp(Position, 0, FrameCount());
  Frames.emplace(Frames.begin() + index, MakeFrameID(FrameID));
  return index;
}

// A negative index, such as FrameExists's -1, is rejected by ValidIndex, which the deletion by
// identifier below relies on.
bool TID3v2Tag::DeleteFrame(int FrameIndex) {
  if (!ValidIndex(FrameIndex)) return false;
  Frames.erase(Frames.begin() + FrameIndex);
  return true;
}

// Removes only the first frame with that identifier.
bool TID3v2Tag::DeleteFrame(std::string_view FrameID) { return DeleteFrame(FrameExists(FrameID)); }

// Returns the index of the first match. Identifiers are compared after zero-padding, so "TIT" does
// not match "TIT2".
int TID3v2Tag::FrameExists(std::string_view FrameID) const {
  const TFrameID id = MakeFrameID(FrameID);
  const auto it = std::find_if(Frames.begin(), Frames.end(), [&](const TID3v2Frame& f) { return f.ID == id; });
  return it == Frames.end() ? -1 : static_cast<int>(it - Frames.begin());
}

int TID3v2Tag::FrameTypeCount(std::string_view FrameID) const {
  const TFrameID id = MakeFrameID(FrameID);
  return static_cast<int>(std::count_if(Frames.begin(), Frames.end(), [&](const TID3v2Frame& f) { return f.ID == id; }));
}

// Reuses the first frame with the identifier and only adds one when none exists.
int TID3v2Tag::FrameToWrite(std::string_view FrameID) {
  const int index = FrameExists(FrameID);
  return index >= 0 ? index : AddFrame(FrameID);
}

bool TID3v2Tag::SetFrameData(int FrameIndex, std::string bytes) {
  if (!ValidIndex(FrameIndex)) return false;
  Frames[static_cast<size_t>(FrameIndex)].ReplaceData(std::move(bytes));
  return true;
}

namespace {
// Frames with an invalid identifier or no data, such as the empty ones ReadFrame keeps, are left
// out whenever the tag is rendered.
bool IsWritten(const TID3v2Frame& frame) { return IsValidFrameID(frame.ID) && frame.Size() > 0; }
}  // namespace

bool TID3v2Tag::HasFrameToWrite() const { return std::any_of(Frames.begin(), Frames.end(), IsWritten); }

// Sums only the stored data sizes of frames with valid identifiers. It leaves out frame headers,
// the extra bytes and the growth from unsynchronisation.
uint32_t TID3v2Tag::CalculateTotalFramesSize() const {
  uint32_t total = 0;
  for (const auto& frame : Frames)
    if (IsValidFrameID(frame.ID)) total += frame.Size();
  return total;
}

// Stored data plus the extra bytes announced by the flags, without the frame header itself.
uint32_t TID3v2Tag::FullFrameSize(int FrameIndex) const {
  if (!ValidIndex(FrameIndex)) return 0;
  const TID3v2Frame& frame = Frames[static_cast<size_t>(FrameIndex)];
  return frame.Size() + ExtraHeaderBytes(frame, MajorVersion);
}

// The 10-byte header plus the padding plus the frames as they would be written, with
// unsynchronisation; the parameter hides the member of the same name.
uint32_t TID3v2Tag::CalculateTagSize(uint32_t PaddingSize) const {
  return static_cast<uint32_t>(10 + PaddingSize + RenderFrames(true).size());
}

bool TID3v2Tag::RemoveUnsynchronisationOnAllFrames() {
  for (auto& frame : Frames) frame.RemoveUnsynchronisation();
  Unsynchronised = false;
  return true;
}

// Only 2.4 unsynchronises each frame. For 2.3 the flag alone makes RenderFrames unsynchronise the
// whole frame block when saving.
bool TID3v2Tag::ApplyUnsynchronisationOnAllFrames() {
  if (MajorVersion == 4)
    for (auto& frame : Frames) frame.ApplyUnsynchronisation();
  Unsynchronised = true;
  return true;
}

// The checksum is taken over the frames without tag-level unsynchronisation.
uint32_t TID3v2Tag::CalculateTagCRC32() const { return id3v2::CRC32(RenderFrames(false)); }

// --- Loading ---

int TID3v2Tag::LoadFromFile(const std::string& FileName) {
  // Clears the tag before the open, so a failed open leaves no earlier tag behind.
  Clear();
  auto file = TFileStream::Open(FileName, TOpenMode::Read);
  if (!file) return id3CannotOpen;
  return LoadFromFile(*file, FileName);
}

int TID3v2Tag::LoadFromFile(TStream& file, const std::string& FileName) {
  const int result = LoadFromStream(file);
  // The name is kept on success, and also for an unsupported version, after LoadFromStream has
  // cleared everything else.
  if (result == id3OK || result == id3UnsupportedVersion) this->FileName = FileName;
  return result;
}

// Reads a tag that starts at the current position. Otherwise it asks ReadID3ChunkLayout for a tag
// chunk and reads the tag there, limited to the end of that chunk or the end of the stream,
// whichever comes first.
int TID3v2Tag::LoadFromStream(TStream& TagStream) {
  Clear();
  const int64_t start = TagStream.Position();
  char magic[3];
  int result = id3NoTag;
  if (TagStream.ReadExact(magic, 3) && IsID3(magic)) {
    result = ReadTag(TagStream, TagStream.Size());
  } else {
    TID3ChunkLayout layout;
    if (TagStream.Seek(start) && ReadID3ChunkLayout(TagStream, layout) && layout.TagChunkFound &&
        TagStream.Seek(layout.TagDataStart()) && TagStream.ReadExact(magic, 3) && IsID3(magic))
      result = ReadTag(TagStream, std::min(layout.TagDataStart() + layout.TagChunkSize, TagStream.Size()));
  }
  // Any result other than id3OK leaves no partial frames or flags behind.
  if (result != id3OK) Clear();
  return result;
}

// Reads the tag whose "ID3" was just read; `limit` is where its container ends.
int TID3v2Tag::ReadTag(TStream& stream, int64_t limit) {
  // The seven header bytes that follow "ID3".
  uint8_t header[7];  // version, revision, flags, size
  if (!stream.ReadExact(header, sizeof header)) return id3OtherError;
  // Only major versions 2 to 4 are parsed.
  if (header[0] < 2 || header[0] > 4) return id3UnsupportedVersion;
  MajorVersion = header[0];
  MinorVersion = header[1];
  Flags = header[2];
  Unsynchronised = Flags & 0x80;
  // In 2.2 bit 0x40 marks compression; from 2.3 on it marks an extended header.
  if (MajorVersion == 2) {
    Compressed = Flags & 0x40;
  } else {
    ExtendedHeader = Flags & 0x40;
    Experimental = Flags & 0x20;
    FooterPresent = Flags & 0x10;
  }
  // Size counts the 10-byte header: a size field of 00 00 02 01 gives 267.
  Size = id3v2::DecodeSyncsafe(header + 3) + 10;
  // The stream stands just after the header, so Size - 10 more bytes belong to the tag, unless the
  // container ends sooner.
  const int64_t tagEnd = std::min<int64_t>(stream.Position() + Size - 10, limit);

  // Before 2.4 unsynchronisation covers the whole tag, frame headers included, and the
  // frame sizes count the bytes without it.
  TMemoryStream plainBody;
  TStream* body = &stream;
  int64_t bodyEnd = tagEnd;
  // The whole body is decoded into memory, and bodyEnd becomes the decoded length, because the
  // frame sizes in these versions count decoded bytes.
  if (Unsynchronised && MajorVersion < 4) {
    std::string bytes;
    if (!stream.ReadBytes(bytes, static_cast<size_t>(std::max<int64_t>(0, tagEnd - stream.Position()))))
      return id3OtherError;
    plainBody = TMemoryStream(id3v2::RemoveUnsynchronisation(bytes));
    body = &plainBody;
    bodyEnd = plainBody.Size();
  }
  if (ExtendedHeader && !ReadExtendedHeader(*body, bodyEnd)) return id3OtherError;
  // A frame that cannot be read only ends the frame list; the tag still loads with the frames read
  // so far.
  while (body->Position() < bodyEnd && ReadFrame(*body, bodyEnd)) {
  }
  Loaded = true;
  return id3OK;
}

namespace {

// The restriction byte packs five fields: bits 7-6, bit 5, bits 4-3, bit 2 and bits 1-0.
void DecodeRestrictions(TID3v2ExtendedHeader4& header) {
  const uint8_t r = header.TagRestrictionsData;
  header.TagSizeRestriction = static_cast<TID3v2ExtendedHeader4TagSizeRestriction>(r >> 6);
  header.TextEncodingRestriction = static_cast<TID3v2ExtendedHeader4TextEncodingRestriction>((r >> 5) & 1);
  header.TextFieldsSizeRestriction = static_cast<TID3v2ExtendedHeader4TextFieldsSizeRestriction>((r >> 3) & 3);
  header.ImageEncodingRestriction = static_cast<TID3v2ExtendedHeader4ImageEncodingRestriction>((r >> 2) & 1);
  header.ImageSizeRestriction = static_cast<TID3v2ExtendedHeader4ImageSizeRestriction>(r & 3);
}

// Reads a size that does not count its own four bytes, two flag bytes, and Size - 2 bytes of data.
// A size below 2 is a failure.
bool ReadExtendedHeader3(TStream& stream, TID3v2ExtendedHeader3& header) {
  uint8_t size[4];
  if (!stream.ReadExact(size, 4) || !stream.ReadU16BE(header.Flags)) return false;
  header.Size = static_cast<int32_t>(id3v2::DecodeSyncsafe(size));
  header.CRCPresent = header.Flags & 0x8000;
  return header.Size >= 2 && stream.ReadBytes(header.Data, static_cast<size_t>(header.Size - 2));
}

// The 2.4 size counts the whole extended header, including the size bytes.
bool ReadExtendedHeader4(TStream& stream, TID3v2ExtendedHeader4& header) {
  uint8_t size[4];
  if (!stream.ReadExact(size, 4) || !stream.ReadU8(header.FlagBytes) || !stream.ReadU8(header.Flags)) return false;
  header.Size = static_cast<int32_t>(id3v2::DecodeSyncsafe(size));
  header.TagIsAnUpdate = header.Flags & 0x40;
  header.CRCPresent = header.Flags & 0x20;
  header.TagRestrictions = header.Flags & 0x10;
  // Each set flag has a length byte and data, in the order of the flag bits; the
  // restrictions come last.
  std::string data;
  // `data` is reused across flags, so after the loop it holds the data of the last present flag.
  // That is the restrictions whenever that flag is set. ExtendedFlagsData keeps each length byte
  // followed by its data.
  for (const bool present : {header.TagIsAnUpdate, header.CRCPresent, header.TagRestrictions}) {
    uint8_t length = 0;
    if (!present) continue;
    if (!stream.ReadU8(length) || !stream.ReadBytes(data, length)) return false;
    header.ExtendedFlagsData += static_cast<char>(length);
    header.ExtendedFlagsData += data;
  }
  header.ExtendedFlagsDataSize = static_cast<int32_t>(header.ExtendedFlagsData.size());
  // Restrictions are decoded only when their data is exactly one byte long.
  if (header.TagRestrictions && data.size() == 1) {
    header.TagRestrictionsData = static_cast<uint8_t>(data[0]);
    DecodeRestrictions(header);
  }
  return true;
}

}  // namespace

// Peeks at four bytes and goes back. If they form a frame identifier, the header is missing, and
// the frame reading starts at `start`.
bool TID3v2Tag::ReadExtendedHeader(TStream& stream, int64_t tagEnd) {
  const int64_t start = stream.Position();
  TFrameID probe{};
  if (!stream.ReadExact(probe.data(), 4)) return false;
  if (!stream.Seek(start)) return false;
  // Some writers set the flag without writing the header.
  if (IsValidFrameID(probe)) {
    ExtendedHeader = false;
    return true;
  }
  int64_t end = 0;
  if (MajorVersion == 3) {
    if (!ReadExtendedHeader3(stream, ExtendedHeader3)) return false;
    end = start + 4 + ExtendedHeader3.Size;
  } else {
    if (!ReadExtendedHeader4(stream, ExtendedHeader4)) return false;
    // A 2.4 size below 6, smaller than the fixed part, is not trusted; reading then goes on where
    // the parsing stopped.
    end = ExtendedHeader4.Size >= 6 ? start + ExtendedHeader4.Size : stream.Position();
  }
  // An extended header that reaches past the tag fails the whole load.
  return end <= tagEnd && stream.Seek(end);
}

namespace {

// 2.3 order: decompressed size as a plain 32-bit number, encryption method, group. 2.4 order:
// group, encryption method, data length indicator as a syncsafe number. No flags are decoded for
// 2.2, so every read is skipped.
bool ReadFrameExtras(TStream& stream, TID3v2Frame& frame, uint8_t version) {
  const auto readByte = [&](bool present, uint8_t& value) { return !present || stream.ReadU8(value); };
  if (version == 3) {
    if (frame.Compressed && !stream.ReadU32BE(frame.DataLengthIndicatorValue)) return false;
    // Mirrors Compressed so that a frame later written as 2.4 carries its decompressed size in the
    // data length field.
    frame.DataLengthIndicator = frame.Compressed;
    return readByte(frame.Encrypted, frame.EncryptionMethod) && readByte(frame.GroupingIdentity, frame.GroupIdentifier);
  }
  if (!readByte(frame.GroupingIdentity, frame.GroupIdentifier) || !readByte(frame.Encrypted, frame.EncryptionMethod))
    return false;
  uint8_t length[4];
  if (frame.DataLengthIndicator && !stream.ReadExact(length, 4)) return false;
  if (frame.DataLengthIndicator) frame.DataLengthIndicatorValue = id3v2::DecodeSyncsafe(length);
  return true;
}

// APIC, or PIC before version 2.3.
bool IsPictureFrame(const TFrameID& id) {
  // The zero byte matches how MakeFrameID pads the three-letter 2.2 identifier.
  const std::string_view name(id.data(), id.size());
  return name == "APIC" || name == std::string_view("PIC\0", 4);
}

// True when a frame, the padding or the end of the tag starts at `position`.
bool FrameOrEndAt(TStream& stream, int64_t position, int64_t tagEnd) {
  // Near the end of the tag fewer than four bytes are compared, and bytes that are all zero count
  // as padding. The stream position is restored.
  if (position >= tagEnd) return position == tagEnd;
  const int64_t back = stream.Position();
  TFrameID next{};
  const auto count = static_cast<size_t>(std::min<int64_t>(4, tagEnd - position));
  const bool read = stream.Seek(position) && stream.ReadExact(next.data(), count);
  stream.Seek(back);
  return read && (std::all_of(next.begin(), next.begin() + count, [](char c) { return c == 0; }) ||
                  (count == 4 && IsValidFrameID(next)));
}

// Some writers (iTunes among them) put plain integers in the size fields of 2.4 frames.
// Bytes with a top bit set can only be that; for other sizes the plain reading wins when
// only it leads to the next frame. The stream stands at the frame's flags.
uint32_t Version24FrameSize(TStream& stream, const uint8_t bytes[4], int64_t tagEnd) {
  // The two readings agree only for values below 128; for example, 00 00 01 00 reads as 256 plain
  // but as 128 syncsafe. A set top bit cannot occur in syncsafe bytes. Otherwise the plain reading
  // wins only when it alone ends on a frame, padding or the tag end, measured from the data after
  // the two flag bytes; in every other case the syncsafe reading is used.
  const uint32_t plain = bytes::U32BE(bytes), syncsafe = id3v2::DecodeSyncsafe(bytes);
  if (plain == syncsafe) return plain;
  if ((bytes[0] | bytes[1] | bytes[2] | bytes[3]) & 0x80) return plain;
  const int64_t data = stream.Position() + 2;
  return !FrameOrEndAt(stream, data + syncsafe, tagEnd) && FrameOrEndAt(stream, data + plain, tagEnd) ? plain : syncsafe;
}

}  // namespace

// 2.2 headers have a three-byte size and no flags, 2.3 headers a plain 32-bit size and flags, and
// 2.4 headers a size resolved by Version24FrameSize.
bool TID3v2Tag::ReadFrameHeader(TStream& stream, TID3v2Frame& frame, uint32_t& size, int64_t tagEnd) const {
  if (MajorVersion == 2) return stream.ReadU24BE(size);
  uint16_t flags = 0;
  if (MajorVersion == 3) {
    if (!stream.ReadU32BE(size) || !stream.ReadU16BE(flags)) return false;
    frame.DecodeFlags3(flags);
    return true;
  }
  uint8_t sizeBytes[4];
  if (!stream.ReadExact(sizeBytes, 4)) return false;
  size = Version24FrameSize(stream, sizeBytes, tagEnd);
  if (!stream.ReadU16BE(flags)) return false;
  frame.DecodeFlags4(flags);
  // The header flag says that every frame is unsynchronised.
  frame.Unsynchronised = frame.Unsynchronised || Unsynchronised;
  return true;
}

// False at the end of the frames: padding, audio, or a frame that does not fit.
bool TID3v2Tag::ReadFrame(TStream& stream, int64_t tagEnd) {
  // A 2.2 identifier fills three bytes and leaves the fourth zero.
  const size_t idLength = MajorVersion == 2 ? 3 : 4;
  TID3v2Frame frame;
  if (!stream.ReadExact(frame.ID.data(), idLength)) return false;
  // One unreadable identifier is stepped over; a second one ends the frames.
  if (!IsReadableFrameID(frame.ID, idLength) &&
      (!stream.ReadExact(frame.ID.data(), 4) || !IsReadableFrameID(frame.ID, 4)))
    return false;
  uint32_t size = 0;
  if (!ReadFrameHeader(stream, frame, size, tagEnd)) return false;
  // A frame with an impossible size stays empty; the bytes after its header are read on.
  if (size == 0 || size > Size) {
    Frames.push_back(std::move(frame));
    return true;
  }
  // A frame that runs past the tag end is dropped, and reading stops there.
  if (stream.Position() + size > tagEnd) return false;
  const uint32_t extras = ExtraHeaderBytes(frame, MajorVersion);
  // Flags that announce more bytes than the frame holds: the frame is skipped.
  if (size < extras) {
    Frames.emplace_back(frame.ID);
    return stream.Skip(size);
  }
  // Picture frames are not kept at all, which is why SaveToFile refuses such a tag.
  if (SkipPictureData && IsPictureFrame(frame.ID)) return stream.Skip(size);
  std::string data;
  // The extra bytes come first and the rest is data; for example, a 2.4 frame of size 105 with
  // grouping and a data length indicator keeps 100 bytes.
  if (!ReadFrameExtras(stream, frame, MajorVersion) || !stream.ReadBytes(data, size - extras)) return false;
  frame.Stream = TMemoryStream(std::move(data));
  // 2.2 frames pass through ConvertVersion22Frame before they are stored.
  if (MajorVersion == 2) ConvertVersion22Frame(frame);
  Frames.push_back(std::move(frame));
  return true;
}

// --- Saving ---

std::string TID3v2Tag::RenderFrames(bool unsynchronise) const {
  // With `unsynchronise` set, the output is what will be written: 2.3 and 2.2 tags flagged as
  // unsynchronised get the whole frame block escaped. Without it, the output is plain frames for
  // the CRC.
  std::string out;
  for (const auto& frame : Frames)
    if (IsWritten(frame)) AppendFrame(out, frame, unsynchronise);
  if (unsynchronise && Unsynchronised && MajorVersion != 4) return id3v2::ApplyUnsynchronisation(out);
  return out;
}

void TID3v2Tag::AppendFrame(std::string& out, const TID3v2Frame& frame, bool unsynchronise) const {
  // Version 2.4 keeps unsynchronised frames as they are; 2.3 has no such frames, its whole
  // tag is unsynchronised instead.
  const bool keepUnsynchronised = frame.Unsynchronised && unsynchronise && MajorVersion == 4;
  // Only when writing 2.4 do unsynchronised frames keep their stored bytes; everywhere else the
  // data is decoded first.
  const std::string data =
      frame.Unsynchronised && !keepUnsynchronised ? id3v2::RemoveUnsynchronisation(frame.Stream.Bytes()) : frame.Stream.Bytes();
  std::string extras;
  uint16_t flags = 0;
  if (MajorVersion == 4) {
    // Bit 0x02 is cleared whenever the data was decoded above, so the flag always matches the
    // bytes written.
    flags = frame.EncodeFlags4() & (keepUnsynchronised ? 0xFFFF : ~0x0002);
    if (frame.GroupingIdentity) bytes::AppendU8(extras, frame.GroupIdentifier);
    if (frame.Encrypted) bytes::AppendU8(extras, frame.EncryptionMethod);
    if (frame.DataLengthIndicator) id3v2::AppendSyncsafe(extras, frame.DataLengthIndicatorValue);
  } else {
    flags = frame.EncodeFlags3();
    if (frame.Compressed) bytes::AppendU32BE(extras, frame.DataLengthIndicatorValue);
    if (frame.Encrypted) bytes::AppendU8(extras, frame.EncryptionMethod);
    if (frame.GroupingIdentity) bytes::AppendU8(extras, frame.GroupIdentifier);
  }
  // The size counts the extra bytes and the data, but not the 10-byte frame header. It is syncsafe
  // in 2.4 and plain in 2.3.
  const auto size = static_cast<uint32_t>(extras.size() + data.size());
  out.append(frame.ID.data(), 4);
  if (MajorVersion == 4)
    id3v2::AppendSyncsafe(out, size);
  else
    bytes::AppendU32BE(out, size);
  bytes::AppendU16BE(out, flags);
  out += extras;
  out += data;
}

// The extended header and footer are never written, so those bits stay zero. In 2.4 bit 0x80 is
// set only when every written frame is unsynchronised, which an empty frame list trivially meets.
uint8_t TID3v2Tag::HeaderFlagsToWrite() const {
  // In 2.4 the header flag tells readers that every frame is unsynchronised.
  const bool unsynchronised =
      Unsynchronised && (MajorVersion != 4 || std::all_of(Frames.begin(), Frames.end(), [](const TID3v2Frame& f) {
                           return !IsWritten(f) || f.Unsynchronised;
                         }));
  return static_cast<uint8_t>((unsynchronised ? 0x80 : 0) | (Experimental ? 0x20 : 0));
}

// The size field counts frames and padding but not the 10-byte header. Too large a total fails
// before anything is written; otherwise PaddingSize and Flags are recorded first.
bool TID3v2Tag::WriteTag(TStream& stream, const std::string& frames, uint32_t padding) {
  const uint64_t size = uint64_t{frames.size()} + padding;
  if (size > id3v2::kMaxSyncsafe) return false;
  PaddingSize = padding;
  Flags = HeaderFlagsToWrite();
  std::string header = "ID3";
  bytes::AppendU8(header, MajorVersion);
  bytes::AppendU8(header, MinorVersion);
  bytes::AppendU8(header, Flags);
  id3v2::AppendSyncsafe(header, static_cast<uint32_t>(size));
  return stream.WriteBytes(header) && stream.WriteBytes(frames) && stream.WriteBytes(std::string(padding, '\0'));
}

int TID3v2Tag::SaveToStream(TStream& TagStream, uint32_t PaddingSizeToWrite) {
  // A 2.2 tag is saved as 2.3, which also changes the version of this object.
  if (MajorVersion == 2) MajorVersion = 3;
  if (MajorVersion != 3 && MajorVersion != 4) return id3UnsupportedVersion;
  return WriteTag(TagStream, RenderFrames(true), PaddingSizeToWrite) ? id3OK : id3FileError;
}

namespace {

// The codes that CodeIn translates the result of ReplaceFileRegions into.
constexpr TReplaceCodes kReplaceCodes{id3OK, id3FileBusy, id3CannotOpen, id3WriteError, id3FileError, id3WriteError};

}  // namespace

// Checks the preconditions, renders the frames once, and then writes them into a new file, a
// container chunk or the front of a plain file.
int TID3v2Tag::SaveToFile(const std::string& FileName) {
  // Its pictures were left out: saving it would take them out of the file.
  if (SkipPictureData) return id3OtherError;
  // A tag read from a file and emptied since is saved empty, as removing its last frame
  // asks; a new tag needs a frame to be worth writing.
  if (!Loaded && Frames.empty()) return id3NoFrames;
  if (!Loaded && !HasFrameToWrite()) return id3OnlyEmptyFrames;
  if (MajorVersion == 2) MajorVersion = 3;
  if (MajorVersion != 3 && MajorVersion != 4) return id3UnsupportedVersion;
  const std::string frames = RenderFrames(true);
  int error = 0;
  const auto file = TFileStream::Open(FileName, TOpenMode::Read, &error);
  // A missing file is created holding only the tag, inserted at offset 0 with PaddingToWrite bytes
  // of padding.
  if (!file && error == ENOENT) return SaveTag(FileName, 0, 0, frames, PaddingToWrite, true);
  if (!file) {
    // errno is set to the error from the open, for the caller.
    errno = error;
    return id3CannotOpen;
  }
  TID3ChunkLayout layout;
  // Files whose chunk layout can be read get the tag in a chunk; any other file gets it at its
  // start.
  if (ReadID3ChunkLayout(*file, layout)) return SaveIntoContainer(*file, FileName, layout, frames);
  return SaveIntoPlainFile(*file, FileName, frames);
}

// Renders the complete tag into memory so the file replacement can write it as one region.
bool TID3v2Tag::RenderTag(const std::string& frames, uint32_t padding, std::string& tag) {
  TMemoryStream stream;
  if (!WriteTag(stream, frames, padding)) return false;
  tag = stream.TakeBytes();
  return true;
}

// Replaces the bytes from `begin` up to `end` with the rendered tag; begin == end inserts it.
int TID3v2Tag::SaveTag(const std::string& fileName, int64_t begin, int64_t end, const std::string& frames,
                       uint32_t padding, bool create) {
  std::string tag;
  if (!RenderTag(frames, padding, tag)) return id3WriteError;
  TReplaceOptions options;
  options.CreateMissing = create;
  options.BusyMayWriteInPlace = true;
  return ReplaceFileRegions(fileName, {{begin, end, tag}}, options).CodeIn(kReplaceCodes);
}

int TID3v2Tag::SaveIntoPlainFile(TStream& file, const std::string& fileName, const std::string& frames) {
  // Returns 0 when the file has no leading tag, and the new tag is then inserted at offset 0.
  const int64_t oldTagSize = id3v2::LeadingTagSize(file);
  // A tag that claims more than the file holds leaves no telling where the audio starts.
  if (oldTagSize > file.Size()) return id3FileError;
  const auto needed = static_cast<int64_t>(10 + frames.size());
  // A tag that fits where the old one was takes its exact size, so the audio stays put.
  const bool fits = oldTagSize > 0 && oldTagSize >= needed;
  // Example: an old tag of 4096 bytes and 1000 bytes of frames need 1010 bytes, so padding is 3086
  // and the tag stays 4096 bytes. A tag that does not fit gets PaddingToWrite instead.
  const auto padding = fits ? static_cast<uint32_t>(oldTagSize - needed) : PaddingToWrite;
  return SaveTag(fileName, 0, oldTagSize, frames, padding, false);
}

int TID3v2Tag::SaveIntoContainer(TStream& file, const std::string& fileName, const TID3ChunkLayout& layout,
                                 const std::string& frames) {
  // RF64 files other than WAVE are refused.
  if (layout.Container == TID3Container::RF64Other) return id3RF64NotWave;
  const auto needed = static_cast<int64_t>(10 + frames.size());
  if (layout.TagChunkFound) {
    const int64_t start = layout.TagDataStart();
    // The room is capped at the end of the file in case the chunk claims more than the file holds.
    const int64_t room = std::min<int64_t>(layout.TagChunkSize, file.Size() - start);
    if (room >= needed)
      return SaveTag(fileName, start, start + room, frames, static_cast<uint32_t>(room - needed), false);
  }
  // An even chunk needs no pad byte; the tag fills it.
  const uint64_t chunkSize = (static_cast<uint64_t>(needed) + PaddingToWrite + 1) & ~uint64_t{1};
  if (chunkSize > UINT32_MAX) return id3ContainerTooLarge;
  std::string tag;
  if (!RenderTag(frames, static_cast<uint32_t>(chunkSize - needed), tag)) return id3WriteError;
  TID3ChunkEdit edit;
  // PlanID3Chunk turns the layout and the rendered tag into the file regions to rewrite; any code
  // it returns other than id3OK ends the save.
  const int planned = PlanID3Chunk(layout, file.Size(), tag, edit);
  if (planned != id3OK) return planned;
  TReplaceOptions options;
  options.BusyMayWriteInPlace = true;
  return ReplaceFileRegions(fileName, edit.Regions(), options).CodeIn(kReplaceCodes);
}

}  // namespace bd
