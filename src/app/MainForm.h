#pragma once
// The main window without its drawing: which song list the lower band works on, the
// tag-operation mode with its combo box, mode strip and action button, and the
// information panels. The window draws this state after every event it forwards.

#include "app/AudioCDPanel.h"
#include "app/AudioConvertFrame.h"
#include "app/InfoPanel.h"
#include "app/LocalFilesPanel.h"
#include "app/RenameGeneratorFrame.h"
#include "app/TagEditorFrame.h"
#include "app/TagGeneratorFrame.h"
#include "model/SongListView.h"

#include <string>
#include <vector>

namespace bd {

// The header's pages, numbered as their labels.
enum TMainPage { pgTagEditor = 0, pgVK = 1, pgIPod = 2, pgAudioCD = 3, pgConverter = 4 };
inline constexpr int kMainPageCount = 5;

// The items of the combo box "Режим редактора тегов".
enum TTagEditMode { temManual = 0, temTagFromName = 1, temFileName = 2 };

// The segmented strips of the tag band: the editor's pages, the tag-from-name sources,
// the renaming sources.
enum class TModeStrip { None, Manual, Auto, Filename };

// The two layers of the lower band.
enum class TLowerBand { TagOperations, RipConvert };

class TMainForm {
 public:
  // `cdDevices`: the images or devices the audio-CD page shows as its drives; none:
  // the machine's drives.
  explicit TMainForm(TfrLocalFiles& localFiles, std::vector<std::string> cdDevices = ConfiguredCDDevices());
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  TfrTagEditor& TagEditor() { return frTagEditor_; }
  TfrTagGenerator& TagGenerator() { return frTagGenerator_; }
  TfrRenameGenerator& RenameGenerator() { return frRenameGenerator_; }
  TfrAudioConvert& AudioConvert() { return frAudioConvert_; }
  TfrAudioCD& AudioCD() { return frAudioCD_; }

  int PageSelected() const { return pageSelected_; }
  // A click on a header label: the page's source above, its band below, refreshed.
  void ChoosePage(int page);
  // The layer of the upper area: 0 local files, 1 VK, 2 iPod, 3 audio CD.
  int UpperLayer() const;
  TLowerBand LowerBand() const;

  TInterfaceMode InterfaceMode() const { return interfaceMode_; }
  TListView& CurrentListView();
  TSongs& CurrentSongs();

  // The combo box: its items, the one chosen, whether it is shown (not for VK).
  const std::vector<std::string>& TagEditModeItems() const { return tagEditModeItems_; }
  int TagEditMode() const { return tagEditMode_; }
  bool TagEditModeVisible() const { return tagEditModeVisible_; }
  // The mode last chosen on page 0 and on page 2.
  int TagEditModeIndexForFiles = temManual;
  int TagEditModeIndexForIPods = temManual;

  void UpdateInterfaceMode();
  void SetTagEditMode(int index);
  // Choosing a combo item by hand: the mode, then the page refresh.
  void ChooseTagEditMode(int index);
  void PageRefresh();

  // The strip shown under the combo box, and its buttons' captions.
  TModeStrip ShownStrip() const;
  std::vector<std::string> StripCaptions(TModeStrip strip) const;
  // The editor's field pages are shown: a usable selection was read into them.
  bool EditorPagesVisible() const { return selectionRead_ && frTagEditor_.PagesVisible(); }

  // "Сохранить" or "Переименовать", enabled while songs are selected.
  std::string ActionCaption() const;
  bool ActionEnabled() const { return actionEnabled_; }
  // The action of the chosen mode over the current list.
  void RunAction();

  // "Грабинг" on the audio-CD page, "Конвертировать" on the converter page, enabled
  // while songs are selected.
  std::string RipOrConvertCaption() const;
  bool RipOrConvertEnabled() const { return ripOrConvertEnabled_; }
  // Converts the selected songs of the current list.
  void RipOrConvert();

  // The information panels of the tag band and of the rip/convert band.
  const std::vector<TSongsInfoLine>& TagBandInfo() const { return tagBandInfo_; }
  const std::vector<TSongsInfoLine>& ConvertBandInfo() const { return convertBandInfo_; }

  // Nothing to work on: no editor pages, the buttons disabled, the panels empty.
  void NotSelected();
  // The local files panel shows a new folder or CUE sheet.
  void GoneToDir();
  // The selection of the current list may have changed.
  void SelectionChanged();

  // The sources of the other pages; empty until their devices and sign-in come.
  TListView lvVK{VKSongColumns()};
  TSongs SongsFromVK;
  bool VKListVisible = false;
  TListView lvIPod{FileSongColumns()};
  std::vector<TSongs> SongsFromIPod;
  int iPodIndex = -1;
  TListView lvAudioCD{FileSongColumns()};
  std::vector<TSongs> SongsFromAudioCD;
  int AudioCDROMIndex = -1;
  // A drive's tab: reads its disc into the list.
  void SelectAudioCDROM(int index);

 private:
  bool TagBandPage() const { return pageSelected_ <= pgIPod; }
  void RefreshRowsAndSelection();
  void ShowInfo();

  TfrLocalFiles& localFiles_;
  TfrTagEditor frTagEditor_;
  TfrTagGenerator frTagGenerator_;
  TfrRenameGenerator frRenameGenerator_;
  TfrAudioConvert frAudioConvert_;
  TfrAudioCD frAudioCD_;
  int pageSelected_ = pgTagEditor;
  TInterfaceMode interfaceMode_ = TInterfaceMode::imFiles;
  std::vector<std::string> tagEditModeItems_;
  int tagEditMode_ = temManual;
  bool tagEditModeVisible_ = true;
  bool selectionRead_ = false;
  bool actionEnabled_ = false;
  bool ripOrConvertEnabled_ = false;
  std::vector<TSongsInfoLine> tagBandInfo_;
  std::vector<TSongsInfoLine> convertBandInfo_;
  TSongs noSongs_;  // the songs of a device or drive not chosen
};

}  // namespace bd
