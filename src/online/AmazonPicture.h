#pragma once
// The product search hands out some small pictures as GIF; the program's covers are
// JPEG pictures, so those are converted.

#include <string>
#include <string_view>

namespace bd {

// The first picture of a GIF file as a baseline JPEG one; empty when the bytes are no
// GIF picture, or one too large to be a cover.
std::string GifToJpeg(std::string_view gif);

}  // namespace bd
