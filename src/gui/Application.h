#pragma once
// The application object: an error that escapes an event handler is shown to the
// user, and the program goes on. Its windows carry the program's icon, and the
// desktop knows them by the name of the installed desktop entry.

#include <QApplication>

class Application final : public QApplication {
 public:
  Application(int& argc, char** argv);

  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows the message of an unhandled error; a running operation ends first, so its
// window takes input again.
void ShowApplicationError(const QString& message);
