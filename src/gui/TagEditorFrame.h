#pragma once
// The manual tag editor of the lower band: the standard fields, the lyrics and the
// cover on three pages. Everything it does is the core's TfrTagEditor; this draws it.

#include "app/TagEditorFrame.h"
#include "gui/CheckEdit.h"

#include <QWidget>

#include <array>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QStackedWidget;
class QToolButton;

class TagEditorFrame final : public QWidget {
  Q_OBJECT

 public:
  explicit TagEditorFrame(bd::TfrTagEditor& editor, QWidget* parent = nullptr);

  bd::TfrTagEditor& Editor() { return editor_; }
  CheckEdit& FieldEdit(bd::TEditorField field) { return *fields_[static_cast<size_t>(field)]; }
  // The page chosen on the window's strip.
  void ShowPage(bd::TEditorPage page);
  // Shows the editor's fields, pages and cover as they are now.
  void Sync();

  QLabel* CoverPreview() const { return coverPreview_; }
  QLabel* CoverCaption() const { return coverCaption_; }
  QCheckBox* CoverCheckBox() const { return coverCheckBox_; }
  QWidget* CoverPage() const { return coverPage_; }
  QToolButton* LyricsSearchButton() const { return lyricsSearch_; }

  // The sites of the lyrics page's search menu, from the service file.
  void LoadLyricsServices(const std::string& fileName);

 signals:
  // The fields, pages or their " *" markers may have changed.
  void stateChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CheckEdit* AddField(bd::TEditorField field, CheckEdit::TLabelPlace labelPlace, QWidget* page);
  QWidget* CreateStandardPage();
  QWidget* CreateLookupButtons();
  QWidget* CreateLyricsPage();
  QWidget* CreateCoverPage();
  QWidget* CreateCoverButtons();
  void ShowCover();
  void ShowLyricsSearch();
  void ShowCoverFullSize();
  void LoadCoverFromDialog();
  void OpenNumbering();
  void OpenUserGenres();
  void OpenAddress();
  bool CoverDropEvent(QEvent* event);

  bd::TfrTagEditor& editor_;
  std::array<CheckEdit*, bd::kEditorFieldCount> fields_{};
  QStackedWidget* pages_ = nullptr;
  QToolButton* acoustId_ = nullptr;
  QWidget* lookupButtons_ = nullptr;
  QWidget* coverPage_ = nullptr;
  QLabel* coverPreview_ = nullptr;
  QLabel* coverCaption_ = nullptr;
  QCheckBox* coverCheckBox_ = nullptr;
  QToolButton* lyricsSearch_ = nullptr;
  QAction* lyricsAddress_ = nullptr;
  std::vector<QAction*> lyricsSites_;
  bool syncing_ = false;
};
