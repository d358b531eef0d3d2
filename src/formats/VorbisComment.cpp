/*
 * Reads and writes the two binary layouts that FLAC, Vorbis and Opus tags share: the comment list
 * and the picture block. A private reader walks a byte view. Each call takes a fixed field or a
 * sized run from the front, and fails without consuming anything when too few bytes remain, so no
 * parse reads past the data it was given. The builders write the fields back in the order the
 * parsers read them: little-endian lengths in the comment list, big-endian fields in the picture
 * block.
 */
#include "formats/VorbisComment.h"

#include "base/Bytes.h"
#include "formats/TagFrames.h"

namespace bd {

namespace {

// Reads fields from a byte string without ever reading past its end.
class TFieldReader {
 public:
  explicit TFieldReader(std::string_view bytes) : bytes_(bytes) {}

  bool U32LE(uint32_t& v) { return Fixed(v, bytes::U32LE); }
  bool U32BE(uint32_t& v) { return Fixed(v, bytes::U32BE); }
  // A count larger than what remains fails and leaves the view as it was. Otherwise `out` points
  // into the caller's bytes, which must outlive it.
  bool Bytes(uint32_t count, std::string_view& out) {
    if (count > bytes_.size()) return false;
    out = bytes_.substr(0, count);
    bytes_.remove_prefix(count);
    return true;
  }
  size_t Left() const { return bytes_.size(); }

 private:
  template <typename Decode>
  bool Fixed(uint32_t& v, Decode decode) {
    if (bytes_.size() < 4) return false;
    v = decode(bytes_.data());
    bytes_.remove_prefix(4);
    return true;
  }

  std::string_view bytes_;
};

// A four-byte big-endian length followed by that many bytes, which is the shape of the MIME type
// and the description in a picture block.
bool ReadSizedText(TFieldReader& reader, std::string_view& text) {
  uint32_t length = 0;
  return reader.U32BE(length) && reader.Bytes(length, text);
}

void AppendSizedBE(std::string& out, std::string_view bytes) {
  bytes::AppendU32BE(out, static_cast<uint32_t>(bytes.size()));
  out += bytes;
}

}  // namespace

bool ParseVorbisComments(std::string_view bytes, TVorbisCommentsView& view) {
  TFieldReader reader(bytes);
  uint32_t vendorLength = 0;
  uint32_t count = 0;
  view = {};
  if (!reader.U32LE(vendorLength) || !reader.Bytes(vendorLength, view.Vendor) || !reader.U32LE(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t length = 0;
    std::string_view comment;
    // A comment cut short keeps the ones before it but returns true with Complete false and Size
    // 0, so a caller can tell a truncated list from one whose vendor or count is missing.
    if (!reader.U32LE(length) || !reader.Bytes(length, comment)) return true;
    view.Comments.push_back(comment);
  }
  view.Complete = true;
  // Size counts only the bytes consumed, so trailing bytes after the last comment are not part of
  // it.
  view.Size = bytes.size() - reader.Left();
  return true;
}

std::string BuildVorbisComments(std::string_view vendor, const TCommentEntries& comments) {
  std::string out;
  bytes::AppendU32LE(out, static_cast<uint32_t>(vendor.size()));
  out += vendor;
  bytes::AppendU32LE(out, static_cast<uint32_t>(comments.size()));
  for (const auto& [name, value] : comments) {
    // Each comment's length covers the name, the "=" and the value: "TITLE" and "Song" give 10.
    bytes::AppendU32LE(out, static_cast<uint32_t>(name.size() + 1 + value.size()));
    out.append(name).append("=").append(value);
  }
  return out;
}

bool ParsePictureBlock(std::string_view block, TCoverArtInfo& info, std::string_view& data) {
  TFieldReader reader(block);
  std::string_view mime;
  std::string_view description;
  if (!reader.U32BE(info.PictureType) || !ReadSizedText(reader, mime) || !ReadSizedText(reader, description) ||
      !reader.U32BE(info.Width) || !reader.U32BE(info.Height) || !reader.U32BE(info.ColorDepth) ||
      !reader.U32BE(info.NoOfColors) || !reader.U32BE(info.SizeOfPictureData) ||
      !reader.Bytes(info.SizeOfPictureData, data))
    return false;
  info.MIMEType = FrameText(mime);
  info.Description = FrameText(description);
  return true;
}

std::string BuildPictureBlock(const TCoverArtInfo& info, std::string_view data) {
  std::string out;
  bytes::AppendU32BE(out, info.PictureType);
  AppendSizedBE(out, info.MIMEType);
  AppendSizedBE(out, info.Description);
  bytes::AppendU32BE(out, info.Width);
  bytes::AppendU32BE(out, info.Height);
  bytes::AppendU32BE(out, info.ColorDepth);
  bytes::AppendU32BE(out, info.NoOfColors);
  // The data's own size is written in front of it, so SizeOfPictureData in `info` is never
  // consulted here.
  AppendSizedBE(out, data);
  return out;
}

bool ReadPictureStream(TStream& picture, std::string& data) {
  return picture.Seek(0) && picture.ReadBytes(data, static_cast<size_t>(picture.Size())) && picture.Seek(0);
}

bool WritePictureStream(TStream& picture, std::string_view data) {
  return picture.Seek(picture.Size()) && picture.WriteBytes(data) && picture.Seek(0);
}

}  // namespace bd
