#pragma once
// "Обложки": the cover window over the core's TfWebSearchCover. The search starts once
// the window is up, under the progress dialog; candidates appear as large icons as
// their pictures download.

#include "app/WebSearchCover.h"

#include <QAbstractListModel>
#include <QDialog>
#include <QImage>

#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

// The candidates: caption and the small picture fitted into a 75 by 75 square.
class WebCoverListModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit WebCoverListModel(const bd::TfWebSearchCover& cover, QObject* parent = nullptr)
      : QAbstractListModel(parent), cover_(cover) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // The candidates or their pictures changed in the core.
  void Refresh();

 private:
  const bd::TfWebSearchCover& cover_;
  std::vector<QImage> icons_;
};

class WebSearchCoverWindow final : public QDialog {
  Q_OBJECT

 public:
  explicit WebSearchCoverWindow(bd::TfWebSearchCover& cover, QWidget* parent = nullptr);
  ~WebSearchCoverWindow() override { cover_.OnChanged = nullptr; }

  QListView* Candidates() const { return listView1_; }
  QLabel* FoundLabel() const { return found_; }
  QLabel* MessageLabel() const { return messages_; }
  QPushButton* ChooseButton() const { return bitBtn1_; }
  QToolButton* PreviewButton() const { return preview_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowCandidates();
  void Preview();

  bd::TfWebSearchCover& cover_;
  WebCoverListModel* model_;
  QListView* listView1_ = nullptr;
  QLabel* found_ = nullptr;
  QLabel* messages_ = nullptr;
  QPushButton* bitBtn1_ = nullptr;
  QToolButton* preview_ = nullptr;
};
