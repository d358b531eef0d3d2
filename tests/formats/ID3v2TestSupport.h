#pragma once
// Hand-built ID3v2 bytes for the tag tests: headers, frames and audio-like filler.

#include "base/Bytes.h"
#include "formats/ID3v2Library.h"

#include <string>
#include <string_view>

namespace bd::test {

inline std::string Syncsafe(uint32_t value) {
  std::string out;
  id3v2::AppendSyncsafe(out, value);
  return out;
}

inline std::string TagHeader(uint8_t version, uint8_t flags, uint32_t bodySize) {
  return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) + Syncsafe(bodySize);
}

// A tag with the given frames (and padding) as its body.
inline std::string Tag(uint8_t version, const std::string& body, uint8_t flags = 0) {
  return TagHeader(version, flags, static_cast<uint32_t>(body.size())) + body;
}

inline std::string Frame22(std::string_view id, std::string_view data) {
  std::string out(id);
  bytes::AppendU24BE(out, static_cast<uint32_t>(data.size()));
  return out + std::string(data);
}

inline std::string Frame23(std::string_view id, std::string_view data, uint16_t flags = 0) {
  std::string out(id);
  bytes::AppendU32BE(out, static_cast<uint32_t>(data.size()));
  bytes::AppendU16BE(out, flags);
  return out + std::string(data);
}

inline std::string Frame24(std::string_view id, std::string_view data, uint16_t flags = 0) {
  std::string out(id);
  out += Syncsafe(static_cast<uint32_t>(data.size()));
  bytes::AppendU16BE(out, flags);
  return out + std::string(data);
}

// Bytes that start like MPEG audio and contain every byte value, including sync
// patterns, so that misplaced copies show.
inline std::string Audio(size_t size = 5000) {
  std::string audio(size, '\0');
  for (size_t i = 0; i < size; ++i) audio[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  audio.replace(0, 4, "\xFF\xFB\x90\x64");
  return audio;
}

// RIFF and AIFF containers.
inline std::string Size32(uint32_t value, bool bigEndian) {
  std::string out;
  if (bigEndian)
    bytes::AppendU32BE(out, value);
  else
    bytes::AppendU32LE(out, value);
  return out;
}

// A chunk with its pad byte when its size is odd.
inline std::string Chunk(std::string_view id, const std::string& data, bool bigEndian = false) {
  return std::string(id) + Size32(static_cast<uint32_t>(data.size()), bigEndian) + data +
         (data.size() % 2 ? std::string(1, '\0') : "");
}

inline std::string Riff(const std::string& chunks) {
  return "RIFF" + Size32(static_cast<uint32_t>(4 + chunks.size()), false) + "WAVE" + chunks;
}

inline std::string Aiff(const std::string& chunks) {
  return "FORM" + Size32(static_cast<uint32_t>(4 + chunks.size()), true) + "AIFF" + chunks;
}

}  // namespace bd::test
