/*
 * Opens a text file in the system's default application and watches it with a QFileSystemWatcher,
 * calling the reload callback on each change. Edit swaps the watched file, Stop clears the watch,
 * and Changed puts a path the watcher dropped back before reloading.
 */
#include "gui/TextFileFollower.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#include <utility>

TextFileFollower::TextFileFollower(std::function<void()> reload, QObject* parent)
    : QObject(parent), reload_(std::move(reload)) {
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &TextFileFollower::Changed);
}

void TextFileFollower::Edit(const std::string& path) {
  if (path.empty()) return;
  const QString file = QString::fromStdString(path);
  // Stop comes first, so at most one file is watched at a time.
  Stop();
  watcher_.addPath(file);
  QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void TextFileFollower::Stop() {
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
}

void TextFileFollower::Changed(const QString& path) {
  // A file replaced by the editor ends the watch: it is renewed.
  if (!QFileInfo::exists(path)) return;
  if (!watcher_.files().contains(path)) watcher_.addPath(path);
  reload_();
}
