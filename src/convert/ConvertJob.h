#pragma once
// The conversion job: every item is decoded to a private temporary WAV (a track of a
// single-file image is cut from the decoded image sample for sample), reshaped by sox
// when asked, encoded to the target, given the song's tags and the source's cover, and
// only then appears under its name. Nothing is overwritten: an existing name gets
// " (1)", " (2)" ... Items run on several threads (one per core by default); results
// and the report keep the items' order. A stop ends the running tools at once and
// leaves no partial file behind.
//
// Run blocks: call it on a worker (base/LongJob.h). Names come from the caller (the
// mask is applied on the interface thread, where its running counter lives).

#include "base/LongJob.h"
#include "convert/ConvertOptions.h"
#include "model/Song.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace bd {

struct TConvertSettings {
  TConvertTarget Target = TConvertTarget::Wav;
  // The target's options text (DefaultOptionsText, or built from the controls). For
  // Monkey's Audio the job uses ApeConvertMode instead.
  std::string Options;
  TAACCodec AacCodec = TAACCodec::aacAppleEncoder;
  int ApeConvertMode = 2;  // 1 to 5
  TWavShape Shape;
  // With UseFolder the results go below Folder, else beside their sources.
  bool UseFolder = true;
  std::string Folder;
  // Items converted at once; 0: one per core.
  int Jobs = 0;
};

// A part of a single-file image, in CD frames (1/75 s) from the image's start.
struct TImageRange {
  int64_t StartFrame = 0;
  std::optional<int64_t> EndFrame;  // none: to the end of the image
};

struct TConvertItem {
  std::string Source;  // the audio file; for a track of an image, the image
  TSong Song;          // the tags the result gets
  // The result's name without extension, relative to the destination folder; may hold
  // folders ("/"). Empty: the source's name.
  std::string Name;
  std::optional<TImageRange> Range;  // set for a track of an image
};

enum class TConvertStatus {
  Converted,  // Destination holds the result
  Failed,     // Reason says why; no file was left
  Stopped,    // the user stopped the job before or during this item; no file was left
};

struct TConvertResult {
  TConvertStatus Status = TConvertStatus::Stopped;
  std::string Destination;  // the result's path (Converted)
  // The report's words for a failure: "файл не существует", "временный файл не
  // создан", "ошибка обработки Wav файла", "ошибка конвертирования", a tool's message,
  // a missing tool's message naming its Debian package, a system error text.
  std::string Reason;
  // Converted, but the tags or cover could not be written: why (else empty).
  std::string TagError;
};

struct TConvertReport {
  std::vector<TConvertResult> Results;  // one per item, in the items' order
  bool Stopped = false;                 // the user stopped the job
  // A destination folder that could not be created ends the job: the system's text.
  std::string FolderError;

  bool AllConverted() const;
  // The job's report as the final message lists it: one "name (reason)\r\n" line per
  // failed item (and "неудолось создать папку (...)\r\n" for a folder), in item order;
  // empty when everything went well.
  std::string Text(const std::vector<TConvertItem>& items) const;
};

// Called on worker threads, one call at a time.
struct TConvertEvents {
  std::function<void(size_t index)> OnStarted;
  std::function<void(size_t index, const TConvertResult& result)> OnFinished;
};

class TConvertJob {
 public:
  TConvertJob(TConvertSettings settings, std::vector<TConvertItem> items);

  // Progress steps of the whole job: 200 per item (100 decoding, 100 encoding), 100
  // per item for a WAV target.
  int64_t TotalSteps() const;
  const std::vector<TConvertItem>& Items() const { return items_; }

  // Converts every item, reporting progress through control.SetProgress(done,
  // TotalSteps()) and stopping once control's stop flag is raised.
  TConvertReport Run(TJobControl& control, const TConvertEvents& events = {});

 private:
  TConvertSettings settings_;
  std::vector<TConvertItem> items_;
};

// One item per track of a CUE sheet: the songs of its tracks (with the disc's fields)
// and, for a single-file image, the tracks' ranges (the first track starts at the
// image's start, so the tracks together hold the whole image). Names are left empty.
// False when the sheet cannot be read or has no tracks.
bool CueSheetItems(const std::string& cueFile, std::vector<TConvertItem>& items);

}  // namespace bd
