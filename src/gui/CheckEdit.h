#pragma once
// One field of the tag editor as widgets: its label, the edit control of its kind
// (a line, a list of values, a memo) and the check box at the right edge. What the
// field holds is the core's TCustomCheck; this draws it and forwards the typing.

#include "app/CheckEdit.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

class CheckEdit final : public QWidget {
  Q_OBJECT

 public:
  enum TLabelPlace { LabelLeft, LabelAbove };

  CheckEdit(bd::TCustomCheck& field, TLabelPlace labelPlace, QWidget* parent = nullptr);

  bd::TCustomCheck& Field() { return field_; }
  // A label that opens something (the numbering, the user genres, the address).
  void SetLabelClickable(bool clickable);
  // Shows the field's state; text the user is typing stays as it is.
  void Sync();

  QLabel* Label() const { return label_; }
  QCheckBox* CheckBox() const { return checkBox_; }
  QLineEdit* LineEdit() const { return lineEdit_; }
  QComboBox* ComboBox() const { return comboBox_; }
  QPlainTextEdit* Memo() const { return memo_; }

 signals:
  void labelClicked();
  // The user changed the text or the check box.
  void edited();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateEditor();
  void ShowText(const std::string& text);
  void SyncItems();
  void TakeText(const QString& text);
  void TakeChecked(bool checked);

  bd::TCustomCheck& field_;
  QLabel* label_;
  QCheckBox* checkBox_;
  QWidget* editor_ = nullptr;
  QLineEdit* lineEdit_ = nullptr;
  QComboBox* comboBox_ = nullptr;
  QPlainTextEdit* memo_ = nullptr;
  QStackedWidget* lineOrList_ = nullptr;
  bool clickable_ = false;
  // The widgets are being set from the field: their change signals are not typing.
  bool syncing_ = false;
};
