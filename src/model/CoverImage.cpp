#include "model/CoverImage.h"

#include "base/Stream.h"
#include "model/SongFormats.h"

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>

namespace bd {
namespace {

// A picture beyond these is a hostile one, not a cover: decoding it would take more
// time or memory than any cover is worth.
constexpr uint64_t kMaxPixels = 8192 * 8192;
constexpr long kMaxDecoderMemory = 128L * 1024 * 1024;
constexpr int kMaxScans = 500;

struct TDecoderErrors {
  jpeg_error_mgr Manager;
  std::jmp_buf Exit;
};

[[noreturn]] void LeaveDecoder(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TDecoderErrors*>(info->err)->Exit, 1);
}

// Warnings are about damage the decoder works around, as picture viewers do.
void IgnoreWarning(j_common_ptr, int) {}

void LimitScans(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans) LeaveDecoder(info);
}

// Runs `steps` on a decoder that has read the JPEG's header; false when the decoder
// meets an error, in the header or in the steps.
template <typename Steps>
bool WithJpegDecoder(const std::string& jpeg, Steps steps) {
  jpeg_decompress_struct decoder{};
  TDecoderErrors errors{};
  jpeg_progress_mgr progress{};
  decoder.err = jpeg_std_error(&errors.Manager);
  errors.Manager.error_exit = LeaveDecoder;
  errors.Manager.emit_message = IgnoreWarning;
  if (setjmp(errors.Exit) != 0) {
    jpeg_destroy_decompress(&decoder);
    return false;
  }
  jpeg_create_decompress(&decoder);
  decoder.mem->max_memory_to_use = kMaxDecoderMemory;
  progress.progress_monitor = LimitScans;
  decoder.progress = &progress;
  jpeg_mem_src(&decoder, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&decoder, TRUE);
  steps(decoder);
  jpeg_destroy_decompress(&decoder);
  return true;
}

// Decodes the whole picture, so that only a JPEG that a viewer can show counts.
bool DecodeJpeg(const std::string& jpeg, int& width, int& height) {
  return WithJpegDecoder(jpeg, [&](jpeg_decompress_struct& decoder) {
    if (uint64_t{decoder.image_width} * decoder.image_height > kMaxPixels)
      LeaveDecoder(reinterpret_cast<j_common_ptr>(&decoder));
    jpeg_start_decompress(&decoder);
    JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                  decoder.output_width * decoder.output_components, 1);
    while (decoder.output_scanline < decoder.output_height) jpeg_read_scanlines(&decoder, row, 1);
    width = static_cast<int>(decoder.output_width);
    height = static_cast<int>(decoder.output_height);
    jpeg_finish_decompress(&decoder);
  });
}

// Both cover writes: the picture, or null to remove the cover.
TWriteResult SaveCover(const std::string& fileName, const std::string* jpeg) {
  const TSongFormat format = FormatOfFile(fileName);
  if (format == TSongFormat::None) return TWriteResult::FromError(EINVAL);
  const auto write = SongFormatIO(format).WriteCover;
  TWriteResult result = CheckWritable(fileName, write != nullptr);
  if (result) result = write(fileName, jpeg);
  return result;
}

}  // namespace

bool TCoverImage::LoadFromBytes(std::string jpeg) {
  Clear();
  int width = 0;
  int height = 0;
  if (!DecodeJpeg(jpeg, width, height)) return false;
  jpeg_ = std::move(jpeg);
  width_ = width;
  height_ = height;
  return true;
}

bool TCoverImage::LoadFromFile(const std::string& path) {
  Clear();
  std::string bytes;
  return ReadFileBytes(path, bytes) && LoadFromBytes(std::move(bytes));
}

void TCoverImage::Clear() {
  jpeg_.clear();
  width_ = 0;
  height_ = 0;
}

bool LoadCover(const std::string& fileName, TCoverImage& picture) {
  picture.Clear();
  const auto read = SongFormatIO(FormatOfFile(fileName)).ReadCover;
  std::string bytes;
  return read && read(fileName, bytes) && picture.LoadFromBytes(std::move(bytes));
}

TWriteResult SetCover(const std::string& fileName, const TCoverImage& picture) {
  if (picture.Empty()) return TWriteResult::FromError(ENODATA);
  return SaveCover(fileName, &picture.Bytes());
}

TWriteResult RemoveCover(const std::string& fileName) { return SaveCover(fileName, nullptr); }

TCoverArtInfo JpegCoverArtInfo(uint32_t pictureType, const std::string& jpeg) {
  TCoverArtInfo info;
  info.PictureType = pictureType;
  info.MIMEType = "image/jpeg";
  WithJpegDecoder(jpeg, [&](const jpeg_decompress_struct& decoder) {
    info.Width = decoder.image_width;
    info.Height = decoder.image_height;
    info.ColorDepth = static_cast<uint32_t>(decoder.num_components * decoder.data_precision);
  });
  return info;
}

TCoverImage& CoverImage() {
  static TCoverImage image;
  return image;
}

bool LoadCover(const std::string& fileName) { return LoadCover(fileName, CoverImage()); }

bool SetCover(const std::string& fileName) { return RecordLastWrite(SetCover(fileName, CoverImage())).Ok(); }

bool DeleteCover(const std::string& fileName) { return RecordLastWrite(RemoveCover(fileName)).Ok(); }

}  // namespace bd
