#include "gui/Application.h"

#include "base/Progress.h"

#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <exception>

namespace {

// The name of the desktop entry, the icon and the store description.
const QString kApplicationId = QStringLiteral("io.github.brevantdurova.BrevantDurova");
constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// The renders of the icon theme beside the program: the build tree keeps them where
// an installation does, so a program that is not installed, or installed where the
// desktop does not look, still has its icon.
QIcon BundledIcon() {
  const QDir theme(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/icons/hicolor"));
  QIcon icon;
  for (const int size : kIconSizes) {
    const QString file = theme.filePath(QStringLiteral("%1x%1/apps/%2.png").arg(size).arg(kApplicationId));
    if (QFileInfo::exists(file)) icon.addFile(file, QSize(size, size));
  }
  return icon;
}

}  // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  setDesktopFileName(kApplicationId);
  setWindowIcon(QIcon::fromTheme(kApplicationId, BundledIcon()));
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowApplicationError(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowApplicationError(QStringLiteral("Unknown error"));
  }
  return false;
}

void ShowApplicationError(const QString& message) {
  if (bd::Progress().Running()) bd::Progress().Close();
  QMessageBox::warning(QApplication::activeWindow(), QStringLiteral("Application error"), message);
}
