#pragma once
// The core's questions and messages as Qt dialogs.

#include "base/UserInterface.h"

#include <QString>

class QWidget;

class QtUserInterface final : public bd::TUserInterface {
 public:
  // Dialogs belong to `window` while it can take input.
  explicit QtUserInterface(QWidget* window) : window_(window) {}

  void ShowMessage(std::string_view text, std::string_view caption, bd::TMessageKind kind) override;
  bool Ask(std::string_view text, std::string_view caption) override;
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override;
  std::vector<std::string> OpenFiles(std::string_view title, std::string_view mask) override;
  std::optional<std::string> SelectFolder(std::string_view title) override;
  std::optional<std::string> SaveFile(std::string_view title, std::string_view mask, std::string_view proposedName,
                                      std::string_view defaultExtension) override;

 private:
  QWidget* DialogParent() const;

  QWidget* window_;
};

// The program's "\r" and "\r\n" line breaks as Qt shows them.
QString MessageText(std::string_view text);
// A file-dialog filter showing `mask` ("*.mp3;*.flac") that matches names in any case.
QString FileDialogFilter(std::string_view mask);
