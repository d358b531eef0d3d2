#pragma once
// The main window: the header bar with its pages, the song source of the page above
// and the band of operations on the selected songs below. What it decides is the
// core's TMainForm; this draws it after every event it forwards.

#include "app/IPodPage.h"
#include "app/MainForm.h"
#include "app/VKPage.h"
#include "app/UpdateCheckNotice.h"

#include <QWidget>

#include <string>
#include <vector>

class AudioCDPage;
class AudioConvertFrame;
class HeaderBar;
class IPodPage;
class VKPage;
class InfoPanel;
class LocalFilesPanel;
class QButtonGroup;
class QComboBox;
class QPushButton;
class QStackedWidget;
class QTimer;
class RenameGeneratorFrame;
class TagEditorFrame;
class TagGeneratorFrame;
class UndoButton;

class MainWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // Shows the window in the size and state it had at the last exit.
  void ShowAsStored();
  // Paths to show instead of the stored folder once the window is up.
  void SetStartPaths(std::vector<std::string> paths) { startPaths_ = std::move(paths); }

  LocalFilesPanel& LocalFiles() { return *localFiles_; }
  bd::TMainForm& Form() { return form_; }
  TagEditorFrame& TagEditor() { return *tagEditor_; }
  TagGeneratorFrame& TagGenerator() { return *tagGenerator_; }
  RenameGeneratorFrame& RenameGenerator() { return *renameGenerator_; }
  AudioConvertFrame& AudioConvert() { return *audioConvert_; }
  AudioCDPage& AudioCDPageWidget() { return *audioCDPage_; }
  IPodPage& IPodPageWidget() { return *iPodPage_; }
  bd::TIPodPage& IPod() { return iPod_; }
  VKPage& VKPageWidget() { return *vkPage_; }
  bd::TVKPage& VK() { return vk_; }
  int PageSelected() const { return form_.PageSelected(); }
  bd::TListView& CurrentListView() { return form_.CurrentListView(); }
  bd::TSongs& CurrentSongs() { return form_.CurrentSongs(); }

  QComboBox* TagEditModeBox() const { return tagEditMode_; }
  QButtonGroup* Strip(bd::TModeStrip strip) const;
  QPushButton* ActionButton() const { return action_; }
  UndoButton* UndoSaves() const { return undo_; }
  QPushButton* RipOrConvertButton() const { return ripOrConvert_; }
  InfoPanel* TagBandInfoPanel() const { return tagInfo_; }
  InfoPanel* ConvertBandInfoPanel() const { return convertInfo_; }
  HeaderBar* Header() const { return header_; }

  // The update check's timer: its first shot, then every hour, the weekly check.
  QTimer* UpdateTimer() const { return updateTimer_; }
  void RunAutomaticUpdateCheck();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* CreateLowerBand();
  QWidget* CreateTagBand();
  QWidget* CreateTagBandBar();
  QWidget* CreateTagFrames();
  QWidget* CreateConvertBand();
  QWidget* CreateConvertBandBar();
  QWidget* CreateStrip(bd::TModeStrip strip);
  void ChoosePage(int page);
  // Draws the lower band as the form has it now.
  void ShowBand();
  void ShowTagEditModes();
  void ShowStrips();
  // A button of a strip: the page of its frame.
  void ShowFramePage(bd::TModeStrip strip, int page);
  void ShowAbout();
  void CheckUpdateByHand();
  void ShowUpdateNotice();
  void StoreWindowSettings() const;

  HeaderBar* header_;
  LocalFilesPanel* localFiles_;
  bd::TMainForm form_;
  bd::TIPodPage iPod_{form_};
  bd::TVKPage vk_{form_};
  // The song source of the page: the local files panel or the iPod page.
  QStackedWidget* upper_ = nullptr;
  IPodPage* iPodPage_ = nullptr;
  VKPage* vkPage_ = nullptr;
  TagEditorFrame* tagEditor_ = nullptr;
  TagGeneratorFrame* tagGenerator_ = nullptr;
  RenameGeneratorFrame* renameGenerator_ = nullptr;
  QStackedWidget* lowerBand_ = nullptr;
  QComboBox* tagEditMode_ = nullptr;
  // By TModeStrip, less its None: the bar of each strip and its buttons.
  QWidget* stripBars_[3] = {};
  QButtonGroup* strips_[3] = {};
  QPushButton* action_ = nullptr;
  UndoButton* undo_ = nullptr;
  QStackedWidget* tagFrames_ = nullptr;
  InfoPanel* tagInfo_ = nullptr;
  AudioConvertFrame* audioConvert_ = nullptr;
  AudioCDPage* audioCDPage_ = nullptr;
  QPushButton* ripOrConvert_ = nullptr;
  InfoPanel* convertInfo_ = nullptr;
  bd::TUpdateCheckNotice updateNotice_;
  QTimer* updateTimer_ = nullptr;
  bool shownBefore_ = false;
  std::vector<std::string> startPaths_;
};
