#pragma once
// The read-only information panel of the lower band: one line per fact about the
// selected songs, the name in bold.

#include "app/InfoPanel.h"

#include <QTextEdit>

class InfoPanel final : public QTextEdit {
  Q_OBJECT

 public:
  explicit InfoPanel(QWidget* parent = nullptr);

  void ShowLines(const std::vector<bd::TSongsInfoLine>& lines);

 protected:
  void wheelEvent(QWheelEvent* event) override;
};
