/*
 * The console front end: messages go to standard error with their line breaks normalised, and
 * progress is redrawn in place on one terminal line. TConsoleProgress remembers whether it has
 * drawn anything, so OnClose erases only a line it wrote itself.
 */
#include "cli/ConsoleInterface.h"

#include "base/Text.h"

#include <unistd.h>

#include <cstdio>
#include <string>

namespace bd::cli {

namespace {
// The program writes line breaks as "\r" or "\r\n"; a terminal wants "\n".
std::string WithNewlines(std::string_view text) {
  std::string out(text);
  text::ReplaceAll(out, "\r\n", "\n");
  for (char& c : out)
    if (c == '\r') c = '\n';
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
}  // namespace

void TConsoleInterface::ShowMessage(std::string_view text, std::string_view caption, TMessageKind kind) {
  // Warnings and errors set the flag that ReportedProblem gives back; information messages never
  // clear it.
  if (kind != TMessageKind::Information) reportedProblem_ = true;
  const std::string prefix = caption.empty() || caption == kProgramTitle ? "" : std::string(caption) + ": ";
  std::fprintf(stderr, "%s%s\n", prefix.c_str(), WithNewlines(text).c_str());
}

TConsoleProgress::TConsoleProgress() : terminal_(::isatty(STDERR_FILENO) == 1) {}

void TConsoleProgress::OnChanged() {
  if (!terminal_ || Unvisable()) return;
  const auto now = std::chrono::steady_clock::now();
  // Redraws come at most once per 100 ms; the first one always draws.
  if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
  lastDraw_ = now;
  drawn_ = true;
  const std::string counter =
      Marquee() ? std::string() : " [" + std::to_string(Position() + 1) + "/" + std::to_string(Maximum()) + "]";
  std::fprintf(stderr, "\r\033[K%s%s", std::string(text::Left(Caption(), 70)).c_str(), counter.c_str());
  std::fflush(stderr);
}

void TConsoleProgress::OnClose() {
  if (!drawn_) return;
  // Carriage return plus erase-line leaves an empty line for the output that follows.
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace bd::cli
