#pragma once
// The command line as the program's user interface: messages on standard error,
// no questions asked, a progress line on a terminal.

#include "base/Progress.h"
#include "base/UserInterface.h"

#include <chrono>

namespace bd::cli {

class TConsoleInterface final : public TUserInterface {
 public:
  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) override;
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

  // A warning or error was shown: the command did not fully succeed.
  bool ReportedProblem() const { return reportedProblem_; }

 private:
  bool reportedProblem_ = false;
};

// Draws "caption [position/maximum]" on one line of a terminal; silent otherwise.
class TConsoleProgress final : public TProgress {
 public:
  TConsoleProgress();

 protected:
  void OnChanged() override;
  void OnClose() override;

 private:
  bool terminal_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace bd::cli
