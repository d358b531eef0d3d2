#pragma once
// "О программе": the version with the makers' links, or the other programs and
// libraries this build runs. Made anew each time and gone once another window is
// activated.

#include <QWidget>

class QStackedWidget;
class QTextBrowser;
class QToolButton;

class AboutWindow final : public QWidget {
  Q_OBJECT

 public:
  explicit AboutWindow(QWidget* parent = nullptr);

  // The two buttons of the switch: "Brevant" and "ПО 3-й стороны".
  QToolButton* SwitchButton(int index) const;
  QTextBrowser* ThirdPartyText() const { return thirdParty_; }
  int ShownPanel() const;

 protected:
  bool event(QEvent* event) override;

 private:
  QWidget* CreateSwitch();
  QWidget* CreateProgramPanel();
  QWidget* CreateThirdPartyPanel();

  QStackedWidget* panels_;
  QTextBrowser* thirdParty_ = nullptr;
  QList<QToolButton*> switchButtons_;
};
