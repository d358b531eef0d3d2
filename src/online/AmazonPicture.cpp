/*
 * Converts the first picture of a GIF file into a JPEG one in memory. DecodeGif reads the GIF with
 * giflib from a byte view, using ReadGifBytes over TGifSource as the read callback. It skips
 * extension blocks and paints the first image onto a white RGB canvas the size of the screen.
 * EncodeJpeg then compresses that canvas with libjpeg into a memory buffer that libjpeg allocates.
 * Any failure makes GifToJpeg return an empty string rather than throw.
 */
#include "online/AmazonPicture.h"

#include <gif_lib.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace bd {
namespace {

// The largest accepted screen width or height caps the canvas at 4096 × 4096 × 3 bytes, or 48 MiB.
constexpr int kMaxSide = 4096;
constexpr int kJpegQuality = 90;

struct TRgbPicture {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // RGB, row by row
};

struct TGifSource {
  std::string_view Bytes;
  size_t Position = 0;
};

// giflib read callback: copies at most `count` bytes from the current position, and fewer at the
// end of the data. A negative count reads nothing, and the return value tells giflib how many
// bytes arrived.
int ReadGifBytes(GifFileType* file, GifByteType* buffer, int count) {
  auto* source = static_cast<TGifSource*>(file->UserData);
  const size_t available = std::min(static_cast<size_t>(std::max(count, 0)), source->Bytes.size() - source->Position);
  std::memcpy(buffer, source->Bytes.data() + source->Position, available);
  source->Position += available;
  return static_cast<int>(available);
}

// Lets the unique_ptr close the giflib handle on every return path of DecodeGif.
struct TGifCloser {
  void operator()(GifFileType* file) const { DGifCloseFile(file, nullptr); }
};
using TGifFile = std::unique_ptr<GifFileType, TGifCloser>;

// Reads the extension's first block, then each following block until giflib returns a null block,
// which leaves the stream at the next record.
bool SkipExtension(GifFileType* file) {
  int code = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(file, &code, &block) != GIF_OK) return false;
  while (block)
    if (DGifGetExtensionNext(file, &block) != GIF_OK) return false;
  return true;
}

// The image's rows, in the order an interlaced picture stores them.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> rows;
  if (!interlaced) {
    for (int row = 0; row < height; ++row) rows.push_back(row);
    return rows;
  }
  // Interlaced rows are stored in four passes. For height 10 the order is 0, 8, then 4, then 2, 6,
  // then 1, 3, 5, 7, 9.
  constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass)
    for (int row = kStart[pass]; row < height; row += kStep[pass]) rows.push_back(row);
  return rows;
}

// Paints the first image onto the screen; false for a damaged one.
bool ReadFirstImage(GifFileType* file, TRgbPicture& picture) {
  if (DGifGetImageDesc(file) != GIF_OK) return false;
  const GifImageDesc& image = file->Image;
  // A local color table takes precedence over the global one. With neither, the image cannot be
  // colored and is refused.
  const ColorMapObject* colors = image.ColorMap ? image.ColorMap : file->SColorMap;
  // The frame must lie wholly inside the canvas, so the row writes below stay within Pixels.
  if (!colors || image.Width <= 0 || image.Height <= 0 || image.Left < 0 || image.Top < 0 ||
      image.Left + image.Width > picture.Width || image.Top + image.Height > picture.Height)
    return false;
  std::vector<GifPixelType> line(static_cast<size_t>(image.Width));
  for (int row : RowOrder(image.Height, image.Interlace)) {
    if (DGifGetLine(file, line.data(), image.Width) != GIF_OK) return false;
    // The row index follows the interlace order, so each decoded line lands on its display row,
    // shifted by the frame's Top and Left.
    uint8_t* out = &picture.Pixels[(static_cast<size_t>(image.Top + row) * picture.Width + image.Left) * 3];
    for (GifPixelType index : line) {
      // Indices beyond the table's size are painted black instead of being read from outside the
      // table.
      const GifColorType color = index < colors->ColorCount ? colors->Colors[index] : GifColorType{0, 0, 0};
      *out++ = color.Red, *out++ = color.Green, *out++ = color.Blue;
    }
  }
  return true;
}

bool DecodeGif(std::string_view bytes, TRgbPicture& picture) {
  TGifSource source{bytes};
  int error = 0;
  const TGifFile file(DGifOpen(&source, ReadGifBytes, &error));
  if (!file || file->SWidth <= 0 || file->SHeight <= 0 || file->SWidth > kMaxSide || file->SHeight > kMaxSide)
    return false;
  picture.Width = file->SWidth;
  picture.Height = file->SHeight;
  // The canvas starts white, so any part of the screen the first frame does not cover stays white.
  picture.Pixels.assign(static_cast<size_t>(picture.Width) * picture.Height * 3, 0xFF);
  for (GifRecordType record = UNDEFINED_RECORD_TYPE; record != TERMINATE_RECORD_TYPE;) {
    if (DGifGetRecordType(file.get(), &record) != GIF_OK) return false;
    // Only the first image is used, and its result ends decoding. A file that reaches its
    // terminator before any image gives false.
    if (record == IMAGE_DESC_RECORD_TYPE) return ReadFirstImage(file.get(), picture);
    if (record == EXTENSION_RECORD_TYPE && !SkipExtension(file.get())) return false;
  }
  return false;
}

// Manager must stay the first member: libjpeg hands the error handler a pointer to it, and
// LeaveEncoder casts that pointer back to the whole struct.
struct TEncoderErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Exit;
};

// Replaces libjpeg's default error exit, which ends the process, with a jump back to the setjmp in
// EncodeJpeg.
[[noreturn]] void LeaveEncoder(j_common_ptr info) { std::longjmp(reinterpret_cast<TEncoderErrors*>(info->err)->Exit, 1); }

std::string EncodeJpeg(const TRgbPicture& picture) {
  jpeg_compress_struct encoder{};
  TEncoderErrors errors{};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  encoder.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = LeaveEncoder;
  // Every libjpeg error lands here. The encoder and the partly filled output buffer are released,
  // and an empty string is returned.
  if (setjmp(errors.Exit) != 0) {
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return {};
  }
  jpeg_create_compress(&encoder);
  // jpeg_mem_dest allocates the output and sets buffer and size as compression runs. The buffer is
  // freed with std::free after it is copied.
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = static_cast<JDIMENSION>(picture.Width);
  encoder.image_height = static_cast<JDIMENSION>(picture.Height);
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, kJpegQuality, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  while (encoder.next_scanline < encoder.image_height) {
    // The const_cast is needed because jpeg_write_scanlines takes non-const rows; it reads them.
    JSAMPROW row = const_cast<JSAMPROW>(&picture.Pixels[static_cast<size_t>(encoder.next_scanline) * picture.Width * 3]);
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::string jpeg(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return jpeg;
}

}  // namespace

std::string GifToJpeg(std::string_view gif) {
  TRgbPicture picture;
  return DecodeGif(gif, picture) ? EncodeJpeg(picture) : std::string();
}

}  // namespace bd
