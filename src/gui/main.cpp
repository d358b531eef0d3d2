#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"
#include "gui/Application.h"
#include "gui/MainWindow.h"
#include "gui/ProgressDialog.h"
#include "gui/QtUserInterface.h"
#include "operations/UserLists.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>

namespace {

// Qt's own dialogs and buttons speak Russian like the rest of the window, whatever the
// system's language: a Russian dialog with "Cancel" on its button reads as unfinished.
void InstallQtTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (translator->load(QLocale(QLocale::Russian), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QApplication::installTranslator(translator);
}

// The folder, CUE sheet or files named on the command line (the desktop entry's %F).
std::vector<std::string> StartPaths() {
  std::vector<std::string> paths;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) paths.push_back(arguments[i].toStdString());
  return paths;
}

}  // namespace

int main(int argc, char** argv) {
  Application app(argc, argv);
  // System error texts and the decimal separator follow the user's language.
  std::setlocale(LC_ALL, "");
  bd::LoadSettings(bd::DefaultConfigLocations(QCoreApplication::applicationFilePath().toStdString()));
  bd::LoadUserLists();
  InstallQtTranslations(app);
  bd::SetProcessMessagesHook([] { QCoreApplication::processEvents(); });

  int exitCode = 0;
  {
    MainWindow window;
    QtUserInterface userInterface(&window);
    ProgressDialog progress(&window);
    bd::SetUserInterface(&userInterface);
    bd::SetProgress(&progress);
    window.SetStartPaths(StartPaths());
    window.ShowAsStored();
    exitCode = QApplication::exec();
    bd::SetProgress(nullptr);
    bd::SetUserInterface(nullptr);
  }
  bd::SaveSettings();
  bd::SaveUserLists();
  return exitCode;
}
