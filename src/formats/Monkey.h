#pragma once
// Stream information of Monkey's Audio files (".ape"): the header of every format
// version, old (before 3.98) and new, together with the file's ID3v1, ID3v2 and APEv2
// tags. Only reads; the tags are written through the tag objects themselves.

#include "formats/APEv2Library.h"
#include "formats/ID3v1.h"
#include "formats/ID3v2Library.h"

#include <cstdint>
#include <string>

namespace bd {

class TMonkey {
 public:
  TMonkey() = default;

  // Reads the tags and the stream header; the result is Valid(). Whatever was read
  // before a failure stays, the file size included.
  bool LoadFromFile(const std::string& FileName);

  bool Valid() const { return FValid; }
  int32_t Version() const { return FVersion; }  // version x 1000
  const std::string& VersionStr() const { return FVersionStr; }
  int32_t Channels() const { return FChannels; }
  int32_t SampleRate() const { return FSampleRate; }
  int32_t Bits() const { return FBits; }
  uint32_t PeakLevel() const { return FPeakLevel; }
  double PeakLevelRatio() const { return FPeakLevelRatio; }  // percent of full scale
  int64_t TotalSamples() const { return FTotalSamples; }     // per channel
  int32_t Bitrate() const { return FBitrate; }               // kbit/s, tags excluded
  double Duration() const { return FDuration; }              // seconds
  int32_t CompressionMode() const { return FCompressionMode; }
  const std::string& CompressionModeStr() const { return FCompressionModeStr; }
  int32_t FormatFlags() const { return FFormatFlags; }
  bool HasPeakLevel() const { return FHasPeakLevel; }
  bool HasSeekElements() const { return FHasSeekElements; }
  bool WavNotStored() const { return FWavNotStored; }
  int64_t FileSize() const { return FFileSize; }
  // The file size in percent of the same audio as a WAV file; 0 when not valid.
  double Ratio() const;

  TID3v1& ID3v1() { return FID3v1; }
  TID3v2Tag& ID3v2() { return FID3v2; }
  TAPEv2Tag& APEv2() { return FAPEtag; }

 private:
  void ResetData();
  bool ReadHeader(TStream& stream);
  bool ReadNewHeader(TStream& stream);
  bool ReadOldHeader(TStream& stream);
  void TakeTotalSamples(uint32_t totalFrames, uint32_t blocksPerFrame, uint32_t finalFrameBlocks);
  void Measure(int64_t tagBytes);

  bool FValid = false;
  int32_t FVersion = 0;
  std::string FVersionStr;
  int32_t FChannels = 0;
  int32_t FSampleRate = 0;
  int32_t FBits = 0;
  uint32_t FPeakLevel = 0;
  double FPeakLevelRatio = 0.0;
  int64_t FTotalSamples = 0;
  int32_t FBitrate = 0;
  double FDuration = 0.0;
  int32_t FCompressionMode = 0;
  std::string FCompressionModeStr;
  int32_t FFormatFlags = 0;
  bool FHasPeakLevel = false;
  bool FHasSeekElements = false;
  bool FWavNotStored = false;
  int64_t FFileSize = 0;
  TID3v1 FID3v1;
  TID3v2Tag FID3v2;
  TAPEv2Tag FAPEtag;
};

}  // namespace bd
