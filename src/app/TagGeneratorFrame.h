#pragma once
// The frame "Имя файла в тег": fills the track, title, artist, album, year and genre of
// the selected songs by cutting a text with a mask. The text is the file name, a
// string built from the song's own tags, or a line of a text file. The new values are
// shown in the song rows before anything is written.

#include "app/IPodTracks.h"
#include "app/MaskFileFrame.h"
#include "base/Result.h"
#include "model/CueSongs.h"
#include "model/SongListView.h"
#include "operations/ReplaceText.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace bd {

class TfrTagGenerator {
 public:
  // The sources, in the order of the mode selector: "Имя файла", "Из тега", "Импорт".
  enum TLayer { lrFileName = 0, lrTags = 1, lrImport = 2 };
  // The mask entries: frMaskFile1 parses file names, frMaskFile3 builds a text from
  // the tags that frMaskFile4 parses, frMaskFile2 parses the imported lines.
  enum TMaskEntry { frMaskFile1, frMaskFile2, frMaskFile3, frMaskFile4 };

  TfrTagGenerator();
  TfrTagGenerator(const TfrTagGenerator&) = delete;
  TfrTagGenerator& operator=(const TfrTagGenerator&) = delete;

  // An iPod offers no file names: its selector lacks "Имя файла". A CUE sheet's
  // tracks are written into `cueSongs`, the sheet their list was read from.
  void SetInterfaceMode(TInterfaceMode mode, TCueSongs* cueSongs = nullptr);
  // The iPod page's device, whose tracks an iPod's songs are saved into.
  void SetIPodTracks(TIPodTracks* tracks) { iPodTracks_ = tracks; }
  TInterfaceMode InterfaceMode() const { return interfaceMode_; }
  const std::vector<std::string>& ModeButtons() const { return modeButtons_; }
  int ModeButton() const { return modeButton_; }
  // Refreshes the rows from the songs and shows the new source's preview.
  void SetModeButton(int button);
  TLayer Layer() const;

  // The entry whose mask cuts the texts of a source.
  static TMaskEntry ParseMaskEntry(TLayer layer);
  const std::string& Mask(TMaskEntry entry) const { return maskFiles_[entry].Text(); }
  void SetMask(TMaskEntry entry, std::string mask);
  // The entry itself, with its label, saved masks and buttons.
  TfrMaskFile& MaskFile(TMaskEntry entry) { return maskFiles_[entry]; }

  // The replacement tables and case choice applied to every parsed field.
  TRegRep& RegRep() { return regRep_; }

  // Loads the lines of "Импорт"; false, with the system's message shown, when the
  // file cannot be read.
  bool OpenTextFile(const std::string& path);
  // "Открыть текстовый файл": the file chosen in the dialog; false when none was.
  bool OpenTextFileFromDialog();
  // The file of "Импорт", empty until one is opened; "Изменить" edits it.
  const std::string& TextFilePath() const { return textFilePath_; }
  // Reads the lines again after the file was edited.
  bool ReloadTextFile();
  const std::vector<std::string>& TextFileImport() const { return textFileImport_; }

  // Remembers the list and its songs and shows the parsed values of the selected
  // songs in their rows; the other rows show their songs' tags.
  void ReadFiles(TListView& view, TSongs& songs);
  // Writes the values shown in the selected rows. The failures are shown once and
  // given back.
  TBatchResult SaveFiles(TListView& view, TSongs& songs);

  // Raised when the mode buttons, the source or the text file changed.
  std::function<void()> OnStateChanged;

 private:
  void StateChanged();
  void Preview();
  void ShowSourceTexts(TListView& view, const TSongs& songs) const;

  TListView* view_ = nullptr;
  TSongs* songs_ = nullptr;
  TInterfaceMode interfaceMode_ = TInterfaceMode::imFiles;
  TCueSongs* cueSongs_ = nullptr;
  TIPodTracks* iPodTracks_ = nullptr;
  std::vector<std::string> modeButtons_;
  int modeButton_ = 0;
  std::array<TfrMaskFile, 4> maskFiles_;
  TRegRep regRep_;
  std::vector<std::string> textFileImport_;
  std::string textFilePath_;
};

}  // namespace bd
