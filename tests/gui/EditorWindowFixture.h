#pragma once
// The main window started on a folder of song files, with the helpers a user's hands
// would be: selecting rows, finding the buttons of the tag band, pressing "Сохранить".

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "gui/CheckEdit.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/MainWindow.h"
#include "gui/TagEditorFrame.h"
#include "model/MetaData.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QButtonGroup>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

namespace bd::test {

class TEditorWindowTest : public ::testing::Test {
 protected:
  TEditorWindowTest() : folder((dir.Path() / "music").string()) {
    for (const char* section : {"Main", "MainForm"}) Settings().EraseSection(section);
    std::filesystem::create_directories(folder);
  }

  // Opens the window on the folder, its rows shown.
  void Start() {
    Settings().WriteString("Main", "Path", folder);
    window = std::make_unique<MainWindow>();
    window->ShowAsStored();
    const TfrLocalFiles& files = window->LocalFiles().Files();
    ASSERT_TRUE(QTest::qWaitFor([&] { return files.Path() == folder; }));
    Table().Model().FlushPendingRows();
  }

  ListViewTable& Table() { return window->LocalFiles().CurrentTable(); }
  TListView& View() { return window->CurrentListView(); }

  // Selects the rows as a click with Ctrl held would.
  void SelectRows(std::initializer_list<int> rows) {
    QItemSelection selection;
    for (int row : rows) selection.select(Table().model()->index(row, 0), Table().model()->index(row, 0));
    Table().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  // The row of a file, by its name.
  int RowOf(const std::string& name) {
    for (int row = 0; row < View().Count(); ++row)
      if (View().Caption(row) == name) return row;
    ADD_FAILURE() << name << " not listed";
    return -1;
  }

  // Types the text key by key, Cyrillic too, where the focus is in `widget`.
  static void TypeInto(QWidget* widget, const QString& text) {
    widget->setFocus();
    for (const QChar character : text)
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(character), Qt::NoModifier);
  }

  // Replaces the text of a one-line field by typing, as the user does.
  static void Type(QLineEdit* line, const QString& text) {
    line->selectAll();
    TypeInto(line, text);
  }

  CheckEdit& Field(TEditorField field) { return window->TagEditor().FieldEdit(field); }

  template <typename Button = QAbstractButton>
  Button& ButtonIn(QWidget& parent, const QString& caption) {
    for (Button* button : parent.findChildren<Button*>())
      if (button->text() == caption) return *button;
    ADD_FAILURE() << caption.toStdString() << " not found";
    throw std::runtime_error("no button");
  }

  void ShowEditorPage(TEditorPage page) { window->Strip(TModeStrip::Manual)->button(static_cast<int>(page))->click(); }

  void Save() {
    ASSERT_TRUE(window->ActionButton()->isEnabled());
    QTest::mouseClick(window->ActionButton(), Qt::LeftButton);
  }

  TSong ReadBack(const std::string& path) {
    TSong song;
    EXPECT_TRUE(ReadSong(path, song)) << path;
    return song;
  }

  TTempDir dir;
  std::string folder;
  TScriptedInterface ui;
  TScriptedProgress progress;
  std::unique_ptr<MainWindow> window;
};

}  // namespace bd::test
