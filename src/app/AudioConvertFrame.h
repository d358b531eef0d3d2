#pragma once
// The conversion frame of the rip/convert band: the target format chosen on the
// format strip, that format's options, where the results go and how they are named,
// and the conversion of the selected songs. Every option is a list of choices; the
// options text a tool receives follows from them.

#include "convert/ConvertJob.h"
#include "model/SongListView.h"
#include "operations/TagNameGen.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Every option list of the format layers. A layer shows some of them, in its order.
enum class TConvertControl {
  Channels,     // "Из оригинала", "Моно", "Стерео" ... as far as the format goes
  Rate,         // "Из оригинала" and the sample rates
  Bits,         // "Из оригинала" and the sample sizes (WAV only)
  Mp3Mode,      // "Постоянный", "Переменный"
  Mp3Bitrate,   // constant bit rate
  Mp3Quality,   // variable bit rate level
  Mp3Channels,  // lame's channel mode
  FlacCompress,
  ApeCompress,
  OggQuality,
  WmaCodec,
  WmaMode,
  WmaBitrate,
  WmaQuality,
  AacCoder,
  AacMode,
  AacBitrate,
  AacStep,
  NeroQuality,
};
inline constexpr int kConvertControlCount = static_cast<int>(TConvertControl::NeroQuality) + 1;

// One option list of a layer. Some lists are shown only with a choice of another,
// such as the bit rate with the constant mode.
struct TConvertChoice {
  TConvertControl Control;
  std::string Caption;
  std::vector<std::string> Items;
  int Index = 0;
  bool Visible = true;
};

// A result's name, without extension, from the mask: folders may be written with "\"
// or "/", while a "/" inside a tag value makes no folder.
std::string ConvertResultName(std::string mask, const TSong& song, const TMaskCounter& counter);

class TfrAudioConvert {
 public:
  // Reads the folder, the mask and the format chosen last from the settings.
  TfrAudioConvert();
  TfrAudioConvert(const TfrAudioConvert&) = delete;
  TfrAudioConvert& operator=(const TfrAudioConvert&) = delete;

  // The captions of the format strip, "Wav" to "Aac".
  static std::vector<std::string> FormatCaptions();

  TConvertTarget Selected() const { return selected_; }
  // A button of the format strip; remembered in the settings.
  void SetSelected(int format);

  // The option lists of the format's layer, in its order, as they are now.
  std::vector<TConvertChoice> Choices(TConvertTarget format) const;
  int Choice(TConvertTarget format, TConvertControl control) const;
  // Picks item `index` of one of the format's lists; an index out of range is ignored.
  void SetChoice(TConvertTarget format, TConvertControl control, int index);
  // The options text the format's tool receives.
  std::string OptionsText(TConvertTarget format) const;
  // The reshaping the format's choices ask for.
  TWavShape Shape(TConvertTarget format) const;
  // Why the format cannot be converted to on this machine; empty when it can.
  std::string Note(TConvertTarget format) const;

  // The page the band is on: the audio-CD page always writes into the folder and
  // hides "Помещать в директорию"; the converter page offers it.
  void Mode(int page);
  bool PutInFolderVisible() const { return putInFolderVisible_; }
  // "Помещать в директорию".
  bool PutInFolder() const { return putInFolder_; }
  void SetPutInFolder(bool put) { putInFolder_ = put; }
  bool FolderUsed() const { return putInFolder_ || !putInFolderVisible_; }
  // The folder of the results; remembered in the settings.
  const std::string& Folder() const { return folder_; }
  void SetFolder(std::string folder);
  // The folder chosen in the folder dialog; false when the user chose none.
  bool ChooseFolder();

  // "Имя файла": the mask is used only while it is checked; unchecking it sets the
  // mask back to "<filename>".
  bool FileNameChecked() const { return fileNameChecked_; }
  void SetFileNameChecked(bool checked);
  // Remembered in the settings.
  const std::string& FileNameMask() const { return fileNameMask_; }
  void SetFileNameMask(std::string mask);
  static const std::vector<std::string>& FileNameMasks();

  // The CUE sheet whose tracks the list shows; empty for a list of files.
  std::string CueSheet;
  bool CUEfile() const { return !CueSheet.empty(); }

  // What a conversion would run with now.
  TConvertSettings CurrentSettings() const;
  // The mask the results are named by now.
  std::string CurrentMask() const;

  // Converts the selected songs of the list with the settings of the moment, under
  // the progress dialog, and reports once at the end: success, or the files that
  // failed. The results, in the rows' order.
  TConvertReport Convert(TListView& view, TSongs& songs);

 private:
  // The constant or variable mode of MP3, WMA and Apple AAC.
  bool Variable(TConvertTarget format) const;
  TWmaCodec WmaCodec() const;
  TAACCodec AacCodec() const;
  int ApeConvertMode() const;
  // The items of the selected song rows, named by the mask. A row of a CUE sheet's
  // list takes its source and range from the sheet's item of its track.
  std::vector<TConvertItem> SelectedItems(const TListView& view, const TSongs& songs,
                                          const std::vector<TConvertItem>& sheetItems) const;

  std::array<std::array<int, kConvertControlCount>, kConvertTargetCount> choices_{};
  TConvertTarget selected_ = TConvertTarget::Wav;
  bool putInFolderVisible_ = true;
  bool putInFolder_ = true;
  std::string folder_;
  bool fileNameChecked_ = false;
  std::string fileNameMask_;
};

}  // namespace bd
