/*
 * Checks the progress dialog over a parent window whose line edit has focus. Init disables the
 * window at once, and the dialog only shows itself after a delay. Cancel sets Stop and fixes the
 * caption, and Close re-enables the window and gives focus back to the field. The fixture closes a
 * dialog that is still running, so a failed test does not leave the window disabled.
 */
#include "gui/ProgressDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProgressDialogTest : public ::testing::Test {
 protected:
  // The window is shown, activated and its field focused, so a test can check that focus comes
  // back to the field after Close.
  ProgressDialogTest() {
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
  }
  ~ProgressDialogTest() override {
    if (dialog.Running()) dialog.Close();
  }

  QWidget window;
  QLineEdit* field = new QLineEdit(&window);
  ProgressDialog dialog{&window};
  // The first QPushButton and the first QProgressBar found in the dialog.
  QPushButton& cancel = *dialog.findChild<QPushButton*>();
  QProgressBar& bar = *dialog.findChild<QProgressBar*>();
};

TEST_F(ProgressDialogTest, AppearsAfterASecondAndGivesTheWindowBack) {
  dialog.Init();
  dialog.SetMaximum(10);
  dialog.SetPosition(4);
  dialog.SetHandle("01.mp3");
  EXPECT_FALSE(window.isEnabled());
  EXPECT_FALSE(dialog.isVisible());
  // The dialog is hidden right after Init and appears later; qWaitFor's timeout covers that delay.
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }));
  EXPECT_EQ(dialog.windowTitle(), "Обрабатываю: 01.mp3");
  EXPECT_EQ(bar.maximum(), 10);
  EXPECT_EQ(bar.value(), 4);

  dialog.SetMarquee(true);
  // A QProgressBar with maximum 0 shows Qt's busy indicator. The change is waited for because it
  // is not applied at once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return bar.maximum() == 0; }));

  dialog.SetUnvisable(true);
  EXPECT_FALSE(dialog.isVisible());
  dialog.SetUnvisable(false);
  EXPECT_TRUE(dialog.isVisible());

  dialog.Close();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_TRUE(window.isEnabled());
  // Focus returns while events are processed, so it is waited for before the exact check.
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == field; }));
  EXPECT_EQ(QApplication::focusWidget(), field);
}

TEST_F(ProgressDialogTest, CancelStopsTheOperation) {
  dialog.Init();
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isVisible(); }));
  cancel.click();
  EXPECT_TRUE(dialog.Stop());
  EXPECT_FALSE(cancel.isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.windowTitle() == "Завершение обработки"; }));
  EXPECT_EQ(dialog.windowTitle(), "Завершение обработки");
  // Once stopped, the caption stays "Завершение обработки" whatever handle is set.
  dialog.SetHandle("02.mp3");  // named no more once stopped
  EXPECT_EQ(dialog.Caption(), "Завершение обработки");

  // A new operation starts with the button usable again.
  dialog.Close();
  // Init clears the stop of the last operation and re-enables cancel.
  dialog.Init();
  EXPECT_FALSE(dialog.Stop());
  EXPECT_TRUE(cancel.isEnabled());
}

// Closing before the delay ends means the dialog never shows. qWait(1200) lets more than a second
// pass, so a late show would be caught.
TEST_F(ProgressDialogTest, ShortOperationsNeverShowIt) {
  dialog.Init();
  EXPECT_FALSE(window.isEnabled());
  dialog.Close();
  EXPECT_TRUE(window.isEnabled());
  QTest::qWait(1200);
  EXPECT_FALSE(dialog.isVisible());
}

}  // namespace
