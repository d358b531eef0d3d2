#pragma once
// The format of RIFF WAVE files and the ID3v2 tag of their "id3 " chunk, with in-place
// trimming of samples at either end and a search for digital silence; and the write of
// the tag together with the file's INFO list.

#include "formats/ID3Chunks.h"
#include "formats/ID3v2Library.h"
#include "formats/RiffInfo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace bd {

class TWAVfile {
 public:
  TWAVfile() = default;

  // True when the file could be opened and holds at least a RIFF header's worth of
  // bytes; `Valid` tells whether it is a WAVE file with a format.
  bool ReadFromFile(const std::string& FileName);

  bool Valid() const { return FValid; }
  // The format tag's name, empty for tags without one.
  std::string_view Format() const;
  std::string_view ChannelMode() const;
  double Duration() const;  // seconds
  // Percent of the file size against 16-bit PCM of the same length.
  double Ratio() const;

  uint32_t FormatSize() const { return FFormatSize; }
  uint16_t FormatID() const { return FFormatID; }
  uint8_t ChannelNumber() const { return FChannelNumber; }
  uint32_t SampleRate() const { return FSampleRate; }
  uint32_t BytesPerSecond() const { return FBytesPerSecond; }
  uint16_t BlockAlign() const { return FBlockAlign; }
  uint8_t BitsPerSample() const { return FBitsPerSample; }
  uint32_t SampleNumber() const { return FSampleNumber; }
  // Offset of the first audio byte.
  int64_t HeaderSize() const { return FHeaderSize; }
  int64_t FileSize() const { return FFileSize; }
  const std::string& FileName() const { return FFileName; }
  uint32_t AmountTrimBegin() const { return FAmountTrimBegin; }
  uint32_t AmountTrimEnd() const { return FAmountTrimEnd; }
  double Bitrate() const { return FBitrate; }  // kbit/s
  TID3v2Tag& ID3v2() { return FID3v2; }

  // Drops sample frames in place without moving audio: the format chunk grows over the
  // first ones. Only for files whose data chunk follows the format chunk directly.
  bool TrimFromBeginning(uint32_t Samples);
  // Drops the last sample frames by cutting the file; only when the data chunk is last.
  bool TrimFromEnd(uint32_t Samples);
  // Counts all-zero 4-byte units at the start and the end of the audio data.
  bool FindSilence(bool FromBeginning, bool FromEnd);

 private:
  void ResetData();
  bool ReadChunks(TStream& stream);
  bool ReadFormat(TStream& stream, const TContainerChunk& chunk);
  std::optional<uint32_t> CountSilence(TStream& stream, bool backwards) const;
  int64_t DataEnd() const { return FHeaderSize + FDataSize; }

  bool FValid = false;
  uint32_t FFormatSize = 0;
  uint16_t FFormatID = 0;
  uint8_t FChannelNumber = 0;
  uint32_t FSampleRate = 0;
  uint32_t FBytesPerSecond = 0;
  uint16_t FBlockAlign = 0;
  uint8_t FBitsPerSample = 0;
  uint32_t FSampleNumber = 0;
  int64_t FHeaderSize = 0;
  int64_t FFileSize = 0;
  std::string FFileName;
  uint32_t FAmountTrimBegin = 0;
  uint32_t FAmountTrimEnd = 0;
  double FBitrate = 0;
  TID3v2Tag FID3v2;
  // Where the chunks lie: the data chunk's size as far as the file holds it, and the
  // offset of the format chunk.
  int64_t FDataSize = 0;
  int64_t FFormatOffset = 0;
};

// The name of a channel count: "Unknown", "Mono", "Stereo" or "Multichannel".
std::string_view ChannelModeName(unsigned channels);

// Writes the tag into the tag chunk of a WAVE file that has an INFO list and the list into
// its chunk, in one step, so that other programs never find one of them old. The tag takes
// its chunk as `TID3v2Tag::SaveToFile` would; a tag that was not read from the file and
// has no frame to write stays out of it. Results of `TID3v2Result`.
int SaveID3v2AndRiffInfo(const std::string& FileName, TID3v2Tag& Tag, const TRiffInfo& Info);

}  // namespace bd
