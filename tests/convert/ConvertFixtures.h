#pragma once
// Audio files made by the tools for the converter's tests, and what independent readers
// (mutagen, ffmpeg) find in the results.

#include "TestSupport.h"
#include "model/Song.h"

#include <string>
#include <vector>

namespace bd::test {

// A 16-bit WAV of noise made by sox; false when sox failed.
bool MakeNoiseWav(const std::string& path, double seconds, int channels = 2, int sampleRate = 44100);

// What mutagen reads from a file.
struct TMutagenView {
  bool Read = false;
  double Length = 0;
  int Channels = 0;
  std::string Title;
  std::string Artist;
  std::string Album;
  bool Cover = false;
};
std::vector<TMutagenView> MutagenView(const std::vector<std::string>& paths);

// The file's first audio stream decoded by ffmpeg to 16-bit little-endian PCM of its
// own channels and rate; empty when ffmpeg failed.
std::string DecodedPcm(const std::string& path);

// The song every source of the tests carries.
TSong TaggedSong();

// The names in a folder and its subfolders, hidden ones included.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace bd::test
