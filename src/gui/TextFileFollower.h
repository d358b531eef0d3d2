#pragma once
// A text file of "Импорт" opened in the user's own editor and read again each time it
// is saved there, also by editors that save by putting a new file in its place.

#include <QFileSystemWatcher>
#include <QObject>

#include <functional>
#include <string>

// The hint of the buttons "Изменить", which wait for a file to be opened.
inline constexpr const char* kEditTextFileHint =
    "Открыть текстовый файл в вашем редакторе; строки перечитываются при каждом его сохранении. "
    "Сначала откройте файл кнопкой «Открыть текстовый файл».";

class TextFileFollower final : public QObject {
  Q_OBJECT

 public:
  TextFileFollower(std::function<void()> reload, QObject* parent = nullptr);

  // Opens the file in the editor and follows it, and no other.
  void Edit(const std::string& path);
  // Another file was opened: the edited one is followed no more.
  void Stop();

 private:
  void Changed(const QString& path);

  QFileSystemWatcher watcher_;
  std::function<void()> reload_;
};
