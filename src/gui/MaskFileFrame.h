#pragma once
// One mask entry: its label, the mask with the saved masks in its list, the buttons
// "Сохранить", "Удалить", "Очистить" and a row of token buttons. Everything it does
// is the core's TfrMaskFile; this draws it.

#include "app/MaskFileFrame.h"

#include <QStyle>
#include <QWidget>

class QComboBox;
class QLabel;
class QToolButton;

class MaskFileFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit MaskFileFrame(bd::TfrMaskFile& entry, QWidget* parent = nullptr);

  bd::TfrMaskFile& Entry() { return entry_; }
  QComboBox* ComboBox() const { return combo_; }
  QLabel* Label() const { return label_; }
  // Shows the entry's text and the state of its buttons.
  void Sync();

 signals:
  // The user changed the mask.
  void edited();

 private:
  QWidget* CreateTokenButtons();
  void AddButton(const QString& caption, QStyle::StandardPixmap icon, const std::function<void()>& action);
  bd::TTextSelection Selection() const;
  // Runs a command of the entry on the user's behalf and shows what it leaves.
  void Run(const std::function<void()>& command);
  void ShowList();
  void InsertToken(const std::string& token);

  bd::TfrMaskFile& entry_;
  QLabel* label_ = nullptr;
  QComboBox* combo_ = nullptr;
  QList<QToolButton*> editButtons_;
  bool syncing_ = false;
};
