/*
 * The main window's logic without drawing: ChoosePage sets the page, UpdateInterfaceMode derives
 * the interface mode from the upper layer and hands it to the tag editor, tag generator and rename
 * generator, and PageRefresh then either empties everything through NotSelected or redraws the
 * rows and rereads the selection. SelectionChanged reads the selected songs into the frame of the
 * current tag-edit mode, and ShowInfo works out which buttons are enabled and fills one of the two
 * information panels. CurrentListView and CurrentSongs pick the list by upper layer, with the
 * local-files panel supplying layer 0. RunAction and RipOrConvert act on those lists and refresh
 * afterwards.
 */
#include "app/MainForm.h"

#include "online/VK.h"

#include <algorithm>

namespace bd {
namespace {

// The upper layer of each page, indexed by pageSelected_: the tag-editor page (0) and the
// converter page (4) both show local files, and the VK, iPod and audio-CD pages show layers 1 to
// 3.
constexpr int kUpperLayerOfPage[kMainPageCount] = {0, 1, 2, 3, 0};

// The combo items in TTagEditMode order; UpdateInterfaceMode drops the last one for iPods.
const std::vector<std::string> kTagEditModes = {"Ручной", "Имя файла в тег", "Имя файла"};

}  // namespace

TMainForm::TMainForm(TfrLocalFiles& localFiles, std::vector<std::string> cdDevices)
    : localFiles_(localFiles), frAudioCD_(std::move(cdDevices)), tagEditModeItems_(kTagEditModes) {
  // One song list per drive caption, so AudioCDROMIndex indexes SongsFromAudioCD; it stays -1 when
  // there is no drive.
  SongsFromAudioCD.resize(frAudioCD_.DriveCaptions().size());
  if (frAudioCD_.HasDrive()) AudioCDROMIndex = 0;
}

// The mode is derived before any refresh, because PageRefresh and the frames read interfaceMode_.
// On the audio-CD layer with a drive, SelectAudioCDROM rereads the disc and refreshes, so the
// second refresh is skipped.
void TMainForm::ChoosePage(int page) {
  if (page < 0 || page >= kMainPageCount) return;
  pageSelected_ = page;
  UpdateInterfaceMode();
  if (UpperLayer() == 3 && AudioCDROMIndex >= 0) {
    SelectAudioCDROM(AudioCDROMIndex);
    return;
  }
  PageRefresh();
}

void TMainForm::SelectAudioCDROM(int index) {
  if (index < 0 || index >= static_cast<int>(SongsFromAudioCD.size())) return;
  AudioCDROMIndex = index;
  // The drive fills lvAudioCD and its own song list before the refresh draws them.
  frAudioCD_.SelectDrive(index, lvAudioCD, SongsFromAudioCD[static_cast<size_t>(index)]);
  PageRefresh();
}

int TMainForm::UpperLayer() const { return kUpperLayerOfPage[pageSelected_]; }

TLowerBand TMainForm::LowerBand() const { return TagBandPage() ? TLowerBand::TagOperations : TLowerBand::RipConvert; }

TListView& TMainForm::CurrentListView() {
  switch (UpperLayer()) {
    case 1:
      return lvVK;
    case 2:
      return lvIPod;
    case 3:
      return lvAudioCD;
    default:
      return localFiles_.ListView();
  }
}

TSongs& TMainForm::CurrentSongs() {
  // An index outside the lists, such as -1 when no device is chosen, yields the empty noSongs_, so
  // callers always get a reference.
  const auto deviceSongs = [this](std::vector<TSongs>& lists, int index) -> TSongs& {
    return index >= 0 && index < static_cast<int>(lists.size()) ? lists[static_cast<size_t>(index)] : noSongs_;
  };
  switch (UpperLayer()) {
    case 1:
      return SongsFromVK;
    case 2:
      return deviceSongs(SongsFromIPod, iPodIndex);
    case 3:
      return deviceSongs(SongsFromAudioCD, AudioCDROMIndex);
    default:
      return localFiles_.Songs();
  }
}

void TMainForm::UpdateInterfaceMode() {
  switch (UpperLayer()) {
    case 0:
      interfaceMode_ = localFiles_.InterfaceMode();
      break;
    case 1:
      interfaceMode_ = TInterfaceMode::imVK;
      break;
    case 2:
      interfaceMode_ = TInterfaceMode::imIPod;
      break;
    default:
      break;  // the audio CD keeps the mode of the list before it
  }
  // The CUE sheet is passed only in CUE mode; the rename generator also gets the sheet's path, and
  // otherwise an empty one.
  TCueSongs* cueSongs = interfaceMode_ == TInterfaceMode::imCUE ? &localFiles_.CueSongs() : nullptr;
  frTagEditor_.SetInterfaceMode(interfaceMode_, cueSongs);
  frTagGenerator_.SetInterfaceMode(interfaceMode_, cueSongs);
  frRenameGenerator_.SetInterfaceMode(interfaceMode_, cueSongs ? localFiles_.Path() : std::string(), cueSongs);

  // VK songs can only be edited by hand, so the mode is forced to manual and the combo box is
  // hidden.
  if (interfaceMode_ == TInterfaceMode::imVK) {
    SetTagEditMode(temManual);
    tagEditModeVisible_ = false;
    return;
  }
  // An iPod's tracks have no file names to rename.
  const bool iPod = interfaceMode_ == TInterfaceMode::imIPod;
  // For an iPod only the first two items remain, so a stored index of 2 falls back to temManual in
  // SetTagEditMode.
  tagEditModeItems_.assign(kTagEditModes.begin(), iPod ? kTagEditModes.end() - 1 : kTagEditModes.end());
  tagEditModeVisible_ = true;
  SetTagEditMode(iPod ? TagEditModeIndexForIPods : TagEditModeIndexForFiles);
}

void TMainForm::SetTagEditMode(int index) {
  // An index outside the current items falls back to temManual, e.g. 2 when only two items are
  // listed.
  tagEditMode_ = index >= 0 && index < static_cast<int>(tagEditModeItems_.size()) ? index : temManual;
}

void TMainForm::ChooseTagEditMode(int index) {
  SetTagEditMode(index);
  PageRefresh();
}

void TMainForm::PageRefresh() {
  // The iPod page without a device, the audio-CD page without a drive, or VK mode before its list
  // is shown: there is nothing to work on.
  const bool deviceMissing = (pageSelected_ == pgIPod && iPodIndex < 0) ||
                             (pageSelected_ == pgAudioCD && AudioCDROMIndex < 0) ||
                             (interfaceMode_ == TInterfaceMode::imVK && !VKListVisible);
  if (deviceMissing)
    NotSelected();
  else
    RefreshRowsAndSelection();

  // The chosen mode is remembered per page, so that UpdateInterfaceMode restores it when the page
  // is chosen again.
  if (pageSelected_ == pgTagEditor) TagEditModeIndexForFiles = tagEditMode_;
  if (pageSelected_ == pgIPod) TagEditModeIndexForIPods = tagEditMode_;
  // The rip/convert pages tell the converter which page it serves.
  if (!TagBandPage()) frAudioConvert_.Mode(pageSelected_);
}

void TMainForm::RefreshRowsAndSelection() {
  if (interfaceMode_ == TInterfaceMode::imVK)
    RefreshVKRows(CurrentListView(), CurrentSongs());
  else
    RefreshSongRows(CurrentListView(), CurrentSongs());
  // The selection is reread after the rows are redrawn.
  SelectionChanged();
}

TModeStrip TMainForm::ShownStrip() const {
  // Manual mode shows its strip only once the editor's pages have read a usable selection; the
  // filename strip appears only for plain files.
  if (!TagBandPage()) return TModeStrip::None;
  switch (tagEditMode_) {
    case temManual:
      return EditorPagesVisible() ? TModeStrip::Manual : TModeStrip::None;
    case temTagFromName:
      return TModeStrip::Auto;
    default:
      return interfaceMode_ == TInterfaceMode::imFiles ? TModeStrip::Filename : TModeStrip::None;
  }
}

std::vector<std::string> TMainForm::StripCaptions(TModeStrip strip) const {
  switch (strip) {
    case TModeStrip::Manual: {
      std::vector<std::string> captions;
      for (int page = 0; page < frTagEditor_.PageCount(); ++page)
        captions.push_back(frTagEditor_.PageCaption(static_cast<TEditorPage>(page)));
      return captions;
    }
    case TModeStrip::Auto:
      return frTagGenerator_.ModeButtons();
    case TModeStrip::Filename:
      return {"Тег файла", "Импорт"};
    default:
      return {};
  }
}

std::string TMainForm::ActionCaption() const { return tagEditMode_ == temFileName ? "Переименовать" : "Сохранить"; }

// The chosen mode selects the frame that saves or renames the selection.
void TMainForm::RunAction() {
  if (!actionEnabled_) return;
  switch (tagEditMode_) {
    case temManual:
      try {
        frTagEditor_.SaveFiles(CurrentListView(), CurrentSongs());
      } catch (const EVKTokenExpired&) {
        // The VK page has asked for a new sign-in and repeats the save after it.
        Progress().Close();
      }
      break;
    case temTagFromName:
      frTagGenerator_.SaveFiles(CurrentListView(), CurrentSongs());
      break;
    default:
      frRenameGenerator_.RenameFiles(CurrentListView(), CurrentSongs());
      // A file that kept its name must not keep its previewed one in the list.
      RefreshRowsAndSelection();
      break;
  }
  // The saved files may have changed size.
  ShowInfo();
}

std::string TMainForm::RipOrConvertCaption() const {
  return pageSelected_ == pgAudioCD ? "Грабинг" : "Конвертировать";
}

void TMainForm::RipOrConvert() {
  if (!ripOrConvertEnabled_) return;
  if (pageSelected_ == pgAudioCD) {
    frAudioCD_.Rip(CurrentListView(), CurrentSongs(), frAudioConvert_);
    return;
  }
  const TConvertReport report = frAudioConvert_.Convert(CurrentListView(), CurrentSongs());
  // Results written below the folder shown appear in its list.
  const std::string shown = localFiles_.Path() + "/";
  const bool intoShownFolder =
      std::any_of(report.Results.begin(), report.Results.end(), [&shown](const TConvertResult& result) {
        return result.Status == TConvertStatus::Converted && result.Destination.compare(0, shown.size(), shown) == 0;
      });
  // Only the folder tab in file mode lists the shown folder; ShowPath relists it so that the new
  // files appear, and otherwise only the panels and buttons are updated.
  const bool folderShown = UpperLayer() == 0 && localFiles_.Tab() == TfrLocalFiles::tabFolders &&
                           interfaceMode_ == TInterfaceMode::imFiles;
  if (folderShown && intoShownFolder)
    localFiles_.ShowPath(localFiles_.Path());
  else
    ShowInfo();
}

void TMainForm::NotSelected() {
  selectionRead_ = false;
  actionEnabled_ = false;
  ripOrConvertEnabled_ = false;
  tagBandInfo_.clear();
  convertBandInfo_.clear();
}

// The panel may now show a CUE sheet or files, so the mode is derived again after everything is
// emptied.
void TMainForm::GoneToDir() {
  NotSelected();
  UpdateInterfaceMode();
}

void TMainForm::SelectionChanged() {
  if (TagBandPage()) {
    switch (tagEditMode_) {
      case temManual:
        frTagEditor_.ReadFiles(CurrentListView(), CurrentSongs());
        selectionRead_ = true;
        break;
      case temTagFromName:
        frTagGenerator_.ReadFiles(CurrentListView(), CurrentSongs());
        break;
      default:
        frRenameGenerator_.ReadFiles(CurrentListView(), CurrentSongs());
        break;
    }
  }
  // The converter gets the CUE sheet's path only while the converter page shows a sheet's tracks.
  const bool cueTracks = interfaceMode_ == TInterfaceMode::imCUE && pageSelected_ == pgConverter;
  frAudioConvert_.CueSheet = cueTracks ? localFiles_.Path() : std::string();
  ShowInfo();
  // ShowInfo may have enabled the buttons; a VK page whose list is hidden is emptied again.
  if (pageSelected_ == pgVK && !VKListVisible) NotSelected();
}

void TMainForm::ShowInfo() {
  const bool selection = HasSelection(CurrentListView());
  actionEnabled_ = selection && TagBandPage();
  ripOrConvertEnabled_ = selection && !TagBandPage();
  // A whole-disc image needs no selection, only a track.
  if (pageSelected_ == pgAudioCD && frAudioCD_.ImageMode && CurrentListView().Count() > 0) ripOrConvertEnabled_ = true;
  // `panel` refers to the current band's list; both are cleared first, so the other band's panel
  // stays empty.
  std::vector<TSongsInfoLine>& panel = TagBandPage() ? tagBandInfo_ : convertBandInfo_;
  tagBandInfo_.clear();
  convertBandInfo_.clear();
  if (selection) panel = ShowSongsInfo(CurrentListView(), CurrentSongs());
}

}  // namespace bd
