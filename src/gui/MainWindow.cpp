/*
 * Builds the main window from the header bar with its page buttons, an upper stack of song sources
 * and a lower stack of operation bands, and owns the bd::TMainForm that decides what each of them
 * shows. Each user event goes to the form first, then ShowBand redraws the lower band from the
 * form's answers, so the widgets keep no state of their own. Size, state and folder are read from
 * the settings at construction and first show and written back on close. An update check runs on a
 * timer: first after a delay, then at a fixed interval.
 */
#include "gui/MainWindow.h"

#include "base/BrevantDurovaConfig.h"
#include "base/Progress.h"
#include "base/Text.h"
#include "base/UserInterface.h"
#include "gui/AboutWindow.h"
#include "gui/AudioCDPage.h"
#include "gui/AudioConvertFrame.h"
#include "gui/HeaderBar.h"
#include "gui/IPodPage.h"
#include "gui/InfoPanel.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/RenameGeneratorFrame.h"
#include "gui/TagEditorFrame.h"
#include "gui/TagGeneratorFrame.h"
#include "gui/UndoButton.h"
#include "gui/UpdateBalloon.h"
#include "gui/UpdateWindow.h"
#include "gui/VKPage.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Default window size when the settings hold no stored width or height; StoreWindowSettings writes
// the size back only for a normal window.
constexpr int kDesignedWidth = 982;
constexpr int kDesignedHeight = 708;
constexpr int kLowerBandHeight = 200;
constexpr int kInfoPanelWidth = 149;
// The combo box and the action button flank the strips with equal widths, so the
// strips stay centred in their bar.
constexpr int kBandBarSideWidth = 140;
// Codes stored under MainForm/State, with 0 for a normal window. Only kStateMaximized is acted on
// when the window is shown again.
constexpr int kStateMinimized = 1;
constexpr int kStateMaximized = 2;

struct TPage {
  const char* Caption;
  const char* Hint;
  // Shows the local files panel; the other sources are not there yet.
  bool LocalFiles;
};

// The position of an entry is its page number: the header receives the pages in this order, and
// ChoosePage compares the same numbers with bd::pgIPod, bd::pgVK and bd::pgAudioCD.
constexpr TPage kPages[] = {
    {"Редактор тегов", "", true},
    {"ВКонтакте", "Редактирование тегов песен, скачивание, поиск и добавление", false},
    {"iPod", "Устройства iPod/iPhone/iPad", false},
    {"Аудио CD", "Граббер аудио CD", false},
    {"Конвертер", "Аудио конвертер", true},
};

// The strips in bar order, left to right; CreateTagBandBar and ShowStrips walk this list.
constexpr bd::TModeStrip kStrips[] = {bd::TModeStrip::Manual, bd::TModeStrip::Auto, bd::TModeStrip::Filename};
// Each strip is built once with this many buttons; fewer captions hide the extra ones.
constexpr int kMaxStripButtons = 3;

// Minimized is tested first, so a window flagged both minimized and maximized stores 1 and is
// later shown at normal size.
int WindowStateCode(Qt::WindowStates state) {
  if (state & Qt::WindowMinimized) return kStateMinimized;
  if (state & Qt::WindowMaximized) return kStateMaximized;
  return 0;
}

// The pages whose source is there: the local files panel's and the iPod page.
bool PageAvailable(int page) { return kPages[page].LocalFiles || page == bd::pgIPod || page == bd::pgVK || page == bd::pgAudioCD; }

// Offset from Manual, so Manual gives 0; the result indexes the three-element arrays stripBars_
// and strips_, so each strip in kStrips must give 0, 1 or 2. None never reaches this, as Strip
// filters it out.
int StripIndex(bd::TModeStrip strip) { return static_cast<int>(strip) - static_cast<int>(bd::TModeStrip::Manual); }

// One button per caption, the rest hidden: with two captions buttons 0 and 1 get text and button 2
// is hidden. Captions past the third are ignored, and hidden buttons keep their old text.
void SetStripCaptions(QButtonGroup* strip, const std::vector<std::string>& captions) {
  for (int i = 0; i < kMaxStripButtons; ++i) {
    QAbstractButton* button = strip->button(i);
    button->setVisible(i < static_cast<int>(captions.size()));
    if (i < static_cast<int>(captions.size())) button->setText(QString::fromStdString(captions[i]));
  }
}

// Both bands get a panel of the same fixed width at their right edge.
InfoPanel* NewInfoPanel() {
  auto* panel = new InfoPanel;
  panel->setFixedWidth(kInfoPanelWidth);
  return panel;
}

}  // namespace

// Members are built in declaration order, so localFiles_ exists before form_ takes its file list,
// and iPod_ and vk_ are built from form_ after it.
MainWindow::MainWindow(QWidget* parent)
    : QWidget(parent), header_(new HeaderBar), localFiles_(new LocalFilesPanel), form_(localFiles_->Files()) {
  setWindowTitle(QStringLiteral("Brevant Durova v%1").arg(BD_VERSION_TEXT));
  setMinimumSize(945, 650);
  // Each dimension falls back to its default separately when it is missing.
  resize(bd::Settings().ReadInteger("MainForm", "Width", kDesignedWidth),
         bd::Settings().ReadInteger("MainForm", "Height", kDesignedHeight));

  for (int page = 0; page < static_cast<int>(std::size(kPages)); ++page) {
    header_->AddPage(QString::fromUtf8(kPages[page].Caption), QString::fromUtf8(kPages[page].Hint));
    // The header's page index is the loop index, so ChoosePage later receives the same numbers.
    header_->SetPageAvailable(page, PageAvailable(page));
  }
  // The header starts on the form's page without going through ChoosePage, so the upper stack
  // stays on its first widget, the local files panel.
  header_->SelectPage(form_.PageSelected());
  connect(header_, &HeaderBar::pageClicked, this, &MainWindow::ChoosePage);
  connect(header_, &HeaderBar::updateCheckRequested, this, &MainWindow::CheckUpdateByHand);
  ShowUpdateNotice();
  updateTimer_ = new QTimer(this);
  connect(updateTimer_, &QTimer::timeout, this, &MainWindow::RunAutomaticUpdateCheck);
  // The first shot waits kFirstCheckDelayMs; RunAutomaticUpdateCheck then switches the same timer
  // to kCheckIntervalMs, so it keeps firing.
  updateTimer_->start(bd::TUpdateCheckNotice::kFirstCheckDelayMs);
  connect(header_, &HeaderBar::aboutRequested, this, &MainWindow::ShowAbout);
  // undo_ is created later, in CreateLowerBand; the lambda reads it only when the signal arrives.
  connect(localFiles_, &LocalFilesPanel::goneToDir, this, [this] {
    form_.GoneToDir();
    ShowBand();
    undo_->Sync();  // a folder renamed from the panel is a save to undo
  });
  connect(localFiles_, &LocalFilesPanel::filesClicked, this, [this] {
    form_.SelectionChanged();
    ShowBand();
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(header_);
  // The order of this stack does not matter: ChoosePage picks its widget with setCurrentWidget.
  upper_ = new QStackedWidget;
  upper_->addWidget(localFiles_);
  iPodPage_ = new IPodPage(iPod_, form_);
  upper_->addWidget(iPodPage_);
  vkPage_ = new VKPage(vk_, form_);
  upper_->addWidget(vkPage_);
  connect(vkPage_, &VKPage::songsChanged, this, [this] {
    form_.SelectionChanged();
    ShowBand();
  });
  audioCDPage_ = new AudioCDPage(form_);
  upper_->addWidget(audioCDPage_);
  connect(audioCDPage_, &AudioCDPage::songsChanged, this, &MainWindow::ShowBand);
  layout->addWidget(upper_, 1);
  // The tag editor and tag generator reach the iPod tracks through a pointer to iPod_, a member
  // that lives as long as this window.
  form_.TagEditor().SetIPodTracks(&iPod_);
  form_.TagGenerator().SetIPodTracks(&iPod_);
  // Mount points are stored as one ';'-separated string.
  iPod_.SetExtraMountPoints(bd::text::Split(bd::Settings().ReadString("iPod", "Mounts", ""), ';'));
  connect(iPodPage_, &IPodPage::songsChanged, this, [this] {
    form_.PageRefresh();
    ShowBand();
  });
  // The lower band must exist before ShowBand, which sets every widget in it; ShowBand then draws
  // the state that UpdateInterfaceMode leaves.
  layout->addWidget(CreateLowerBand());
  form_.UpdateInterfaceMode();
  ShowBand();
}

QWidget* MainWindow::CreateLowerBand() {
  // Index 0 is the tag band and 1 the convert band; ShowBand picks between them by these numbers.
  lowerBand_ = new QStackedWidget;
  lowerBand_->setFixedHeight(kLowerBandHeight);
  lowerBand_->addWidget(CreateTagBand());
  lowerBand_->addWidget(CreateConvertBand());
  return lowerBand_;
}

QWidget* MainWindow::CreateTagBand() {
  auto* operations = new QVBoxLayout;
  operations->setSpacing(4);
  operations->addWidget(CreateTagBandBar());
  operations->addWidget(CreateTagFrames(), 1);
  tagInfo_ = NewInfoPanel();
  auto* band = new QWidget;
  auto* layout = new QHBoxLayout(band);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->addLayout(operations, 1);
  layout->addWidget(tagInfo_);
  return band;
}

QWidget* MainWindow::CreateTagBandBar() {
  tagEditMode_ = new QComboBox;
  tagEditMode_->setToolTip(QStringLiteral("Режим редактора тегов"));
  tagEditMode_->setFixedWidth(kBandBarSideWidth);
  // activated fires only on a user's choice, not when ShowTagEditModes sets the index, so
  // redrawing does not call back into the form.
  connect(tagEditMode_, &QComboBox::activated, this, [this](int index) {
    form_.ChooseTagEditMode(index);
    ShowBand();
  });
  action_ = new QPushButton;
  action_->setFixedWidth(kBandBarSideWidth);
  // After the action, the undo button syncs with the saves, so an action that wrote files can be
  // undone.
  connect(action_, &QPushButton::clicked, this, [this] {
    form_.RunAction();
    ShowBand();
    undo_->Sync();
  });
  undo_ = new UndoButton;
  // A shortcut fires only for an action that belongs to a shown widget; the window carries it
  // here.
  addAction(undo_->Shortcut());
  connect(undo_, &UndoButton::undone, this, [this] {
    // The files that were put back are marked in the local list, then the page reloads its songs
    // before the band is drawn.
    bd::ShowUndoneFiles(undo_->Saves().LastUndone(), localFiles_->Files());
    form_.PageRefresh();
    ShowBand();
  });
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tagEditMode_);
  layout->addStretch();
  // All three strips are built at once; ShowStrips hides all but the one the form shows.
  for (bd::TModeStrip strip : kStrips) layout->addWidget(CreateStrip(strip));
  layout->addStretch();
  layout->addWidget(undo_);
  layout->addWidget(action_);
  return bar;
}

// A row of buttons of which one is down, as one segmented control.
QWidget* MainWindow::CreateStrip(bd::TModeStrip strip) {
  const int index = StripIndex(strip);
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* group = new QButtonGroup(bar);
  // Button ids 0..2 are the page numbers that idClicked passes to ShowFramePage.
  for (int i = 0; i < kMaxStripButtons; ++i) {
    auto* button = new QToolButton;
    button->setCheckable(true);
    button->setMinimumWidth(110);
    group->addButton(button, i);
    layout->addWidget(button);
  }
  // A QButtonGroup is exclusive by default, so checking one button unchecks the others; ShowStrips
  // later checks the button for the frame's real page.
  group->button(0)->setChecked(true);
  SetStripCaptions(group, form_.StripCaptions(strip));
  // The strip is captured by value, so each group reports its own strip.
  connect(group, &QButtonGroup::idClicked, this, [this, strip](int page) { ShowFramePage(strip, page); });
  stripBars_[index] = bar;
  strips_[index] = group;
  return bar;
}

QWidget* MainWindow::CreateTagFrames() {
  // The frames take their cores from form_; the stateChanged signals of the editor and the
  // generator redraw the strips, because the captions and checked pages follow those frames.
  tagEditor_ = new TagEditorFrame(form_.TagEditor());
  connect(tagEditor_, &TagEditorFrame::stateChanged, this, &MainWindow::ShowStrips);
  // The editor hides inside its layer, so that choosing the layer does not show it.
  auto* editorLayer = new QWidget;
  auto* editorLayout = new QVBoxLayout(editorLayer);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  editorLayout->addWidget(tagEditor_);
  tagGenerator_ = new TagGeneratorFrame(form_.TagGenerator());
  connect(tagGenerator_, &TagGeneratorFrame::stateChanged, this, &MainWindow::ShowStrips);
  renameGenerator_ = new RenameGeneratorFrame(form_.RenameGenerator());
  tagFrames_ = new QStackedWidget;
  // The order fixes the indices: 0 is the editor layer, 1 the tag generator and 2 the rename
  // generator. ShowBand sets the current index straight from form_.TagEditMode().
  for (QWidget* frame : {editorLayer, static_cast<QWidget*>(tagGenerator_), static_cast<QWidget*>(renameGenerator_)})
    tagFrames_->addWidget(frame);
  return tagFrames_;
}

void MainWindow::ShowFramePage(bd::TModeStrip strip, int page) {
  switch (strip) {
    case bd::TModeStrip::Manual:
      // The button id is cast to an editor page, so button i shows editor page i.
      tagEditor_->ShowPage(static_cast<bd::TEditorPage>(page));
      break;
    case bd::TModeStrip::Auto:
      tagGenerator_->ShowPage(page);
      break;
    case bd::TModeStrip::Filename:
      renameGenerator_->ShowPage(page);
      break;
    // None has no strip and no frame page.
    case bd::TModeStrip::None:
      break;
  }
}

QWidget* MainWindow::CreateConvertBand() {
  // audioConvert_ must exist before CreateConvertBandBar, which puts this frame's format strip
  // into the bar.
  audioConvert_ = new AudioConvertFrame(form_.AudioConvert());
  auto* conversion = new QVBoxLayout;
  conversion->setSpacing(4);
  conversion->addWidget(CreateConvertBandBar());
  conversion->addWidget(audioConvert_, 1);
  convertInfo_ = NewInfoPanel();
  auto* band = new QWidget;
  auto* layout = new QHBoxLayout(band);
  layout->setContentsMargins(6, 4, 6, 6);
  layout->addLayout(conversion, 1);
  layout->addWidget(convertInfo_);
  return band;
}

// The format strip centred between an empty side and the button, as in the tag band.
QWidget* MainWindow::CreateConvertBandBar() {
  ripOrConvert_ = new QPushButton;
  ripOrConvert_->setFixedWidth(kBandBarSideWidth);
  connect(ripOrConvert_, &QPushButton::clicked, this, [this] {
    form_.RipOrConvert();
    ShowBand();
  });
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  // The gap is as wide as ripOrConvert_ (140 each), which balances the bar.
  layout->addSpacing(kBandBarSideWidth);
  layout->addStretch();
  layout->addWidget(audioConvert_->FormatStripBar());
  layout->addStretch();
  layout->addWidget(ripOrConvert_);
  return bar;
}

QButtonGroup* MainWindow::Strip(bd::TModeStrip strip) const {
  // Returns nullptr for None, which has no strip.
  return strip == bd::TModeStrip::None ? nullptr : strips_[StripIndex(strip)];
}

void MainWindow::ShowAsStored() {
  // Centres the window on the available area of its screen; without a screen, the position is left
  // as it is.
  if (const QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  // Only the maximized code is honoured; a stored 1 shows a normal window.
  if (bd::Settings().ReadInteger("MainForm", "State", 0) == kStateMaximized)
    showMaximized();
  else
    show();
}

void MainWindow::ChoosePage(int page) {
  // A click on an unavailable page is ignored, and the form and the header stay on the current
  // page.
  if (!PageAvailable(page)) return;
  form_.ChoosePage(page);
  // For VK this first picks the local files panel; the branch below then replaces it with vkPage_.
  upper_->setCurrentWidget(page == bd::pgIPod      ? static_cast<QWidget*>(iPodPage_)
                           : page == bd::pgAudioCD ? static_cast<QWidget*>(audioCDPage_)
                                                   : localFiles_);
  if (page == bd::pgAudioCD) audioCDPage_->ShowDisc();
  // Scanning runs only while the iPod page is chosen; any other page stops it.
  if (page == bd::pgIPod)
    iPodPage_->StartScanning();
  else
    iPodPage_->StopScanning();
  if (page == bd::pgVK) {
    upper_->setCurrentWidget(vkPage_);
    vkPage_->Open();
  }
  header_->SelectPage(page);
  ShowBand();
}

void MainWindow::ShowBand() {
  if (form_.PageSelected() == bd::pgVK) vkPage_->Show();  // a save may have asked for a new sign-in
  // Any band other than TagOperations shows the convert band at index 1.
  lowerBand_->setCurrentIndex(form_.LowerBand() == bd::TLowerBand::TagOperations ? 0 : 1);
  ShowTagEditModes();
  // The mode number is used directly as the frame index, 0..2 as set up in CreateTagFrames.
  tagFrames_->setCurrentIndex(form_.TagEditMode());
  tagEditor_->setVisible(form_.EditorPagesVisible());
  tagGenerator_->Sync();
  renameGenerator_->Sync();
  ShowStrips();
  action_->setText(QString::fromStdString(form_.ActionCaption()));
  action_->setEnabled(form_.ActionEnabled());
  // The empty tooltip clears the hint once the action is enabled.
  action_->setToolTip(form_.ActionEnabled() ? QString() : QStringLiteral("Выделите песни в списке"));
  tagInfo_->ShowLines(form_.TagBandInfo());
  audioConvert_->Sync();
  ripOrConvert_->setText(QString::fromStdString(form_.RipOrConvertCaption()));
  ripOrConvert_->setEnabled(form_.RipOrConvertEnabled());
  convertInfo_->ShowLines(form_.ConvertBandInfo());
}

void MainWindow::ShowTagEditModes() {
  QStringList items;
  // The texts are compared first, so the combo box is cleared and refilled only when the list has
  // changed.
  for (const std::string& item : form_.TagEditModeItems()) items << QString::fromStdString(item);
  QStringList shown;
  for (int i = 0; i < tagEditMode_->count(); ++i) shown << tagEditMode_->itemText(i);
  if (shown != items) {
    tagEditMode_->clear();
    tagEditMode_->addItems(items);
  }
  // The index is set on every redraw, whether the list was rebuilt or not.
  tagEditMode_->setCurrentIndex(form_.TagEditMode());
  tagEditMode_->setVisible(form_.TagEditModeVisible());
}

// The strips follow their frames: the editor's pages with their " *", the sources of
// the tag-from-name frame (two on an iPod), and the page each shows.
void MainWindow::ShowStrips() {
  for (bd::TModeStrip strip : kStrips) {
    // At most one bar is visible: the one whose strip equals form_.ShownStrip(). With None, all
    // three are hidden.
    stripBars_[StripIndex(strip)]->setVisible(form_.ShownStrip() == strip);
    SetStripCaptions(strips_[StripIndex(strip)], form_.StripCaptions(strip));
  }
  // Each value here is used as a button id and must be 0..2, since QButtonGroup::button returns
  // nullptr for other ids. setChecked does not emit idClicked, so this does not reach
  // ShowFramePage.
  strips_[StripIndex(bd::TModeStrip::Manual)]->button(static_cast<int>(form_.TagEditor().CurrentPage()))->setChecked(true);
  strips_[StripIndex(bd::TModeStrip::Auto)]->button(form_.TagGenerator().ModeButton())->setChecked(true);
  strips_[StripIndex(bd::TModeStrip::Filename)]->button(form_.RenameGenerator().Layer())->setChecked(true);
}

void MainWindow::ShowAbout() {
  // A new window is made on each request, parented to this one and shown without blocking it.
  auto* about = new AboutWindow(this);
  about->show();
  about->activateWindow();
}

void MainWindow::ShowUpdateNotice() {
  header_->ShowUpdateNotice(updateNotice_.NewVersionAnnounced(), QString::fromStdString(updateNotice_.MenuCaption()));
}

void MainWindow::CheckUpdateByHand() {
  // The manual check refreshes the header's notice whether or not it found anything; the update
  // window opens only for a newer version, and exec blocks until it closes.
  const std::optional<bd::TUpdateInfo> newer = updateNotice_.CheckByHand();
  ShowUpdateNotice();
  if (!newer) return;
  UpdateWindow window(*newer, this);
  window.exec();
}

void MainWindow::RunAutomaticUpdateCheck() {
  // The first timeout ends the initial delay; from then on the timer fires every kCheckIntervalMs.
  updateTimer_->setInterval(bd::TUpdateCheckNotice::kCheckIntervalMs);
  // TimerFired decides, from today's date, whether there is something to announce; a false result
  // leaves the header unchanged.
  if (!updateNotice_.TimerFired(bd::TodayDate())) return;
  ShowUpdateNotice();
  const QToolButton* marker = header_->MenuPicture();
  auto* balloon = new UpdateBalloon(QStringLiteral("Обновление"), QStringLiteral("Доступна новая версия"), this);
  // The balloon points at the middle of the bottom edge of the header's menu button, in screen
  // coordinates: for a 32×24 button that is its local point (16, 24).
  balloon->ShowBelow(marker->mapToGlobal(QPoint(marker->width() / 2, marker->height())));
}

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Runs once; later shows keep the folder and the focus as they are.
  if (shownBefore_) return;
  shownBefore_ = true;
  // The stored folder loads first. Paths from SetStartPaths open after it and are moved out, so
  // they open only once.
  localFiles_->ConfigLoad(bd::Settings().ReadString("Main", "Path", ""));
  if (!startPaths_.empty()) localFiles_->OpenPaths(std::move(startPaths_));
  // Keyboard input starts in the file table.
  localFiles_->CurrentTable().setFocus();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The window takes no input while an operation runs; closing waits for its end.
  if (bd::Progress().Running()) {
    // Ignoring the event keeps the window open; the user can close it again once Progress stops
    // running.
    event->ignore();
    return;
  }
  // The checker and its timer stop before the settings are written, so no check fires during the
  // exit.
  updateNotice_.StopChecking();
  updateTimer_->stop();
  StoreWindowSettings();
  QWidget::closeEvent(event);
}

void MainWindow::StoreWindowSettings() const {
  bd::TIniFile& settings = bd::Settings();
  settings.WriteString("Main", "Path", localFiles_->Files().Path());
  const int state = WindowStateCode(windowState());
  settings.WriteInteger("MainForm", "State", state);
  // A maximized or minimized size is not stored, so the last normal size is kept for the next
  // start.
  if (state != 0) return;
  settings.WriteInteger("MainForm", "Height", height());
  settings.WriteInteger("MainForm", "Width", width());
}
