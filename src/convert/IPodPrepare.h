#pragma once
// Files made ready for an iPod: Ogg and WMA become MP3 at a bit rate near the
// source's, FLAC and Monkey's Audio become Apple Lossless (split into tracks by a CUE
// sheet of the same name when the user wants), MP3, MP4 and WAV go as they are. The
// converted files lie in the export folder the caller owns (a TWorkFolder), named
// "artist - title.ext", and carry the source's tags (a split track its track's) and,
// for whole files, the front cover.

#include "convert/AudioConverter.h"

#include <functional>
#include <string>
#include <vector>

namespace bd {

// The source's bit rate (kbit/s) raised to the next of 8, 16, 24, 32, 40, 56, 64, 80,
// 96, 112, 128, 160, 192, 224, 256; above 256: 320.
int IPodMp3BitRate(int sourceKbits);
// Progress steps of a batch: 200 for ".ogg", ".wma", ".flac" and ".ape", 1 for ".mp3",
// ".mp4", ".m4a", ".m4b" and ".wav", none for other files.
int IPodPreparationSteps(const std::vector<std::string>& files);

enum class TSplitAnswer { Yes, No, Cancel };

struct TIPodPreparation {
  // The files to put on the iPod: the source itself, or what it was converted to.
  std::vector<std::string> Files;
  // Why (part of) it failed: file name + " не добавлен" for a file of no known kind,
  // else the codec's words; empty when all went well.
  std::string Error;
  bool Stopped = false;
};

// "Разрезать " + file name + " на треки?", answered Yes, No or Cancel (Cancel skips
// the file); asked only when a CUE sheet of the same name lies beside it.
using TAskSplit = std::function<TSplitAnswer(const std::string& question)>;

// Prepares one source into `exportFolder`, using `workFolder` for temporary WAVs.
TIPodPreparation PrepareForIPod(const std::string& source, const std::string& exportFolder,
                                const std::string& workFolder, const TAskSplit& askSplit, const TCodecRun& run);

}  // namespace bd
