/*
 * Draws the core's TfReportDesigner: a template row of commands, three text editors for the parts
 * of a report, and a preview shown as text or as HTML. Commands and template choices run on the
 * designer, and then Sync refreshes the template list, the editors, and last the preview with the
 * buttons' states. Typing in an editor sends its whole text to the designer and refreshes only the
 * preview. Updates from the designer are compared first or made with signals blocked, so they do
 * not come back as edits.
 */
#include "gui/ReportDesignerWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// In TEditor order; the tab index of each editor equals its TEditor value.
constexpr const char* kEditorCaptions[] = {"Заголовок", "Треки", "Окончание"};

enum TPreviewPage { pgText = 0, pgHtml = 1 };

// Keeps the caret where it is unless the text really changed.
void SetPlainText(QPlainTextEdit& edit, const QString& text) {
  if (edit.toPlainText() == text) return;
  // Blocked, so setting the text from the core raises no textChanged and is not sent back as an
  // edit.
  const QSignalBlocker blocker(edit);
  edit.setPlainText(text);
}

}  // namespace

ReportDesignerWindow::ReportDesignerWindow(const bd::TListView& view, const bd::TSongs& songs, QWidget* parent)
    : QDialog(parent), designer_(view, songs) {
  setWindowTitle(QStringLiteral("Конструктор отчетов"));
  setModal(true);
  resize(900, 600);
  auto* splitter = new QSplitter(Qt::Horizontal);
  splitter->addWidget(CreateEditors());
  splitter->addWidget(CreatePreview());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Закрыть"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CreateTemplateRow());
  layout->addWidget(splitter, 1);
  layout->addWidget(buttons);
  Sync();
}

// Finds a button by the object name CommandButton or CreatePreview gave it: "add", "save",
// "rename", "delete", "clear" or "saveResult".
QPushButton* ReportDesignerWindow::Button(const char* objectName) const {
  return findChild<QPushButton*>(QString::fromLatin1(objectName));
}

QWidget* ReportDesignerWindow::CreateTemplateRow() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  templates_ = new QComboBox;
  // Wide enough for 24 characters whatever the names.
  templates_->setMinimumContentsLength(24);
  // activated comes only from the user's choice, not from SyncTemplates.
  connect(templates_, &QComboBox::activated, this, [this](int index) {
    designer_.SelectTemplate(index);
    Sync();
  });
  layout->addWidget(new QLabel(QStringLiteral("Шаблон:")));
  layout->addWidget(templates_, 1);
  layout->addWidget(CommandButton("Добавить", "add", &bd::TfReportDesigner::Add));
  layout->addWidget(CommandButton("Сохранить", "save", &bd::TfReportDesigner::Save));
  layout->addWidget(CommandButton("Переименовать", "rename", &bd::TfReportDesigner::Rename));
  layout->addWidget(CommandButton("Удалить", "delete", &bd::TfReportDesigner::Delete));
  layout->addWidget(CommandButton("Очистить", "clear", &bd::TfReportDesigner::Clear));
  return row;
}

QPushButton* ReportDesignerWindow::CommandButton(const char* caption, const char* objectName,
                                                 void (bd::TfReportDesigner::*command)()) {
  auto* button = new QPushButton(QString::fromUtf8(caption));
  button->setObjectName(QString::fromLatin1(objectName));
  // command is a member function taking no arguments, called on designer_; the "save" button, for
  // one, runs designer_.Save() and then Sync.
  connect(button, &QPushButton::clicked, this, [this, command] {
    (designer_.*command)();
    Sync();
  });
  return button;
}

QWidget* ReportDesignerWindow::CreateEditors() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  editorTabs_ = new QTabWidget;
  for (int i = 0; i < static_cast<int>(editors_.size()); ++i) {
    const auto editor = static_cast<bd::TfReportDesigner::TEditor>(i);
    auto* edit = editors_[editor] = new QPlainTextEdit;
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Each change sends the editor's full text; the preview follows, but the editors and template
    // list are not resynced.
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, editor] {
      designer_.SetEditorText(editor, edit->toPlainText().toStdString());
      SyncPreview();
    });
    editorTabs_->addTab(edit, QString::fromUtf8(kEditorCaptions[i]));
  }
  editorTabs_->setCurrentIndex(bd::TfReportDesigner::edBody);

  tokenButton_ = new QToolButton;
  tokenButton_->setText(QStringLiteral("Вставить тег"));
  tokenButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(tokenButton_);
  for (std::string_view token : bd::kReportTokens) {
    const QString text = FromUtf8(token);
    // The token's text is captured by value, so each action inserts its own token.
    menu->addAction(text, this, [this, text] { InsertToken(text); });
  }
  tokenButton_->setMenu(menu);
  layout->addWidget(editorTabs_, 1);
  layout->addWidget(tokenButton_, 0, Qt::AlignLeft);
  return box;
}

QWidget* ReportDesignerWindow::CreatePreview() {
  auto* group = new QGroupBox(QStringLiteral("Результат"));
  auto* layout = new QVBoxLayout(group);
  auto* switchRow = new QHBoxLayout;
  viewSwitch_ = new QButtonGroup(group);
  for (const char* caption : {"Текст", "HTML"}) {
    auto* radio = new QRadioButton(QString::fromUtf8(caption));
    // The ids are the count of buttons already added, 0 then 1, equal to pgText and pgHtml.
    viewSwitch_->addButton(radio, viewSwitch_->buttons().size());
    switchRow->addWidget(radio);
  }
  switchRow->addStretch();
  auto* saveResult = new QPushButton(QIcon::fromTheme(QStringLiteral("document-save")), QStringLiteral("Сохранить"));
  saveResult->setObjectName(QStringLiteral("saveResult"));
  switchRow->addWidget(saveResult);
  connect(viewSwitch_, &QButtonGroup::idClicked, this, [this](int page) {
    designer_.SetHtmlView(page == pgHtml);
    SyncPreview();
  });
  connect(saveResult, &QPushButton::clicked, this, [this] { designer_.SaveResult(); });

  previewText_ = new QPlainTextEdit;
  previewText_->setReadOnly(true);
  previewText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  previewHtml_ = new QTextBrowser;
  // Clicking a link in the preview does not navigate away from the report.
  previewHtml_->setOpenLinks(false);
  previewPages_ = new QStackedWidget;
  // Inserted at pgText and pgHtml, so the page indexes match the enum and the radio ids.
  previewPages_->insertWidget(pgText, previewText_);
  previewPages_->insertWidget(pgHtml, previewHtml_);
  layout->addLayout(switchRow);
  layout->addWidget(previewPages_, 1);
  return group;
}

void ReportDesignerWindow::InsertToken(const QString& token) {
  // The current tab's widget should be one of the editors; the cast returns null for any other.
  auto* edit = qobject_cast<QPlainTextEdit*>(editorTabs_->currentWidget());
  if (!edit) return;
  edit->insertPlainText(token);  // raises textChanged, which the core takes
  // Focus goes back to the editor after the menu took it.
  edit->setFocus();
}

void ReportDesignerWindow::Sync() {
  // Templates, then the editors, then the preview built from them.
  SyncTemplates();
  SyncEditors();
  SyncPreview();
}

void ReportDesignerWindow::SyncTemplates() {
  const QSignalBlocker blocker(templates_);
  // Rebuilt every time; the blocker keeps clear and setCurrentIndex from raising signals.
  templates_->clear();
  for (const std::string& name : designer_.Names()) templates_->addItem(QString::fromStdString(name));
  templates_->setCurrentIndex(designer_.SelectedIndex());
}

void ReportDesignerWindow::SyncEditors() {
  for (int i = 0; i < static_cast<int>(editors_.size()); ++i) {
    const auto editor = static_cast<bd::TfReportDesigner::TEditor>(i);
    SetPlainText(*editors_[editor], QString::fromStdString(designer_.EditorText(editor)));
  }
}

void ReportDesignerWindow::SyncPreview() {
  const QString preview = QString::fromStdString(designer_.Preview());
  const int page = designer_.HtmlView() ? pgHtml : pgText;
  // The text page is kept up to date even in HTML view, and only a real change resets it.
  if (previewText_->toPlainText() != preview) previewText_->setPlainText(preview);
  // The HTML is parsed only while its page is shown.
  if (page == pgHtml) previewHtml_->setHtml(preview);
  previewPages_->setCurrentIndex(page);
  // Keeps the radio buttons in step with the view the designer holds.
  viewSwitch_->button(page)->setChecked(true);
  Button("save")->setEnabled(designer_.CanSave());
  Button("rename")->setEnabled(designer_.CanRename());
  Button("delete")->setEnabled(designer_.CanDelete());
  Button("saveResult")->setEnabled(designer_.CanSaveResult());
}
