/*
 * Reads the ten-byte header at offset 0 to size a leading ID3v2 tag, restoring the stream position
 * afterwards.
 */
#include "formats/ID3v2Probe.h"

#include <string>

namespace bd {

int64_t LeadingID3v2Size(TStream& stream, bool countFooter) {
  constexpr int64_t kHeaderSize = 10;
  constexpr uint8_t kFooterFlag = 0x10;
  const int64_t position = stream.Position();
  std::string header;
  const bool read = stream.Seek(0) && stream.ReadBytes(header, kHeaderSize);
  // Restores the caller's position whether or not the read succeeded.
  stream.Seek(position);
  if (!read || !header.starts_with("ID3")) return 0;
  int64_t size = 0;
  // Bytes 6 to 9 carry seven bits each, so 00 00 02 01 gives 2 << 7 | 1 = 257.
  for (int i = 6; i < 10; ++i) size = size << 7 | (static_cast<uint8_t>(header[static_cast<size_t>(i)]) & 0x7F);
  size += kHeaderSize;
  // Flag bit 0x10 in byte 5 marks a footer as long as the header.
  if (countFooter && (static_cast<uint8_t>(header[5]) & kFooterFlag)) size += kHeaderSize;
  return size > stream.Size() ? 0 : size;
}

}  // namespace bd
