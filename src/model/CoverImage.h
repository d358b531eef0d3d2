#pragma once
// The one cover picture of the program and the cover of song files. Covers are JPEG
// pictures; the bytes are kept as they came, so a cover is written back without being
// encoded again.

#include "base/Result.h"
#include "formats/VorbisComment.h"

#include <cstdint>
#include <string>

namespace bd {

class TCoverImage {
 public:
  // Takes the bytes when they decode as a JPEG picture; otherwise the picture becomes
  // empty and the result is false.
  bool LoadFromBytes(std::string jpeg);
  bool LoadFromFile(const std::string& path);
  void Clear();

  bool Empty() const { return jpeg_.empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  const std::string& Bytes() const { return jpeg_; }

 private:
  std::string jpeg_;
  int width_ = 0;
  int height_ = 0;
};

// True when the file has a JPEG cover, now in `picture`; otherwise `picture` is empty.
bool LoadCover(const std::string& fileName, TCoverImage& picture);
// Writes `picture` as the file's cover; fails for an empty picture.
TWriteResult SetCover(const std::string& fileName, const TCoverImage& picture);
// Removes the file's cover; succeeds also when it had none.
TWriteResult RemoveCover(const std::string& fileName);

// How a FLAC or Vorbis picture block describes a JPEG cover: its MIME type, width,
// height and bits per pixel (8 grey, 24 colour) as its header gives them, no
// description; the sizes stay 0 when the header cannot be read.
TCoverArtInfo JpegCoverArtInfo(uint32_t pictureType, const std::string& jpeg);

// The design's forms, for the interface thread: they read into and write from the one
// shared picture, and a failed write leaves its reason in LastWriteError.
TCoverImage& CoverImage();
bool LoadCover(const std::string& fileName);
bool SetCover(const std::string& fileName);
// RemoveCover's design form.
bool DeleteCover(const std::string& fileName);

}  // namespace bd
