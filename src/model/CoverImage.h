#pragma once
// The one cover picture of the program and the cover of song files. Covers are JPEG
// pictures; the bytes are kept as they came, so a cover is written back without being
// encoded again.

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

// The picture that the cover functions read into and write from.
TCoverImage& CoverImage();

// True when the file has a JPEG cover, now in CoverImage; otherwise CoverImage is empty.
bool LoadCover(const std::string& fileName);
// Writes CoverImage as the file's cover; false for an empty picture or a failed write
// (LastWriteError says why).
bool SetCover(const std::string& fileName);
// Removes the file's cover; true also when it had none.
bool DeleteCover(const std::string& fileName);

}  // namespace bd
