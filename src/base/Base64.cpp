/*
 * Encode packs each three bytes into a 24-bit group and writes four 6-bit alphabet indices; a
 * final one or two bytes are padded with "=". Decode looks each character up in a 256-entry table
 * built at compile time. It adds six bits per alphabet character and writes out a byte whenever
 * eight or more bits are waiting.
 */
#include "base/Base64.h"

#include <array>
#include <cstdint>

namespace bd::base64 {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kNotInAlphabet = -1;

constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  // Every byte outside the alphabet, "=" included, maps to -1 and is skipped by Decode.
  for (auto& value : table) value = kNotInAlphabet;
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}

constexpr auto kDecodeTable = MakeDecodeTable();

}  // namespace

std::string Encode(std::string_view bytes) {
  std::string out;
  // Five bytes give (5 + 2) / 3 * 4 = 8 characters: one full group and one padded group.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16 |
                           uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8 | static_cast<uint8_t>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
  }
  const size_t rest = bytes.size() - i;
  if (rest == 0) return out;
  // One byte left gives two characters and "=="; two bytes left give three characters and "=".
  uint32_t group = uint32_t{static_cast<uint8_t>(bytes[i])} << 16;
  if (rest == 2) group |= uint32_t{static_cast<uint8_t>(bytes[i + 1])} << 8;
  out += kAlphabet[(group >> 18) & 0x3F];
  out += kAlphabet[(group >> 12) & 0x3F];
  out += rest == 2 ? kAlphabet[(group >> 6) & 0x3F] : '=';
  out += '=';
  return out;
}

std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int bitCount = 0;
  for (const char c : text) {
    const int8_t value = kDecodeTable[static_cast<uint8_t>(c)];
    if (value == kNotInAlphabet) continue;
    // Bits shifted past the top of the 32-bit value are never read again, since each output byte
    // is masked to 0xFF.
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      // Two characters supply 12 bits: one byte is written from the top eight, and the four bits
      // left over are dropped if no character follows.
      out += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  return out;
}

}  // namespace bd::base64
