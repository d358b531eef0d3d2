#pragma once
// The modal window "Конструктор отчетов": the template drop-down with its buttons, the
// three editors, the token menu and the preview as text or HTML. The core's
// TfReportDesigner does everything; this draws it and forwards the user's edits.

#include "app/ReportDesignerWindow.h"

#include <QDialog>

#include <array>

class QButtonGroup;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTextBrowser;
class QToolButton;

class ReportDesignerWindow final : public QDialog {
  Q_OBJECT

 public:
  ReportDesignerWindow(const bd::TListView& view, const bd::TSongs& songs, QWidget* parent = nullptr);

  bd::TfReportDesigner& Designer() { return designer_; }
  QComboBox* Templates() const { return templates_; }
  QPlainTextEdit* Editor(bd::TfReportDesigner::TEditor editor) const { return editors_[editor]; }
  QTabWidget* EditorTabs() const { return editorTabs_; }
  QToolButton* TokenButton() const { return tokenButton_; }
  QPlainTextEdit* PreviewText() const { return previewText_; }
  QTextBrowser* PreviewHtml() const { return previewHtml_; }
  QStackedWidget* PreviewPages() const { return previewPages_; }
  QButtonGroup* ViewSwitch() const { return viewSwitch_; }
  QPushButton* Button(const char* objectName) const;

  // Redraws everything from the core.
  void Sync();

 private:
  QWidget* CreateTemplateRow();
  QWidget* CreateEditors();
  QWidget* CreatePreview();
  QPushButton* CommandButton(const char* caption, const char* objectName, void (bd::TfReportDesigner::*command)());
  void InsertToken(const QString& token);
  void SyncTemplates();
  void SyncEditors();
  // The preview, its view and the buttons, which every edit changes.
  void SyncPreview();

  bd::TfReportDesigner designer_;
  QComboBox* templates_ = nullptr;
  std::array<QPlainTextEdit*, 3> editors_{};
  QTabWidget* editorTabs_ = nullptr;
  QToolButton* tokenButton_ = nullptr;
  QPlainTextEdit* previewText_ = nullptr;
  QTextBrowser* previewHtml_ = nullptr;
  QStackedWidget* previewPages_ = nullptr;
  QButtonGroup* viewSwitch_ = nullptr;
};
