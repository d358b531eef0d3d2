#pragma once
// The dark bar at the top of the main window: one label per page, a marker under the
// label of the page shown, and the main menu's picture at the right.

#include <QIcon>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QLabel;
class QMenu;
class QToolButton;

class HeaderBar final : public QWidget {
  Q_OBJECT

 public:
  explicit HeaderBar(QWidget* parent = nullptr);

  // Pages are numbered in the order they are added.
  void AddPage(const QString& caption, const QString& hint);
  // A page without content yet is shown dimmed and cannot be chosen.
  void SetPageAvailable(int page, bool available);
  void SelectPage(int page);
  int SelectedPage() const { return selected_; }

  QToolButton* MenuPicture() const { return menuPicture_; }
  QMenu* MainMenu() const { return mainMenu_; }
  QAction* UpdateCheckItem() const { return updateCheckItem_; }
  // A newer version is announced: the marker replaces the menu's picture and the
  // update item takes `caption` with the marker beside it.
  void ShowUpdateNotice(bool announced, const QString& caption);
  bool UpdateNoticeShown() const { return noticeShown_; }

 signals:
  void pageClicked(int page);
  // The main menu's items "Проверить обновление" and "О программе".
  void updateCheckRequested();
  void aboutRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolButton* CreateMenuPicture();
  void OpenMainMenu();

  QHBoxLayout* layout_;
  QList<QLabel*> labels_;
  // Before the picture's button, which is made with it.
  QIcon menuIcon_;
  QToolButton* menuPicture_;
  QMenu* mainMenu_;
  QAction* updateCheckItem_;
  bool noticeShown_ = false;
  int selected_ = 0;
};
