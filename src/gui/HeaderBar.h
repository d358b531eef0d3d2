#pragma once
// The dark bar at the top of the main window: one label per page and a marker under
// the label of the page shown.

#include <QWidget>

class QHBoxLayout;
class QLabel;

class HeaderBar final : public QWidget {
  Q_OBJECT

 public:
  explicit HeaderBar(QWidget* parent = nullptr);

  // Pages are numbered in the order they are added.
  void AddPage(const QString& caption, const QString& hint);
  // A page without content yet is shown dimmed and cannot be chosen.
  void SetPageAvailable(int page, bool available);
  void SelectPage(int page);
  int SelectedPage() const { return selected_; }

 signals:
  void pageClicked(int page);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QHBoxLayout* layout_;
  QList<QLabel*> labels_;
  int selected_ = 0;
};
