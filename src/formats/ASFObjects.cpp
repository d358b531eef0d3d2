/*
 * Reads ASF object headers and attribute record heads from a stream, converts attribute texts
 * between stored UTF-16LE and UTF-8, and reads little-endian number values. The head readers stop
 * at the value, so the caller reads or skips ValueLength bytes next.
 */
#include "formats/ASFObjects.h"

#include "base/Text.h"

namespace bd::asf {

bool ReadObjectHeader(TStream& stream, int64_t limit, TObjectHeader& object) {
  object.Start = stream.Position();
  uint64_t size = 0;
  if (!stream.ReadExact(object.Id.Bytes.data(), object.Id.Bytes.size()) || !stream.ReadU64LE(size)) return false;
  // The bound is what remains before `limit` from this object's start: with Start 100 and limit
  // 1000, only sizes 24 to 900 pass.
  if (size < static_cast<uint64_t>(kObjectHeaderSize) || size > static_cast<uint64_t>(limit - object.Start))
    return false;
  object.Size = static_cast<int64_t>(size);
  return true;
}

namespace {

bool ReadName(TStream& stream, uint16_t length, std::string& name) {
  std::string bytes;
  if (!stream.ReadBytes(bytes, length)) return false;
  name = DecodeText(bytes);
  return true;
}

}  // namespace

bool ReadDescriptorHead(TStream& stream, TRecordHead& head) {
  uint16_t nameLength = 0;
  uint16_t valueLength = 0;
  if (!stream.ReadU16LE(nameLength) || !ReadName(stream, nameLength, head.Name) || !stream.ReadU16LE(head.Type) ||
      !stream.ReadU16LE(valueLength))
    return false;
  head.ValueLength = valueLength;
  // Descriptors carry no language or stream, so any values left from an earlier head are reset.
  head.Language = 0;
  head.Stream = 0;
  return true;
}

bool ReadMetadataRecordHead(TStream& stream, TRecordHead& head) {
  uint16_t nameLength = 0;
  // The reads stop at the first failure, which can leave `head` partly filled.
  return stream.ReadU16LE(head.Language) && stream.ReadU16LE(head.Stream) && stream.ReadU16LE(nameLength) &&
         stream.ReadU16LE(head.Type) && stream.ReadU32LE(head.ValueLength) &&
         ReadName(stream, nameLength, head.Name);
}

std::string DecodeText(std::string_view utf16le) {
  // Drops every trailing zero pair: bytes 41 00 00 00 become 41 00, "A".
  while (utf16le.size() >= 2 && utf16le[utf16le.size() - 1] == '\0' && utf16le[utf16le.size() - 2] == '\0')
    utf16le.remove_suffix(2);
  return text::FromUtf16Bytes(utf16le, false);
}

std::string EncodeText(std::string_view utf8) { return text::ToUtf16Bytes(utf8, false) + std::string(2, '\0'); }

bool NumberValue(uint16_t type, std::string_view value, uint64_t& number) {
  size_t width = 0;
  switch (type) {
    case dtBool: width = value.size() >= 4 ? 4 : 2; break;  // 32 bits in descriptors, 16 in metadata records
    case dtWord: width = 2; break;
    case dtDWord: width = 4; break;
    case dtQWord: width = 8; break;
    default: return false;
  }
  if (value.size() < width) return false;
  number = 0;
  // Starts at the last byte: a word stored 34 12 gives 0x1234.
  for (size_t i = width; i-- > 0;) number = number << 8 | static_cast<uint8_t>(value[i]);
  return true;
}

}  // namespace bd::asf
