#include "gui/Application.h"

#include "base/Progress.h"

#include <QMessageBox>

#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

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
