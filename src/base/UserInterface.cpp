/*
 * Holds the process-wide installed interface and message-pumping hook, each in a function-local
 * static so it exists on first use. Until SetUserInterface installs an interface, UI returns a
 * standard-error interface that prints messages and declines every question. Installing nullptr
 * brings that fallback back.
 */
#include "base/UserInterface.h"

#include <iostream>

namespace bd {
namespace {

std::function<void()>& ProcessMessagesHook() {
  static std::function<void()> hook;
  return hook;
}

class TStandardErrorInterface final : public TUserInterface {
 public:
  void ShowMessage(std::string_view text, std::string_view, TMessageKind) override {
    std::string shown(text);
    // Each "\r\n" loses its "\r" first, so it gives one line break, not two, once the lone "\r"
    // become "\n".
    for (size_t pos; (pos = shown.find("\r\n")) != std::string::npos;) shown.erase(pos, 1);
    for (char& c : shown)
      if (c == '\r') c = '\n';
    // A newline is added only when the text does not already end in one.
    std::cerr << shown << (shown.ends_with('\n') ? "" : "\n");
  }
  bool Ask(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return std::nullopt;
  }
  std::vector<std::string> OpenFiles(std::string_view, std::string_view) override { return {}; }
  std::optional<std::string> SelectFolder(std::string_view) override { return std::nullopt; }
  std::optional<std::string> SaveFile(std::string_view, std::string_view, std::string_view,
                                      std::string_view) override {
    return std::nullopt;
  }
};

TUserInterface*& InstalledInterface() {
  static TUserInterface* ui = nullptr;
  return ui;
}

}  // namespace

void ProcessMessages() {
  // With no hook set, this does nothing.
  if (ProcessMessagesHook()) ProcessMessagesHook()();
}

void SetProcessMessagesHook(std::function<void()> hook) { ProcessMessagesHook() = std::move(hook); }

TUserInterface& UI() {
  static TStandardErrorInterface fallback;
  TUserInterface* ui = InstalledInterface();
  return ui ? *ui : fallback;
}

void SetUserInterface(TUserInterface* ui) { InstalledInterface() = ui; }

}  // namespace bd
