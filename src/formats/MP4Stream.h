#pragma once
// The MP4 container as the tag engine and the song model need it: atom names and
// headers, walking the atom tree without trusting sizes, and the properties of the
// audio stream (duration, sample rate, channels, bit rate), read from the file itself.

#include "base/Stream.h"

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace bd {

namespace detail {
// Decodes a name given as UTF-8 text of 4 Latin-1 characters ("©nam" becomes A9 6E 61 6D).
constexpr std::optional<std::array<char, 4>> ParseAtomName(std::string_view text) {
  std::array<char, 4> bytes{};
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    unsigned code = lead;
    if (lead >= 0x80) {
      // Only two-byte sequences stay within Latin-1 (lead bytes C2 and C3).
      if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= text.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(text[++i]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (lead & 0x1Fu) << 6 | (next & 0x3Fu);
    }
    if (count == 4) return std::nullopt;
    bytes[count++] = static_cast<char>(code);
  }
  if (count != 4) return std::nullopt;
  return bytes;
}
// Not constexpr: calling it from a constant evaluation stops the compilation.
void InvalidAtomNameLiteral();
}  // namespace detail

// An atom's 4-byte type, compared byte by byte.
class TAtomName {
 public:
  constexpr TAtomName() = default;
  // From a literal such as "trkn" or "©nam", checked when compiling.
  template <size_t N>
  consteval TAtomName(const char (&literal)[N]) {  // NOLINT: implicit on purpose
    const auto parsed = detail::ParseAtomName({literal, N - 1});
    if (!parsed) detail::InvalidAtomNameLiteral();
    bytes_ = *parsed;
  }
  // From text of 4 Latin-1 characters in UTF-8; none for anything else.
  static std::optional<TAtomName> FromText(std::string_view utf8);
  static TAtomName FromBytes(const char* fourBytes);

  std::string_view Bytes() const { return {bytes_.data(), bytes_.size()}; }
  // The name as UTF-8 text, each byte read as a Latin-1 character.
  std::string Text() const;
  bool operator==(const TAtomName&) const = default;

 private:
  std::array<char, 4> bytes_{};
};

struct TMP4AtomHeader {
  int64_t Offset = 0;   // of the header
  int64_t Size = 0;     // of the whole atom; cut to the end of its parent when it claims more
  int HeaderSize = 8;   // 16 when a 64-bit size follows the type
  TAtomName Type;
  bool Truncated = false;  // claimed more than its parent (or the file) holds
  bool SizeToEnd = false;  // its size field is 0: it reaches to the end of its parent

  int64_t PayloadOffset() const { return Offset + HeaderSize; }
  int64_t PayloadSize() const { return Size - HeaderSize; }
  int64_t End() const { return Offset + Size; }
};

// Reads the header of the atom at `offset` inside a parent that ends at `limit`. A size
// of 0 reaches to `limit`; size 1 takes the 64-bit size after the type. False when the
// header itself is cut off or its size is smaller than the header.
bool ReadAtomHeader(TStream& stream, int64_t offset, int64_t limit, TMP4AtomHeader& header);

// Visits the atoms from `begin` to `end` in order until `visit` returns false. Returns
// false when a malformed header ended the walk before `end`.
bool ForEachAtom(TStream& stream, int64_t begin, int64_t end,
                 const std::function<bool(const TMP4AtomHeader&)>& visit);

std::optional<TMP4AtomHeader> FindChildAtom(TStream& stream, int64_t begin, int64_t end, TAtomName type);
std::optional<TMP4AtomHeader> FindChildAtom(TStream& stream, const TMP4AtomHeader& parent, TAtomName type);
// Follows `path` down from `atom`, each type looked for among the children of the one before.
std::optional<TMP4AtomHeader> FindAtomPath(TStream& stream, TMP4AtomHeader atom, std::initializer_list<TAtomName> path);

// Where the children of a "meta" atom begin: after version and flags in the usual full
// atom, right after the header in the QuickTime form some writers use.
int64_t MetaChildrenOffset(TStream& stream, const TMP4AtomHeader& meta);

// Properties of the first audio track.
struct TMP4StreamInfo {
  double Duration = 0;      // seconds
  uint32_t SampleRate = 0;  // Hz
  uint32_t Channels = 0;
  // Bits per second: the average the encoder declares, else measured from the size of
  // the audio samples over the duration.
  uint32_t BitRate = 0;
  int64_t FileSize = 0;
  TAtomName Codec;  // the sample entry: "mp4a", "alac", ...
};

// False, leaving `info` as it was, when the file holds no audio track that can be measured.
bool ReadMP4StreamInfo(TStream& stream, TMP4StreamInfo& info);
bool ReadMP4StreamInfo(const std::string& fileName, TMP4StreamInfo& info);

}  // namespace bd
