#pragma once
// What the device pages (audio CD, iPod) share: a centred strip with a button per
// device, the chosen one down, and the large note a page shows in place of its body
// when there is nothing to show.

#include <QString>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QLabel;

struct TDeviceButton {
  QString Caption;
  QString ToolTip;
};

class DeviceStrip final : public QWidget {
  Q_OBJECT

 public:
  explicit DeviceStrip(int buttonWidth, QWidget* parent = nullptr);

  // Replaces the buttons; none is down until Check.
  void SetDevices(const std::vector<TDeviceButton>& devices);
  void Check(int index);
  QButtonGroup& Buttons() { return *buttons_; }

 signals:
  void chosen(int index);

 private:
  int buttonWidth_;
  QButtonGroup* buttons_;
  QHBoxLayout* strip_;
};

// A centred, word-wrapped label in a larger font.
QLabel* NewPageNote();
