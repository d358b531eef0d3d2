#pragma once
// A balloon notice under a point of the screen: a bold title and a line of text.
// It goes away when clicked or after a while, like the system's notices.

#include <QWidget>

class QLabel;
class QPainterPath;

class UpdateBalloon final : public QWidget {
  Q_OBJECT

 public:
  UpdateBalloon(const QString& title, const QString& text, QWidget* parent);

  // Shows the balloon with its tip at `tip` (global coordinates), kept on the screen.
  void ShowBelow(const QPoint& tip);
  QString Title() const;
  QString Text() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  // The rounded body with the tip on top.
  QPainterPath Shape() const;

  QLabel* title_;
  QLabel* text_;
  int tipX_ = 0;
};
