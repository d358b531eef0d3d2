#pragma once
// "Отменить сохранение" (Ctrl+Z) beside the tag band's action button: the button undoes
// the most recent save and names it, its menu lists the recent saves. What it does is
// the core's TUndoSaves.

#include "app/UndoSaves.h"

#include <QToolButton>

class QAction;

class UndoButton final : public QToolButton {
  Q_OBJECT

 public:
  explicit UndoButton(QWidget* parent = nullptr);

  // Reads the journal again and shows the most recent save.
  void Sync();
  bd::TUndoSaves& Saves() { return saves_; }
  // Ctrl+Z, for the window to hold: it works while the button shows no save too, as a
  // save of bdtag's may have come since.
  QAction* Shortcut() const { return shortcut_; }

  // No wider than with its idle caption: a long save name must not squeeze the band.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  // Files were put back: their lists need reading again.
  void undone();

 private:
  void paintEvent(QPaintEvent* event) override;
  int TextWidth(const QString& caption) const;
  // The width the caption may take of `width`, beside the icon and the menu arrow.
  int CaptionRoom(int width) const;
  void FillMenu();
  void Undo(int index);

  bd::TUndoSaves saves_;
  QAction* shortcut_;
};
