/*
 * Shows the journal's most recent save on a tool button: a click undoes it, the menu lists recent
 * saves to undo, and a window-wide Ctrl+Z undoes the newest. Each path rereads the journal with
 * Refresh first, and every undo goes through Undo, which resyncs the caption and emits undone only
 * when files changed. The caption is elided when painted so the button keeps the width of its idle
 * caption.
 */
#include "gui/UndoButton.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QStyleOptionToolButton>
#include <QStylePainter>


UndoButton::UndoButton(QWidget* parent) : QToolButton(parent) {
  setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  setIcon(QIcon::fromTheme(QStringLiteral("edit-undo")));
  // MenuButtonPopup splits the button: the body emits clicked, the arrow opens the menu, which
  // FillMenu rebuilds each time it is about to show.
  setPopupMode(QToolButton::MenuButtonPopup);
  auto* menu = new QMenu(this);
  connect(menu, &QMenu::aboutToShow, this, &UndoButton::FillMenu);
  setMenu(menu);
  connect(this, &QToolButton::clicked, this, [this] { Undo(0); });
  // Text fields keep their own Ctrl+Z: it reaches the window only from elsewhere.
  shortcut_ = new QAction(this);
  shortcut_->setShortcut(QKeySequence::Undo);
  shortcut_->setShortcutContext(Qt::WindowShortcut);
  connect(shortcut_, &QAction::triggered, this, [this] {
    saves_.Refresh();
    if (saves_.CanUndo()) Undo(0);
  });
  Sync();
}

void UndoButton::Sync() {
  saves_.Refresh();
  setText(QString::fromStdString(saves_.ActionCaption()));
  setEnabled(saves_.CanUndo());
  // The caption may show cut short: the tooltip says it whole.
  setToolTip(saves_.CanUndo() ? text() + QStringLiteral("\nВернуть файлам содержимое и имена, которые были до "
                                                        "сохранения (Ctrl+Z)")
                              : QStringLiteral("Нет сохранений, которые можно отменить"));
}

// Measured as QToolButton measures its text for its size hint.
int UndoButton::TextWidth(const QString& caption) const {
  return fontMetrics().size(Qt::TextShowMnemonic, caption).width();
}

// The part of the stock hint that is not text is icon, arrow and margins; the rest of `width` is
// left for the caption. With a hint of 200 and text of 120, the rest is 80, so a width of 150
// leaves 70.
int UndoButton::CaptionRoom(int width) const { return width - (QToolButton::sizeHint().width() - TextWidth(text())); }

QSize UndoButton::sizeHint() const {
  QSize hint = QToolButton::sizeHint();
  // Only a caption wider than the idle one shrinks the hint, by its excess: idle 60 wide and
  // current 100 wide takes 40 off.
  const int excess = TextWidth(text()) - TextWidth(QString::fromUtf8(bd::TUndoSaves::kIdleCaption));
  if (excess > 0) hint.setWidth(hint.width() - excess);
  return hint;
}

void UndoButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  option.text = fontMetrics().elidedText(text(), Qt::ElideRight, CaptionRoom(width()));
  painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void UndoButton::FillMenu() {
  menu()->clear();
  saves_.Refresh();
  const std::vector<std::string> captions = saves_.RecentCaptions();
  for (size_t i = 0; i < captions.size(); ++i) {
    QAction* item = menu()->addAction(QString::fromStdString(captions[i]));
    // The menu position goes to TUndoSaves::Undo as is; the plain click passes 0.
    connect(item, &QAction::triggered, this, [this, i] { Undo(static_cast<int>(i)); });
  }
  if (captions.empty()) menu()->addAction(QStringLiteral("Нет сохранений"))->setEnabled(false);
}

void UndoButton::Undo(int index) {
  const bool changed = saves_.Undo(index);
  Sync();
  if (changed) emit undone();
}
