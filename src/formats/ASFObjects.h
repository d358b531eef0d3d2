#pragma once
// The pieces of the ASF container that both the WMA header reader and the attribute
// editor walk: object GUIDs, object headers, and the heads of the attribute records of
// the Extended Content Description, Metadata and Metadata Library Objects.

#include "base/Stream.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bd::asf {

// As stored: the first three groups of the text form are little-endian.
struct TGuid {
  std::array<uint8_t, 16> Bytes{};
  bool operator==(const TGuid&) const = default;
  std::string_view View() const { return {reinterpret_cast<const char*>(Bytes.data()), Bytes.size()}; }
};

namespace detail {
constexpr uint8_t HexDigit(char c) {
  return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}
constexpr uint8_t HexByte(std::string_view text, size_t at) {
  return static_cast<uint8_t>(HexDigit(text[at]) << 4 | HexDigit(text[at + 1]));
}
}  // namespace detail

// From the text form "75B22630-668E-11CF-A6D9-00AA0062CE6C".
constexpr TGuid Guid(std::string_view text) {
  constexpr size_t kTextOffsets[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  TGuid guid;
  for (size_t i = 0; i < 16; ++i) guid.Bytes[i] = detail::HexByte(text, kTextOffsets[i]);
  return guid;
}

inline constexpr TGuid kHeaderObject = Guid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TGuid kDataObject = Guid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TGuid kFilePropertiesObject = Guid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr TGuid kStreamPropertiesObject = Guid("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr TGuid kAudioMedia = Guid("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
inline constexpr TGuid kContentDescriptionObject = Guid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr TGuid kExtendedContentDescriptionObject = Guid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
inline constexpr TGuid kStreamBitratePropertiesObject = Guid("7BF875CE-468D-11D1-8D82-006097C9A2B2");
inline constexpr TGuid kHeaderExtensionObject = Guid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
inline constexpr TGuid kHeaderExtensionReserved = Guid("ABD3D211-A9BA-11CF-8EE6-00C00C205365");
inline constexpr TGuid kMetadataObject = Guid("C5F8CBEA-5BAF-4877-8467-AA8C44FA4CCA");
inline constexpr TGuid kMetadataLibraryObject = Guid("44231C94-9498-49D1-A141-1D134E457054");

inline constexpr int64_t kObjectHeaderSize = 24;  // GUID and 64-bit size
// The Header Object's own fields after its object header: object count and 2 reserved bytes.
inline constexpr int64_t kHeaderObjectFieldsSize = 6;
// The Header Extension Object's fields before its nested objects: reserved GUID,
// reserved 16 bits and the 32-bit size of the nested data.
inline constexpr int64_t kHeaderExtensionFieldsSize = 22;
// Offset of the file size in the File Properties Object, and of its flags.
inline constexpr int64_t kFileSizeOffset = kObjectHeaderSize + 16;
inline constexpr int64_t kFilePropertiesFlagsOffset = kObjectHeaderSize + 64;
inline constexpr uint32_t kBroadcastFlag = 1;  // the file size field is not valid

// Attribute value types.
enum TDataType : uint16_t { dtText = 0, dtBytes = 1, dtBool = 2, dtDWord = 3, dtQWord = 4, dtWord = 5, dtGuid = 6 };

// Where attributes are stored, in the order they are taken: a name stored in several
// places has its values in the Content Description first.
enum TPlace : uint8_t { ContentDescription, ExtendedContentDescription, Metadata, MetadataLibrary, kPlaceCount };

// The texts of the Content Description Object, in their order there.
inline constexpr std::string_view kContentDescriptionNames[] = {"Title", "Author", "Copyright", "Description",
                                                                "Rating"};

struct TObjectHeader {
  TGuid Id;
  int64_t Start = 0;
  int64_t Size = 0;
  int64_t End() const { return Start + Size; }
  int64_t PayloadStart() const { return Start + kObjectHeaderSize; }
};

// Reads the object header at the stream's position. Fails for an object smaller than
// its header or running past `limit`, which would make a walk stand still or stray.
bool ReadObjectHeader(TStream& stream, int64_t limit, TObjectHeader& object);

// An attribute record up to its value; the stream is left at the value.
struct TRecordHead {
  std::string Name;  // UTF-8, trailing zero characters dropped
  uint16_t Type = dtText;
  uint32_t ValueLength = 0;
  uint16_t Language = 0;
  uint16_t Stream = 0;
};

// A descriptor of the Extended Content Description Object: name length (16), name,
// type (16), value length (16).
bool ReadDescriptorHead(TStream& stream, TRecordHead& head);
// A record of the Metadata and Metadata Library Objects: language (16), stream (16),
// name length (16), type (16), value length (32), name.
bool ReadMetadataRecordHead(TStream& stream, TRecordHead& head);

// UTF-16LE as stored, without its terminating zero characters.
std::string DecodeText(std::string_view utf16le);
// UTF-16LE with a terminating zero character, as attribute texts are stored.
std::string EncodeText(std::string_view utf8);

// A number value of any width in decimal; false for other types or a short value.
bool NumberValue(uint16_t type, std::string_view value, uint64_t& number);

}  // namespace bd::asf
