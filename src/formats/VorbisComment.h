#pragma once
// What FLAC, Vorbis and Opus tags share: the comment list (a vendor string and NAME=value
// comments, lengths little-endian) and the FLAC picture block, which Vorbis and Opus carry
// base64-encoded in METADATA_BLOCK_PICTURE comments.

#include "base/Stream.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bd {

inline constexpr std::string_view kPictureCommentName = "METADATA_BLOCK_PICTURE";

// The vendor and the comments of a comment list, as undecoded bytes.
struct TVorbisCommentsView {
  std::string_view Vendor;
  std::vector<std::string_view> Comments;
  bool Complete = false;  // every declared comment fits the bytes given
  size_t Size = 0;        // bytes the list takes when complete
};

// Comments that do not fit `bytes` end the list; false when not even the vendor and the
// count fit.
bool ParseVorbisComments(std::string_view bytes, TVorbisCommentsView& view);

// Vendor, count and comments, each comment written as NAME=value.
using TCommentEntries = std::vector<std::pair<std::string_view, std::string_view>>;
std::string BuildVorbisComments(std::string_view vendor, const TCommentEntries& comments);

struct TCoverArtInfo {
  uint32_t PictureType = 0;
  std::string MIMEType;
  std::string Description;  // UTF-8
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t ColorDepth = 0;
  uint32_t NoOfColors = 0;
  uint32_t SizeOfPictureData = 0;
};

// False when the block ends before its declared parts; `data` then stays empty.
bool ParsePictureBlock(std::string_view block, TCoverArtInfo& info, std::string_view& data);
// The block for `info` with `data` as picture (its size replaces SizeOfPictureData).
std::string BuildPictureBlock(const TCoverArtInfo& info, std::string_view data);

// The whole of a caller's picture stream, which is left at position 0.
bool ReadPictureStream(TStream& picture, std::string& data);
// Appends picture data to a caller's stream and rewinds it.
bool WritePictureStream(TStream& picture, std::string_view data);

}  // namespace bd
