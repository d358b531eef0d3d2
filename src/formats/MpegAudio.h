#pragma once
// Stream information of MPEG audio files (MPEG 1, 2 and 2.5, Layers I to III): the first
// frame, a Xing or VBRI header and the encoder, together with the file's ID3v1 and ID3v2
// tags. Only a block at the start of the audio and one before the ID3v1 tag are read.

#include "base/Stream.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2Library.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace bd {

// The first audio frame; the bit fields come from its 4 header bytes.
struct FrameData {
  bool Found = false;
  int64_t Position = 0;
  uint16_t Size = 0;
  bool Xing = false;  // the 6 bytes after the header are all 0
  std::array<uint8_t, 4> Data{};
  uint8_t VersionID = 1;  // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
  uint8_t LayerID = 0;    // 1 Layer III, 2 Layer II, 3 Layer I
  bool ProtectionBit = false;
  uint16_t BitRateID = 0;
  uint16_t SampleRateID = 3;
  bool PaddingBit = false;
  bool PrivateBit = false;
  uint8_t ModeID = 4;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  uint8_t ModeExtensionID = 4;
  bool CopyrightBit = false;
  bool OriginalBit = false;
  uint8_t EmphasisID = 2;
};

struct VBRData {
  bool Found = false;
  std::string ID;  // "Xing" or "VBRI"
  int32_t Frames = 0;
  int32_t Bytes = 0;
  uint8_t Scale = 0;
  std::string VendorID;
};

class TMpegAudio {
 public:
  TMpegAudio() = default;

  // False only when the file cannot be opened; a file without audio frames reads as
  // empty, both tags included.
  bool ReadFromFile(const std::string& FileName);

  int64_t FileLength() const { return FFileLength; }
  const VBRData& VBR() const { return FVBR; }
  const FrameData& Frame() const { return FFrame; }
  TID3v1& ID3v1() { return FID3v1; }
  TID3v2Tag& ID3v2() { return FID3v2; }

  std::string_view Version() const;
  std::string_view Layer() const;
  uint16_t BitRate() const;  // kbit/s
  uint32_t SampleRate() const;
  std::string_view ChannelMode() const;
  std::string_view Emphasis() const;
  int32_t Frames() const;
  double Duration() const;  // seconds
  uint8_t EncoderID() const;
  std::string Encoder() const;
  bool Valid() const;
  int64_t Samples() const;
  double Ratio() const;  // percent of the uncompressed size
  int64_t MPEGStart() const { return FMPEGStart; }
  int64_t MPEGEnd() const { return FMPEGEnd; }

 private:
  void ResetData();
  void FindFirstFrame(TStream& stream, int64_t start, int64_t end);
  bool FindFrame(std::string_view block, int64_t blockOffset);
  void TakeFrame(std::string_view block, size_t position);
  void ReadVBRHeader(std::string_view header);
  void FindVendor(std::string_view block, size_t limit);
  void FindVendorBeforeTag(TStream& stream);
  bool HasVBRFrames() const { return FVBR.Found && FVBR.Frames > 0; }
  uint8_t EncoderFromVBRHeader() const;
  uint8_t EncoderFromFrame() const;

  int64_t FFileLength = 0;
  std::string FVendorID;
  VBRData FVBR;
  FrameData FFrame;
  int64_t FMPEGStart = 0;
  int64_t FMPEGEnd = 0;
  TID3v1 FID3v1;
  TID3v2Tag FID3v2;
};

}  // namespace bd
