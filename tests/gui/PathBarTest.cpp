#include "gui/PathBar.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class PathBarTest : public ::testing::Test {
 protected:
  void SetUp() override { bar.SetPath("/music"); }

  PathBar bar;
  QLineEdit& line = *bar.findChild<QLineEdit*>();
  QToolButton& button = *bar.findChild<QToolButton*>();
  QSignalSpy entered{&bar, &PathBar::pathEntered};
  QSignalSpy refresh{&bar, &PathBar::refreshRequested};
};

TEST_F(PathBarTest, TheButtonRefreshesUntilTheUserEdits) {
  button.click();
  EXPECT_EQ(refresh.count(), 1);
  QTest::keyClick(&line, Qt::Key_Return);
  EXPECT_EQ(refresh.count(), 2);
  EXPECT_EQ(entered.count(), 0);

  QTest::keyClicks(&line, "/Rock");
  EXPECT_TRUE(bar.Editing());
  button.click();
  ASSERT_EQ(entered.count(), 1);
  EXPECT_EQ(entered[0][0].toString(), "/music/Rock");
  QTest::keyClick(&line, Qt::Key_Return);
  EXPECT_EQ(entered.count(), 2);
  EXPECT_EQ(refresh.count(), 2);

  bar.SetPath("/music/Rock");
  EXPECT_FALSE(bar.Editing());
}

TEST_F(PathBarTest, EscapeGivesUpTheEdit) {
  QTest::keyClicks(&line, "/Pop");
  QTest::keyClick(&line, Qt::Key_Escape);
  EXPECT_FALSE(bar.Editing());
  EXPECT_EQ(line.text(), "/music");
  button.click();
  EXPECT_EQ(refresh.count(), 1);
  EXPECT_EQ(entered.count(), 0);
}

}  // namespace
