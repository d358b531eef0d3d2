/*
 * Shows a fixed-size dialog with the new version's number in bold, its change list in a read-only
 * box and an update button. The button hands the download address to the system only when it is an
 * http or https address with a host. If that check or the opening fails, an error message names
 * the address and the dialog stays open; otherwise the dialog is accepted.
 */
#include "gui/UpdateWindow.h"

#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"

#include <QDesktopServices>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kClientWidth = 401;
constexpr int kClientHeight = 237;

// The address comes from the network: only a web page is handed to the system,
// never a local file or another program's scheme.
bool IsWebAddress(const QUrl& url) {
  // All three must hold, so an empty or unparsable address fails isValid and is refused like a
  // wrong scheme.
  return url.isValid() && (url.scheme() == "http" || url.scheme() == "https") && !url.host().isEmpty();
}

}  // namespace

UpdateWindow::UpdateWindow(const bd::TUpdateInfo& info, QWidget* parent)
    : QDialog(parent),
      downloadAddress_(QString::fromStdString(info.Url)),
      label1_(new QLabel(QStringLiteral("Доступна новая версия ") + QString::fromStdString(bd::FormatVersion(info.Version)))),
      memo1_(new QPlainTextEdit(QString::fromStdString(info.Change))),
      button1_(new QPushButton(QStringLiteral("Обновить"))) {
  setWindowTitle(QStringLiteral("Новая версия"));
  setFixedSize(kClientWidth, kClientHeight);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  QFont bold = label1_->font();
  bold.setBold(true);
  label1_->setFont(bold);
  memo1_->setReadOnly(true);
  // The scroll bar always shows, so a long change list does not shift the text's width.
  memo1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  auto* changes = new QGroupBox(QStringLiteral("Изменения"));
  auto* changesLayout = new QVBoxLayout(changes);
  changesLayout->addWidget(memo1_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(button1_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1_);
  layout->addWidget(changes, 1);
  layout->addLayout(buttons);

  button1_->setDefault(true);
  connect(button1_, &QPushButton::clicked, this, &UpdateWindow::OpenDownloadAddress);
}

void UpdateWindow::OpenDownloadAddress() {
  const QUrl address(downloadAddress_);
  // openUrl runs only for a web address, and a failed open is reported the same way as a refused
  // address.
  if (!IsWebAddress(address) || !QDesktopServices::openUrl(address)) {
    bd::UI().ShowMessage("Не удалось открыть адрес загрузки: " + downloadAddress_.toStdString(), bd::kProgramTitle,
                         bd::TMessageKind::Error);
    return;
  }
  accept();
}
