/*
 * Checks that an exception thrown from an object's event handler is caught by the application,
 * shown in a modal box titled "Application error" with the exception's text, ends the operation
 * under way and leaves the event loop running. A timer polls for that modal box, records its title
 * and text and accepts it, so the box never blocks the test.
 */
#include "gui/Application.h"

#include "base/Progress.h"

#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include <gtest/gtest.h>

namespace {

class FailingObject final : public QObject {
 public:
  bool event(QEvent* event) override {
    // Only User events throw; every other event still reaches QObject, so the object can be built
    // and destroyed normally.
    if (event->type() == QEvent::User) throw std::runtime_error("Устройство не готово");
    return QObject::event(event);
  }
};

TEST(Application, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
  QString title;
  QString text;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      title = box->windowTitle();
      text = box->text();
      box->accept();
    }
  });
  closer.start(10);

  // Starting an operation first lets the test see that the error path ends it.
  bd::Progress().Init();
  FailingObject failing;
  QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
  EXPECT_TRUE(QTest::qWaitFor([&] { return title == "Application error"; }));
  EXPECT_EQ(title, "Application error");
  EXPECT_EQ(text, "Устройство не готово");
  // The operation under way ended, so its window takes input again.
  EXPECT_FALSE(bd::Progress().Running());

  // Events are still handled.
  bool later = false;
  QTimer::singleShot(0, [&] { later = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return later; }));
}

}  // namespace
