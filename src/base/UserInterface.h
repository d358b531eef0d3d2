#pragma once
// The seams between the core and its front ends. The core runs every operation,
// including what the user sees in windows; a front end only draws and answers:
// the GUI with Qt dialogs, the command line with its streams, tests with scripts.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Lets the interface handle pending events during long loops on its thread.
void ProcessMessages();
void SetProcessMessagesHook(std::function<void()> hook);

enum class TMessageKind { Information, Warning, Error };

// Texts may break lines with "\r" or "\r\n" as the program writes them; a front end
// shows them as line breaks.
class TUserInterface {
 public:
  virtual ~TUserInterface() = default;
  virtual void ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) = 0;
  // A yes/no question; true for yes.
  virtual bool Ask(std::string_view text, std::string_view caption) = 0;
  // Empty when the user cancelled.
  virtual std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                              std::string_view initial) = 0;
  // `mask` lists wildcard patterns separated by ";". Empty when cancelled.
  virtual std::vector<std::string> OpenFiles(std::string_view title, std::string_view mask) = 0;
  virtual std::optional<std::string> SelectFolder(std::string_view title) = 0;
  // A file to write, proposed as `proposedName`; `defaultExtension` ("jpeg", no dot)
  // is added to a name typed without one. Empty when cancelled.
  virtual std::optional<std::string> SaveFile(std::string_view title, std::string_view mask,
                                              std::string_view proposedName, std::string_view defaultExtension) = 0;
};

// The front end's interface; until one is installed, messages go to standard error
// and every question is declined.
TUserInterface& UI();
void SetUserInterface(TUserInterface* ui);

// The program's title, the caption of plain message boxes.
inline constexpr std::string_view kProgramTitle = "Brevant Durova";

}  // namespace bd
