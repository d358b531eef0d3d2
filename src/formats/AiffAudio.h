#pragma once
// The stream properties of AIFF and AIFF-C files, from their "COMM" chunk. Their ID3v2
// tag lies in a chunk of its own, which TID3v2Tag finds.

#include <cstdint>
#include <string>
#include <string_view>

namespace bd {

class TAiffAudio {
 public:
  // False, with every property 0 or empty, when the file is not an AIFF or AIFF-C file
  // with a "COMM" chunk.
  bool ReadFromFile(const std::string& FileName);

  bool Valid() const { return valid_; }
  uint16_t ChannelNumber() const { return channels_; }
  uint32_t SampleFrames() const { return sampleFrames_; }
  uint16_t SampleSize() const { return sampleSize_; }  // bits
  double SampleRate() const { return sampleRate_; }    // Hz
  // AIFF-C only: the four-character code of the compression and the name the file gives it.
  const std::string& CompressionType() const { return compressionType_; }
  const std::string& CompressionName() const { return compressionName_; }
  std::string_view ChannelMode() const;
  double Duration() const;  // seconds
  double Bitrate() const;   // kbit/s

 private:
  bool ReadCommon(std::string_view data, bool compressed);
  // The bits a sample takes in the file, as far as its format tells them.
  uint16_t StoredSampleBits() const;

  bool valid_ = false;
  uint16_t channels_ = 0;
  uint32_t sampleFrames_ = 0;
  uint16_t sampleSize_ = 0;
  double sampleRate_ = 0;
  std::string compressionType_;
  std::string compressionName_;
  int64_t soundBytes_ = 0;  // the samples of the "SSND" chunk that the file holds
};

}  // namespace bd
