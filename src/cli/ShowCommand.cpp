/*
 * Lists the songs of the files, folders and CUE sheets given to the show command, either as one
 * JSON object per line or as one aligned table. ShowCommand parses the options, then hands each
 * path to a TfrLocalFiles panel: folders and CUE sheets go to its folder tab, single audio files
 * to its arbitrary-files tab. PrintSongRows passes each new row, with its song, to a TSongPrinter.
 * A TInterruptStopsListing lives across the whole loop: its SIGINT handler only sets a flag, and a
 * process-messages hook turns that flag into a progress cancel. JSON lines are flushed after every
 * path, while the table is printed once, at the end.
 */
#include "base/Progress.h"
#include "base/Result.h"
#include "base/Text.h"
#include "base/UserInterface.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/RowsOutput.h"
#include "model/FileControl.h"
#include "app/LocalFilesPanel.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>

namespace bd::cli {
namespace {

// Written by the signal handler and read both by the hook and by the loop between paths; volatile
// sig_atomic_t is the type the standard lets a handler write.
volatile std::sig_atomic_t interrupted = 0;

// Has C linkage because it is installed as a signal handler. It only sets the flag, and the hook
// and the loop do the rest.
extern "C" void NoteInterrupt(int) { interrupted = 1; }

// Ctrl+C stops a listing as the window's "Отмена" does: the songs listed so far are
// printed and the list is said to be incomplete. A second Ctrl+C ends bdtag at once.
class TInterruptStopsListing {
 public:
  // Clears the flag first, so an interrupt noted by an earlier listing does not stop this one
  // before it starts.
  TInterruptStopsListing() {
    interrupted = 0;
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    // SA_RESETHAND puts SIGINT back to its default action once the handler has run, so a second
    // Ctrl+C ends the process. SA_RESTART restarts system calls the signal interrupts instead of
    // letting them fail with EINTR.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &previous_);
    // The listing lets events run after every file; that is where it learns of the stop.
    SetProcessMessagesHook([] {
      // Runs each time the listing processes events, so a cancel takes effect at the next file
      // rather than inside the signal handler.
      if (interrupted) Progress().Cancel();
    });
  }
  ~TInterruptStopsListing() {
    // The hook is removed before the old handler returns, so a flag left set cannot cancel
    // progress after the listing is over.
    SetProcessMessagesHook(nullptr);
    ::sigaction(SIGINT, &previous_, nullptr);
  }
  // Copying is disabled because each copy's destructor would restore the saved handler and clear
  // the hook again.
  TInterruptStopsListing(const TInterruptStopsListing&) = delete;
  TInterruptStopsListing& operator=(const TInterruptStopsListing&) = delete;

  bool Interrupted() const { return interrupted != 0; }

 private:
  // The SIGINT disposition in place before construction, which the destructor puts back.
  struct sigaction previous_ {};
};

// Holds the parsed show options. Paths receives every argument that is not an option, in the order
// given.
struct TShowOptions {
  bool Json = false;
  bool Recursive = false;
  std::vector<std::string> Paths;
};

// Prints rows as they come (JSON) or collects them into one aligned table.
class TSongPrinter {
 public:
  explicit TSongPrinter(bool json) : json_(json) {}

  // In JSON mode the line is appended to the buffer, which goes out once it reaches
  // kLinesWrittenAtOnce bytes. In table mode a row is stored as the file name followed by the
  // view's sub-item texts for that row, each reduced to one line.
  void Print(const TListView& view, int row, const TSong& song) {
    if (json_) {
      AppendSongJson(song, lines_);
      lines_ += '\n';
      if (lines_.size() >= kLinesWrittenAtOnce) Flush();
      return;
    }
    std::vector<std::string> cells{song.FileName};
    for (const TCompactText& value : view.SubItems(row)) cells.push_back(OneLineText(value));
    table_.push_back(std::move(cells));
  }

  // JSON lines held back go out before anything said about the rows on standard error.
  void Flush() {
    // Writes with fwrite and then fflush, so the buffered lines reach stdout before any later
    // fprintf to stderr about the same path.
    std::fwrite(lines_.data(), 1, lines_.size(), stdout);
    std::fflush(stdout);
    lines_.clear();
  }

  // Does nothing for JSON or for an empty table. Otherwise it puts the header first, with its
  // first column renamed to "Файл". Each column is padded to its widest cell plus two spaces. For
  // example, with widths {5, 3}, a first cell "ab" gets 5 − 2 + 2 = 5 spaces, so the second column
  // starts at character 7. Cells beyond the header's column count are dropped.
  void Finish() {
    if (json_ || table_.empty()) return;
    std::vector<std::string> header = FileSongColumns();
    header[0] = "Файл";
    table_.insert(table_.begin(), header);
    std::vector<size_t> widths(header.size(), 0);
    for (const auto& cells : table_)
      for (size_t i = 0; i < cells.size() && i < widths.size(); ++i)
        widths[i] = std::max(widths[i], text::Length(cells[i]));
    for (const auto& cells : table_) {
      std::string line;
      for (size_t i = 0; i < cells.size() && i < widths.size(); ++i) {
        line += cells[i];
        // The last cell gets no padding. TrimRight also removes the padding left behind by
        // trailing empty cells.
        if (i + 1 < cells.size()) line.append(widths[i] - text::Length(cells[i]) + 2, ' ');
      }
      std::cout << text::TrimRight(line) << '\n';
    }
  }

 private:
  // 64 KiB of pending JSON text triggers a write, which bounds the buffer on large listings.
  static constexpr size_t kLinesWrittenAtOnce = 64 * 1024;

  bool json_;
  std::string lines_;  // JSON lines not written yet
  // Rows of the table; the header is added as row 0 only in Finish.
  std::vector<std::vector<std::string>> table_;
};

// Only these three names take no value. Every other name counts as unknown.
TOptionKind ShowOptionKind(std::string_view name) {
  return name == "--json" || name == "-r" || name == "--recursive" ? TOptionKind::Flag : TOptionKind::Unknown;
}

// Any name other than --json must be -r or --recursive, because ShowOptionKind accepts only those
// three. The empty string means no error.
std::string ApplyShowOption(const std::string& name, TShowOptions& options) {
  if (name == "--json")
    options.Json = true;
  else
    options.Recursive = true;
  return "";
}

// Songs carry full paths, whatever the user typed.
std::string ParseShowOptions(const std::vector<std::string>& args, TShowOptions& options) {
  // The value argument is ignored because every show option is a flag.
  const TOptionRules rules{ShowOptionKind, [&options](const std::string& name, const std::string&) {
                             return ApplyShowOption(name, options);
                           }};
  // Arguments that are not options are appended to options.Paths.
  const std::string error = ScanArguments(args, rules, options.Paths);
  if (!error.empty()) return error;
  // A show with no path is a usage error.
  return options.Paths.empty() ? "не указан ни один файл или папка" : "";
}

// Prints rows from firstRow to the end of the view. A row for which SongOfRow finds no song is
// skipped. The flush at the end keeps each path's JSON ahead of the messages about that path on
// stderr.
void PrintSongRows(const TListView& view, const TSongs& songs, int firstRow, TSongPrinter& printer) {
  for (int i = firstRow; i < view.Count(); ++i)
    if (const TSong* song = SongOfRow(view.Item(i), songs)) printer.Print(view, i, *song);
  printer.Flush();
}

}  // namespace

// Handles each path in order and decides the exit code. Any path that could not be listed sets
// failed, and so does any problem the console interface reported, for example through the panel.
int ShowCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TShowOptions options;
  if (const std::string error = ParseShowOptions(args, options); !error.empty()) return UsageError(error);

  TfrLocalFiles panel;
  panel.SearchInSubfolders = options.Recursive;
  TSongPrinter printer(options.Json);
  // Lives until the function returns, so Ctrl+C stays caught through Finish.
  const TInterruptStopsListing interrupt;
  bool failed = false;
  for (const std::string& path : options.Paths) {
    // Once interrupted, the remaining paths are skipped, but the rows already collected are still
    // printed by Finish.
    if (interrupt.Interrupted()) break;
    // Folders and CUE sheets are both listed through the folder tab, which replaces its rows on
    // each ShowPath; that is why printing starts at row 0.
    if (DirectoryExists(path) || IsCueFile(path)) {
      panel.SetTab(TfrLocalFiles::tabFolders);
      if (!panel.ShowPath(path)) continue;  // told why on standard error
      PrintSongRows(panel.ListView1, panel.SongsFromDir, 0, printer);
      // A listing cut short, for example by Ctrl+C, prints the rows it has and then the
      // incomplete-list note, and it counts as a failure.
      if (panel.ListIncomplete()) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), std::string(kListIncompleteNote).c_str());
        failed = true;
      } else if (IsCueFile(path) && panel.SongsFromDir.empty()) {
        std::fprintf(stderr, "%s: в листе CUE не найдено ни одной дорожки\n", path.c_str());
        failed = true;
      }
    } else if (const int error = FileExists(path) ? RegularFileError(path) : 0) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), SystemErrorMessage(error).c_str());
      failed = true;
    } else if (FileExists(path) && FormatOfFile(path) != TSongFormat::None) {
      panel.SetTab(TfrLocalFiles::tabArbitraryFiles);
      // The arbitrary-files list keeps its rows from earlier paths, so only the rows added from
      // this count onward are printed.
      const int firstNewRow = panel.lvArbitraryFiles.Count();
      panel.AddArbitraryFile(path);
      PrintSongRows(panel.lvArbitraryFiles, panel.SongsFromList, firstNewRow, printer);
    } else if (FileExists(path)) {
      std::fprintf(stderr, "%s: не аудиофайл поддерживаемого формата\n", path.c_str());
      failed = true;
    } else {
      // This branch does not set failed; the exit code then depends on whether the panel's message
      // counted as a reported problem.
      panel.ShowPath(path);  // says it cannot be found
    }
  }
  // Runs after the loop ends, whether normally or by interrupt, so a table always holds every row
  // that was read.
  printer.Finish();
  return failed || ui.ReportedProblem() ? kExitFailed : kExitOk;
}

}  // namespace bd::cli
