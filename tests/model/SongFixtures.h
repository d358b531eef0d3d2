#pragma once
// Small song files and pictures built in the tests: MPEG frames, RIFF WAVE files and
// JPEG pictures.

#include "base/Bytes.h"
#include "model/MetaData.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace bd::test {

// MPEG 1 Layer III, 44100 Hz, joint stereo, 128 kbit/s, no CRC: 417 bytes a frame.
inline std::string MpegFrames(int count) {
  std::string frame(417, '\0');
  frame.replace(0, 4, "\xFF\xFB\x90\x40");
  std::string frames;
  for (int i = 0; i < count; ++i) frames += frame;
  return frames;
}

// The same stream led by a Xing frame that counts `frames` frames of `bytes` bytes.
inline std::string XingMpegFrames(int count, uint32_t frames, uint32_t bytes) {
  std::string xing = MpegFrames(1);
  std::string header = "Xing";
  bytes::AppendU32BE(header, 0x03);  // frames and bytes present
  bytes::AppendU32BE(header, frames);
  bytes::AppendU32BE(header, bytes);
  xing.replace(36, header.size(), header);
  return xing + MpegFrames(count);
}

inline std::string Chunk(std::string_view id, std::string_view body) {
  std::string chunk(id);
  bytes::AppendU32LE(chunk, static_cast<uint32_t>(body.size()));
  chunk += body;
  if (body.size() % 2 != 0) chunk += '\0';
  return chunk;
}

// 16-bit PCM; `between` stands between the format and the data chunks.
inline std::string Wav(uint16_t channels, uint32_t sampleRate, std::string_view samples,
                       std::string_view between = {}) {
  std::string format;
  bytes::AppendU16LE(format, 1);
  bytes::AppendU16LE(format, channels);
  bytes::AppendU32LE(format, sampleRate);
  bytes::AppendU32LE(format, sampleRate * channels * 2);
  bytes::AppendU16LE(format, static_cast<uint16_t>(channels * 2));
  bytes::AppendU16LE(format, 16);
  const std::string body = "WAVE" + Chunk("fmt ", format) + std::string(between) + Chunk("data", samples);
  return Chunk("RIFF", body);
}

// A gray picture of the given size, or a colour one (three components).
inline std::string Jpeg(int width, int height, bool colour = false) {
  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = colour ? 3 : 1;
  encoder.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
  jpeg_set_defaults(&encoder);
  jpeg_start_compress(&encoder, TRUE);
  std::string row(static_cast<size_t>(width * encoder.input_components), '\x80');
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW line = reinterpret_cast<JSAMPROW>(row.data());
    jpeg_write_scanlines(&encoder, &line, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

// The first bytes of a PNG file: a picture, but not a JPEG one.
inline std::string PngSignature() { return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16); }

// Every field a song writes, in Cyrillic, lyrics of two lines.
inline TSong CyrillicSong() {
  TSong song;
  song.Title = "Песня о безответной любви к Родине";
  song.Artist = "Наутилус Помпилиус";
  song.Album = "Разлука";
  song.Year = "1986";
  song.Track = "3/12";
  song.Genre = "Rock";
  song.Comment = "Комментарий";
  song.Composer = "Вячеслав Бутусов";
  song.Copyright = "© 1986";
  song.URL = "http://example.org/пример";
  song.Encoder = "Алексей Могилевский";
  song.Lyrics = "Первая строка\r\nВторая строка";
  return song;
}

}  // namespace bd::test
