#pragma once
// Ripping chosen tracks of the disc, or the whole disc as one image, into files of any
// target format: each track is read securely into a private WAV, then the conversion
// job names, encodes and tags it, so nothing is overwritten and a stop leaves no
// partial file. An image gets its CUE sheet (with the songs' titles and performers)
// beside it. A rip log beside the results gives the drive, its read offset, the disc's
// identifiers and every track's read errors, CRC-32 and AccurateRip checksums.
//
// Run blocks: call it on a worker (base/LongJob.h).

#include "convert/CDRipClass.h"
#include "convert/ConvertJob.h"

#include <string>
#include <vector>

namespace bd {

struct TCDRipItem {
  int Track = 0;  // 0-based among the disc's audio tracks
  TSong Song;     // the tags the result gets
  // The result's name without extension, relative to the folder; may hold folders.
  std::string Name;
};

struct TCDRipSettings {
  TConvertSettings Convert;  // always into Convert.Folder
  // One image of the whole disc with a CUE sheet instead of a file per track; the
  // items then give the tracks' titles and performers, the first one the image's name.
  bool Image = false;
  // Lines the rip log repeats after the drive's, such as the disc's identifiers.
  std::vector<std::string> LogLines;
};

struct TCDRipReport {
  // One per item in the items' order; one, the image's, for an image.
  TConvertReport Convert;
  std::vector<TRipResult> Rips;  // the reads, one per item (one for an image)
  std::string CueFile;           // the image's sheet, once written
  std::string LogFile;           // the rip log, once written
  std::string Error;             // what ended the job early (a sheet or log not written)

  bool AllDone() const { return Error.empty() && Convert.AllConverted(); }
  // The final message's lines: one "name (reason)\r\n" per failure.
  std::string Text(const std::vector<TCDRipItem>& items) const;
};

class TCDRipJob {
 public:
  TCDRipJob(TCDRip& rip, TCDRipSettings settings, std::vector<TCDRipItem> items);

  // Ripping counts 100 steps an item, the conversion after it its own steps.
  int64_t TotalSteps() const;
  const std::vector<TCDRipItem>& Items() const { return items_; }

  TCDRipReport Run(TJobControl& control);

 private:
  TCDRipReport RunTracks(TJobControl& control);
  TCDRipReport RunImage(TJobControl& control);
  std::string WriteLog(const TCDRipReport& report, const std::string& path) const;

  TCDRip& rip_;
  TCDRipSettings settings_;
  std::vector<TCDRipItem> items_;
};

// "Track%.2d.cda", the caption of a disc's track in the lists (number from 01).
std::string CDTrackCaption(int track);

}  // namespace bd
