/*
 * Reads build a value byte by byte from a pointer that needs no alignment but must have as many
 * readable bytes as the width; nothing checks bounds. Appends push the same bytes onto the end of
 * a string, with wider widths built from two calls on narrower halves, so each Append writes
 * exactly the bytes its matching read takes back.
 */
#pragma once
// Fixed-width integers in byte buffers, both byte orders.

#include <cstdint>
#include <string>

namespace bd::bytes {

inline uint8_t U8(const void* p) { return *static_cast<const uint8_t*>(p); }

inline uint16_t U16LE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  // The bytes are promoted to int before shifting, so b[1] << 8 loses no bits; the cast only
  // narrows a sum that already fits.
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}
inline uint16_t U16BE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}
inline uint32_t U24BE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  // Bytes 01 02 03 give 0x010203, and the top byte of the result is always zero.
  return uint32_t{b[0]} << 16 | uint32_t{b[1]} << 8 | b[2];
}
inline uint32_t U32LE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}
inline uint32_t U32BE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
}
inline uint64_t U64LE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  // Little-endian puts the low 32 bits first, so the second word is the one shifted up; U64BE
  // shifts the first instead.
  return uint64_t{U32LE(b)} | uint64_t{U32LE(b + 4)} << 32;
}
inline uint64_t U64BE(const void* p) {
  auto b = static_cast<const uint8_t*>(p);
  return uint64_t{U32BE(b)} << 32 | uint64_t{U32BE(b + 4)};
}

inline void AppendU8(std::string& out, uint8_t v) { out += static_cast<char>(v); }
inline void AppendU16LE(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
inline void AppendU16BE(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v & 0xFF);
}
inline void AppendU24BE(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 16) & 0xFF);
  AppendU16BE(out, static_cast<uint16_t>(v & 0xFFFF));
}
inline void AppendU32LE(std::string& out, uint32_t v) {
  AppendU16LE(out, static_cast<uint16_t>(v & 0xFFFF));
  AppendU16LE(out, static_cast<uint16_t>(v >> 16));
}
inline void AppendU32BE(std::string& out, uint32_t v) {
  AppendU16BE(out, static_cast<uint16_t>(v >> 16));
  AppendU16BE(out, static_cast<uint16_t>(v & 0xFFFF));
}
inline void AppendU64LE(std::string& out, uint64_t v) {
  AppendU32LE(out, static_cast<uint32_t>(v));
  AppendU32LE(out, static_cast<uint32_t>(v >> 32));
}
inline void AppendU64BE(std::string& out, uint64_t v) {
  AppendU32BE(out, static_cast<uint32_t>(v >> 32));
  AppendU32BE(out, static_cast<uint32_t>(v));
}

}  // namespace bd::bytes
