// bdtag rename: renames song files by a mask of their tags or by the lines of a text
// file, or renames the folders of songs by a mask; never onto an existing name.

#include "app/RenameDirWindow.h"
#include "app/RenameGeneratorFrame.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "cli/SongRows.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <utility>

namespace bd::cli {
namespace {

// Everything parsed from the command line. An unset optional leaves the generator's own setting in
// place. Files collects the arguments that are not options, in the order given.
struct TRenameOptions {
  std::optional<std::string> Mask;
  bool Folder = false;
  std::optional<int> TrackDigits;
  std::optional<std::string> Symbol;
  std::optional<int> Cut;
  bool CodePage = false;
  std::optional<std::string> Source;
  std::optional<std::string> ImportFile;
  TReplaceOptions Replace;
  bool DryRun = false;
  std::vector<std::string> Files;
};

// Pairs an option name with a pointer to the TRenameOptions member it fills, so one table serves
// both to recognise the option and to store its value.
template <typename TMember>
struct TNamedMember {
  std::string_view Name;
  TMember TRenameOptions::*Member;
};

// Flags take no value; naming one sets its member to true.
constexpr TNamedMember<bool> kFlags[] = {
    {"--folder", &TRenameOptions::Folder},
    {"--code-page", &TRenameOptions::CodePage},
    {"--dry-run", &TRenameOptions::DryRun}};
// Options whose value is stored as given; a repeated option keeps only its last value.
constexpr TNamedMember<std::optional<std::string>> kTexts[] = {
    {"--mask", &TRenameOptions::Mask},
    {"--symbol", &TRenameOptions::Symbol},
    {"--source", &TRenameOptions::Source},
    {"--file", &TRenameOptions::ImportFile}};
constexpr std::string_view kTrackDigitsOption = "--track-digits";
constexpr std::string_view kCutOption = "--cut";

// Linear search of a table; nullptr when no entry carries the name, which callers read as "not one
// of these options".
template <typename TMember, size_t N>
auto MemberNamed(const TNamedMember<TMember> (&table)[N], std::string_view name) -> TMember TRenameOptions::* {
  for (const auto& entry : table)
    if (entry.Name == name) return entry.Member;
  return nullptr;
}

// Tells ScanArguments whether a name is a flag, takes a value, or is unknown. Replace options are
// accepted here so that ApplyRenameOption can hand them on.
TOptionKind RenameOptionKind(std::string_view name) {
  if (MemberNamed(kFlags, name) != nullptr) return TOptionKind::Flag;
  const bool withValue = MemberNamed(kTexts, name) != nullptr || name == kTrackDigitsOption || name == kCutOption ||
                         IsReplaceOption(name);
  return withValue ? TOptionKind::WithValue : TOptionKind::Unknown;
}

// The target is overwritten even when the value is rejected, so a bad repeat clears an earlier
// good one. The message is returned only when IntegerIn yields no value.
std::string SetInteger(std::optional<int>& target, const std::string& value, int low, int high,
                       const char* message) {
  target = IntegerIn(value, low, high);
  return target ? "" : message;
}

// Dispatches on the option name. The final branch assumes a replace option, because
// RenameOptionKind admitted no other name. Flags ignore their value.
std::string ApplyRenameOption(const std::string& name, const std::string& value, TRenameOptions& options) {
  if (const auto flag = MemberNamed(kFlags, name)) {
    options.*flag = true;
  } else if (const auto textMember = MemberNamed(kTexts, name)) {
    options.*textMember = value;
  } else if (name == kTrackDigitsOption) {
    return SetInteger(options.TrackDigits, value, 1, 3, "после --track-digits нужно число от 1 до 3");
  } else if (name == kCutOption) {
    return SetInteger(options.Cut, value, TfrRenameGenerator::kMinCutLength, TfrRenameGenerator::kMaxCutLength,
                      "после --cut нужна длина от 1 до 255");
  } else {
    return AddReplaceOption(name, value, options.Replace);
  }
  return "";
}

// Folder mode uses only the mask, the replace symbol and the dry run. Any option that shapes file
// names makes it a usage error, and so does a missing mask.
std::string FolderConflict(const TRenameOptions& options) {
  if (!options.Mask) return "не указана маска (--mask)";
  const bool fileOnly = options.TrackDigits || options.Cut || options.CodePage || options.Source ||
                        options.ImportFile || !options.Replace.Tables.empty() || options.Replace.Case;
  return fileOnly ? "с --folder можно указать только --mask, --symbol и --dry-run" : "";
}

// Checks run in order: files, symbol, folder mode, source. For example, --file without --source
// gives fromTextFile false against ImportFile present, which is an error. --source import without
// --file gives the same error.
std::string Conflict(const TRenameOptions& options) {
  if (options.Files.empty()) return "не указан ни один файл";
  // A throwaway TReplaceSymbol checks the symbol before the folder split, so both modes reject an
  // invalid one.
  if (options.Symbol && !TReplaceSymbol().Set(*options.Symbol))
    return "символ замены не может быть недопустимым в имени файла";
  if (options.Folder) return FolderConflict(options);
  if (options.Source && *options.Source != "tags" && *options.Source != "import")
    return "после --source нужно tags или import";
  // An unset Source compares unequal to "import", so tags is the default source.
  const bool fromTextFile = options.Source == "import";
  if (fromTextFile != options.ImportFile.has_value()) return "--file ФАЙЛ нужен с --source import и только с ним";
  // Import mode takes names from the text file, so it alone may go without a mask.
  if (!fromTextFile && !options.Mask) return "не указана маска (--mask)";
  return "";
}

// Conflicts are checked only after a clean scan; a scanning error is returned first.
std::string ParseRenameOptions(const std::vector<std::string>& args, TRenameOptions& options) {
  const TOptionRules rules{RenameOptionKind, [&options](const std::string& name, const std::string& value) {
                             return ApplyRenameOption(name, value, options);
                           }};
  std::string error = ScanArguments(args, rules, options.Files);
  return error.empty() ? Conflict(options) : error;
}

// The options a user gives in the window, usage errors aside.
std::string Configure(const TRenameOptions& options, TfrRenameGenerator& generator) {
  // The text file is opened before the import layer is chosen. A read failure returns the file
  // name and the reason.
  if (options.Source == "import") {
    std::string error;
    if (!generator.OpenTextFile(*options.ImportFile, error))
      return "не удалось прочитать " + *options.ImportFile + ": " + error;
    generator.SetLayer(TfrRenameGenerator::lrImport);
  }
  // Replace tables and case are set up before the mask and the rest. An unknown table ends
  // configuration with its error.
  if (std::string error = ConfigureRegRep(options.Replace, generator.RegRep()); !error.empty()) return error;
  if (options.Mask) generator.SetMask(*options.Mask);
  if (options.TrackDigits) generator.SetIndexFrmNmTrk(*options.TrackDigits);
  if (options.Symbol) generator.SetReplaceSymbol(*options.Symbol);
  // A cut length alone does nothing; name cutting is also switched on here.
  if (options.Cut) {
    generator.SetCutNames(true);
    generator.SetCutLength(*options.Cut);
  }
  // Always set: Unicode names unless --code-page asks for the code page.
  generator.SetUnicodeNames(!options.CodePage);
  return "";
}

// Configures the generator, loads every file into rows and reports unread ones. It then either
// prints the previewed rows or renames. One unread file makes the exit a failure even when every
// rename succeeds.
int RenameSongFiles(const TRenameOptions& options, TConsoleInterface& ui) {
  TfrRenameGenerator generator;
  if (const std::string error = Configure(options, generator); !error.empty()) return UsageError(error);
  TSongRows rows;
  for (const std::string& file : options.Files) rows.AddFile(file);
  generator.ReadFiles(rows.View(), rows.Songs());
  rows.ReportFailures(ui);
  if (options.DryRun) {
    PrintSelectedRows(rows.View());
    return rows.AllRead() ? kExitOk : kExitFailed;
  }
  // Empty() on the rename result means nothing failed.
  const bool renamed = generator.RenameFiles(rows.View(), rows.Songs()).Empty();
  return renamed && rows.AllRead() ? kExitOk : kExitFailed;
}

// A folder to rename, with the song whose tags build the folder's new name.
struct TFolderRename {
  std::string Folder;
  std::string SongFile;  // the first file given in it
};

// The songs' folders, each once; inner folders first, so that renaming one leaves
// the paths of the others valid.
std::vector<TFolderRename> FoldersOf(const std::vector<std::string>& files) {
  std::vector<TFolderRename> folders;
  std::unordered_set<std::string> seen;
  for (const std::string& file : files) {
    // A bare file name has an empty parent path, so all such files share the folder "".
    std::string folder = std::filesystem::path(file).parent_path().string();
    // Only the first file seen in each folder is kept as its SongFile.
    if (seen.insert(folder).second) folders.push_back({std::move(folder), file});
  }
  // Depth is the count of '/' in the path. "a/b/c" (two slashes) sorts before "a/b" (one). The
  // stable sort keeps the given order among folders of equal depth.
  std::stable_sort(folders.begin(), folders.end(), [](const TFolderRename& a, const TFolderRename& b) {
    return std::count(a.Folder.begin(), a.Folder.end(), '/') > std::count(b.Folder.begin(), b.Folder.end(), '/');
  });
  return folders;
}

// Reads one listed song per folder and builds its new name from the mask, which FolderConflict has
// made present. Unread songs are collected and reported after the loop; a failed rename only marks
// the exit as failed.
int RenameFolders(const TRenameOptions& options, TConsoleInterface& ui) {
  TBatchResult unread;
  bool failed = false;
  for (const TFolderRename& rename : FoldersOf(options.Files)) {
    TSong song;
    if (const auto reason = ReadListedSong(rename.SongFile, song)) {
      unread.Fail(rename.SongFile, *reason);
      continue;
    }
    TfRenameDir dialog(song);
    if (options.Symbol) dialog.SetReplaceSymbol(*options.Symbol);
    dialog.SetMask(*options.Mask);
    std::string folder = rename.Folder;
    // A dry run prints the old folder and the trimmed new name, and renames nothing.
    if (options.DryRun)
      std::printf("%s → %s\n", folder.c_str(), std::string(text::Trim(dialog.NewName())).c_str());
    else if (!dialog.Rename(folder))
      failed = true;
  }
  ReportFailures(kUnreadTitle, unread, ui);
  return failed || !unread.Empty() ? kExitFailed : kExitOk;
}

}  // namespace

// Parses, then runs folder mode or file mode according to --folder.
int RenameCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TRenameOptions options;
  if (const std::string error = ParseRenameOptions(args, options); !error.empty()) return UsageError(error);
  return options.Folder ? RenameFolders(options, ui) : RenameSongFiles(options, ui);
}

}  // namespace bd::cli
