/*
 * Draws one bd::TfrMaskFile entry as an editable combo box with save, delete and clear buttons and
 * a row of token buttons, and forwards each user change to the entry. ShowList reloads the saved
 * masks into the list, and Sync copies the entry's text and button state back. Both raise
 * syncing_, so the combo box's own change signals do not write back into the entry. Positions are
 * translated between Qt's UTF-16 units and the entry's character counts.
 */
#include "gui/MaskFileFrame.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <functional>
#include <utility>

namespace {

// A combo box that asks for its list just before showing it.
class ReloadingComboBox final : public QComboBox {
 public:
  explicit ReloadingComboBox(std::function<void()> beforePopup) : beforePopup_(std::move(beforePopup)) {}

  // The masks are reloaded each time the list opens, so it shows the entry's current masks.
  void showPopup() override {
    beforePopup_();
    QComboBox::showPopup();
  }

 private:
  std::function<void()> beforePopup_;
};

// Qt counts UTF-16 units; the core counts characters.
size_t Characters(const QString& text, int units) { return static_cast<size_t>(text.left(units).toUcs4().size()); }

// Walks one character at a time, taking two units for a high surrogate: for 'a', an emoji and 'b'
// (four units), 2 characters give 1 + 2 = 3 units. It stops at the end of the text, so too large a
// count gives the text's length.
int Utf16Units(const QString& text, size_t characters) {
  int units = 0;
  for (size_t i = 0; i < characters && units < text.size(); ++i) units += text.at(units).isHighSurrogate() ? 2 : 1;
  return units;
}

}  // namespace

MaskFileFrame::MaskFileFrame(bd::TfrMaskFile& entry, QWidget* parent) : QWidget(parent), entry_(entry) {
  combo_ = new ReloadingComboBox([this] { ShowList(); });
  combo_->setEditable(true);
  // NoInsert keeps Enter from adding the typed mask to the list; the list holds only what the
  // entry reports.
  combo_->setInsertPolicy(QComboBox::NoInsert);
  combo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // Each keystroke is written into the entry; Sync then shows the entry's text back if the entry
  // changed it, and sets the buttons' enabled state.
  connect(combo_, &QComboBox::editTextChanged, this, [this](const QString& text) {
    if (syncing_) return;
    entry_.SetText(text.toStdString());
    Sync();
    emit edited();
  });

  auto* maskRow = new QHBoxLayout;
  maskRow->setSpacing(4);
  label_ = new QLabel(QString::fromStdString(entry_.Label()));
  maskRow->addWidget(label_);
  maskRow->addWidget(combo_, 1);
  // Pictures with their captions as hints: the mask takes the room of the band.
  AddButton(QStringLiteral("Сохранить"), QStyle::SP_DialogSaveButton, [this] { entry_.Save(); });
  AddButton(QStringLiteral("Удалить"), QStyle::SP_TrashIcon, [this] { entry_.Delete(Selection()); });
  AddButton(QStringLiteral("Очистить"), QStyle::SP_LineEditClearButton, [this] { entry_.Clear(); });
  for (QToolButton* button : editButtons_) maskRow->addWidget(button);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  layout->addLayout(maskRow);
  layout->addWidget(CreateTokenButtons());
  ShowList();
  Sync();
}

void MaskFileFrame::AddButton(const QString& caption, QStyle::StandardPixmap icon,
                              const std::function<void()>& action) {
  auto* button = new QToolButton;
  button->setText(caption);
  button->setToolTip(caption);
  button->setIcon(style()->standardIcon(icon));
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The action is copied into the lambda; Run reloads the list afterwards, since saving and
  // deleting change the saved masks.
  connect(button, &QToolButton::clicked, this, [this, action] { Run(action); });
  editButtons_.append(button);
}

QWidget* MaskFileFrame::CreateTokenButtons() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (const std::string& token : bd::TfrMaskFile::TokenButtons()) {
    auto* button = new QToolButton;
    button->setText(QString::fromStdString(token));
    button->setFocusPolicy(Qt::NoFocus);  // the caret stays in the mask
    connect(button, &QToolButton::clicked, this, [this, token] { InsertToken(token); });
    layout->addWidget(button);
  }
  layout->addStretch();
  return row;
}

bd::TTextSelection MaskFileFrame::Selection() const {
  const QLineEdit* line = combo_->lineEdit();
  const QString text = line->text();
  // Without a selection, the result is the caret's position with a length of 0.
  if (!line->hasSelectedText()) return {Characters(text, line->cursorPosition()), 0};
  const int start = line->selectionStart();
  const size_t first = Characters(text, start);
  // The length is counted in characters from the start of the selection to its end: selecting one
  // emoji gives length 1, though it spans two units.
  return {first, Characters(text, start + static_cast<int>(line->selectedText().size())) - first};
}

void MaskFileFrame::Run(const std::function<void()>& command) {
  command();
  ShowList();
  Sync();
  emit edited();
}

void MaskFileFrame::InsertToken(const std::string& token) {
  // The entry inserts the token at the selection and returns the caret in characters; Sync shows
  // the new text before the caret is placed in it, in units.
  const size_t caret = entry_.InsertToken(token, Selection());
  Sync();
  combo_->lineEdit()->setCursorPosition(Utf16Units(combo_->lineEdit()->text(), caret));
  combo_->lineEdit()->setFocus();
  emit edited();
}

void MaskFileFrame::ShowList() {
  entry_.ReloadMasks();
  syncing_ = true;
  // clear and setEditText emit editTextChanged; syncing_ keeps those signals from reaching
  // entry_.SetText.
  combo_->clear();
  for (const std::string& mask : entry_.Masks()) combo_->addItem(QString::fromStdString(mask));
  combo_->setEditText(QString::fromStdString(entry_.Text()));
  syncing_ = false;
}

void MaskFileFrame::Sync() {
  syncing_ = true;
  const QString text = QString::fromStdString(entry_.Text());
  // The text is set only when it differs, so the line keeps its caret and selection while the user
  // types.
  if (combo_->currentText() != text) combo_->setEditText(text);
  for (QToolButton* button : editButtons_) button->setEnabled(entry_.ButtonsEnabled());
  syncing_ = false;
}
