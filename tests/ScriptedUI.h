/*
 * Test doubles that register themselves as the process-wide user interface and progress for as
 * long as they live. TScriptedInterface records every shown message, every folder title and every
 * proposed save name. It answers each prompt by taking the front of a queue that the test fills
 * beforehand, and once that queue runs dry it falls back to "no", to cancel or to no files.
 * TScriptedProgress counts init and close calls and records each new handle it is told about, and
 * it cancels once more than stopAfter handles are recorded. Registration does not stack:
 * destroying either object clears the global, even while an older instance is still alive.
 */
#pragma once
// A user who answers from a script and remembers what the program told them.

#include "base/Progress.h"
#include "base/UserInterface.h"

#include <deque>
#include <string>
#include <vector>

namespace bd::test {

struct TShownMessage {
  std::string Text;
  std::string Caption;
  TMessageKind Kind;
};

class TScriptedInterface final : public TUserInterface {
 public:
  TScriptedInterface() { SetUserInterface(this); }
  ~TScriptedInterface() override { SetUserInterface(nullptr); }

  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) override {
    Messages.push_back({std::string(text), std::string(caption), kind});
  }
  // Each prompt uses up one scripted answer. With its queue empty, Ask says false, the text
  // dialogs say nullopt and OpenFiles gives an empty list.
  bool Ask(std::string_view, std::string_view) override { return Answer(Answers, false); }
  std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override {
    return Answer(Inputs, std::optional<std::string>());
  }
  std::vector<std::string> OpenFiles(std::string_view, std::string_view) override {
    return Answer(FileChoices, std::vector<std::string>());
  }
  std::optional<std::string> SelectFolder(std::string_view title) override {
    // The title is recorded before any answer is taken, so a test can check that the dialog
    // appeared even when nothing was scripted for it.
    FolderTitles.emplace_back(title);
    return Answer(FolderChoices, std::optional<std::string>());
  }
  std::optional<std::string> SaveFile(std::string_view, std::string_view, std::string_view proposedName,
                                      std::string_view) override {
    ProposedNames.emplace_back(proposedName);
    return Answer(SaveChoices, std::optional<std::string>());
  }

  std::vector<TShownMessage> Messages;
  std::vector<std::string> FolderTitles;
  std::deque<bool> Answers;
  std::deque<std::optional<std::string>> Inputs;
  std::deque<std::vector<std::string>> FileChoices;
  std::deque<std::optional<std::string>> FolderChoices;
  std::vector<std::string> ProposedNames;
  std::deque<std::optional<std::string>> SaveChoices;

 private:
  template <typename T, typename D>
  static T Answer(std::deque<D>& queue, T fallback) {
    // The front is copied into the result before pop_front, because popping destroys the queued
    // element.
    if (queue.empty()) return fallback;
    T answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

// Presses cancel once `stopAfter` items were named (never, when negative).
class TScriptedProgress final : public TProgress {
 public:
  explicit TScriptedProgress(int stopAfter = -1) : stopAfter_(stopAfter) { SetProgress(this); }
  ~TScriptedProgress() override { SetProgress(nullptr); }

  std::vector<std::string> Handled;
  int Inits = 0;
  int Closes = 0;

 protected:
  void OnInit() override { ++Inits; }
  void OnClose() override { ++Closes; }
  void OnChanged() override {
    // Nothing is recorded once Stop() reports a cancel. A handle equal to the last recorded one is
    // skipped, so repeated updates for the same item count only once.
    if (!Stop() && !Handle().empty() && (Handled.empty() || Handled.back() != Handle())) {
      Handled.push_back(Handle());
      // Worked example: stopAfter 0 cancels right after the first handle (size 1 > 0). stopAfter 2
      // records two handles and cancels on the third. A negative value never cancels.
      if (stopAfter_ >= 0 && static_cast<int>(Handled.size()) > stopAfter_) Cancel();
    }
  }

 private:
  int stopAfter_;
};

}  // namespace bd::test
