#pragma once
// The path of the shown folder as an editable line with one button: while the user
// edits the line the button applies the typed path, otherwise it lists the folder
// again. Leaving the line gives up the edit.

#include <QWidget>

class QLineEdit;
class QToolButton;

class PathBar final : public QWidget {
  Q_OBJECT

 public:
  explicit PathBar(QWidget* parent = nullptr);

  // Shows the path and ends editing.
  void SetPath(const QString& path);
  bool Editing() const { return editing_; }

 signals:
  void pathEntered(const QString& path);
  void refreshRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetEditing(bool editing);
  void Apply();

  QLineEdit* line_;
  QToolButton* button_;
  QString path_;
  bool editing_ = false;
};
