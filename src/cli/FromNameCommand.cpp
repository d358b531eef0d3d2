// bdtag fromname: fills track, title, artist, album, year and genre of song files by
// cutting their file names, a text built from their tags, or the lines of a text file
// into pieces with a mask.

#include "app/TagGeneratorFrame.h"
#include "base/Text.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/ReplaceOptions.h"
#include "cli/RowsOutput.h"
#include "cli/SongRows.h"

#include <optional>

namespace bd::cli {
namespace {

struct TFromNameOptions {
  std::optional<std::string> Mask;
  // File names are the source unless --source says otherwise.
  TfrTagGenerator::TLayer Source = TfrTagGenerator::lrFileName;
  std::optional<std::string> TagsMask;
  std::optional<std::string> ImportFile;
  TReplaceOptions Replace;
  bool DryRun = false;
  std::vector<std::string> Paths;
};

// One setter per optional text field, picked by pointer to member; any value is accepted, so these
// options have an empty Expected text.
template <std::optional<std::string> TFromNameOptions::*Text>
bool SetText(const std::string& value, TFromNameOptions& options) {
  options.*Text = value;
  return true;
}

bool SetSource(const std::string& value, TFromNameOptions& options) {
  // The index found becomes the TLayer value, so this order must match the layers: "tags" becomes
  // layer 1.
  constexpr std::string_view kSources[] = {"name", "tags", "import"};  // in the order of the sources
  for (size_t i = 0; i < std::size(kSources); ++i) {
    if (value != kSources[i]) continue;
    options.Source = static_cast<TfrTagGenerator::TLayer>(i);
    return true;
  }
  // An unknown source makes ApplyFromNameOption build its error from Expected.
  return false;
}

struct TValueOption {
  std::string_view Name;
  bool (*Set)(const std::string& value, TFromNameOptions& options);
  std::string_view Expected;  // what the value must be, when it can be wrong
};

// Options with a value of their own; names missing here may still be replace options.
constexpr TValueOption kValueOptions[] = {
    {"--mask", SetText<&TFromNameOptions::Mask>, ""},
    {"--source", SetSource, "name, tags или import"},
    {"--tags-mask", SetText<&TFromNameOptions::TagsMask>, ""},
    {"--file", SetText<&TFromNameOptions::ImportFile>, ""},
};

const TValueOption* FindValueOption(std::string_view name) {
  for (const TValueOption& option : kValueOptions)
    if (option.Name == name) return &option;
  return nullptr;
}

// The options that belong to one source only, and the source's own.
std::string SourceUsageError(const TFromNameOptions& options) {
  const bool tags = options.Source == TfrTagGenerator::lrTags;
  const bool import = options.Source == TfrTagGenerator::lrImport;
  // Catches both mistakes: --source tags without --tags-mask, and --tags-mask with another source.
  if (options.TagsMask.has_value() != tags)
    return tags ? "для --source tags нужна --tags-mask" : "--tags-mask только с --source tags";
  if (options.ImportFile.has_value() != import)
    return import ? "для --source import нужен --file" : "--file только с --source import";
  return "";
}

std::string UsageErrorOf(const TFromNameOptions& options) {
  if (!options.Mask) return "не указана маска (--mask)";
  // An absent tags mask is checked as empty text.
  if (!text::IsValidUtf8(*options.Mask) || !text::IsValidUtf8(options.TagsMask.value_or("")))
    return "маска не в кодировке UTF-8";
  if (options.Paths.empty()) return "не указан ни один файл";
  return SourceUsageError(options);
}

TOptionKind FromNameOptionKind(std::string_view name) {
  if (name == "--dry-run") return TOptionKind::Flag;
  // Replace options also take a value, so the scan consumes the argument after them.
  return FindValueOption(name) != nullptr || IsReplaceOption(name) ? TOptionKind::WithValue : TOptionKind::Unknown;
}

std::string ApplyFromNameOption(const std::string& name, const std::string& value, TFromNameOptions& options) {
  if (name == "--dry-run") {
    options.DryRun = true;
    return "";
  }
  const TValueOption* option = FindValueOption(name);
  // Only names FromNameOptionKind admitted reach here, so a name outside the table is a replace
  // option.
  if (option == nullptr) return AddReplaceOption(name, value, options.Replace);
  return option->Set(value, options) ? "" : "после " + name + " нужно " + std::string(option->Expected);
}

std::string ParseFromNameOptions(const std::vector<std::string>& args, TFromNameOptions& options) {
  const TOptionRules rules{FromNameOptionKind, [&options](const std::string& name, const std::string& value) {
                             return ApplyFromNameOption(name, value, options);
                           }};
  std::string error = ScanArguments(args, rules, options.Paths);
  // The checks of the whole set of options run only when the scan itself succeeded.
  return error.empty() ? UsageErrorOf(options) : error;
}

}  // namespace

int FromNameCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TFromNameOptions options;
  std::string error = ParseFromNameOptions(args, options);
  if (!error.empty()) return UsageError(error);

  TfrTagGenerator generator;
  // The replace rules are set up before any file is read, so they apply to every value the mask
  // cuts out.
  error = ConfigureRegRep(options.Replace, generator.RegRep());
  if (!error.empty()) return UsageError(error);
  generator.SetModeButton(options.Source);
  // The mask goes to the entry that belongs to the chosen source.
  generator.SetMask(TfrTagGenerator::ParseMaskEntry(options.Source), *options.Mask);
  // With the tags source, the text built from the tags is cut with this second mask.
  if (options.TagsMask) generator.SetMask(TfrTagGenerator::frMaskFile3, *options.TagsMask);
  // A text file that cannot be opened stops the command before any song is read.
  if (options.ImportFile && !generator.OpenTextFile(*options.ImportFile)) return kExitFailed;

  TSongRows rows;
  for (const std::string& path : options.Paths) rows.AddFileOrFolder(path);
  // Files that could not be added are reported; the rest are still processed.
  rows.ReportFailures(ui);
  generator.ReadFiles(rows.View(), rows.Songs());
  // A dry run only prints the rows as the mask filled them; nothing is saved.
  if (options.DryRun)
    PrintSelectedRows(rows.View());
  else
    generator.SaveFiles(rows.View(), rows.Songs());
  // The exit status comes from whether anything was reported through ui, including the failures
  // reported above.
  return ui.ReportedProblem() ? kExitFailed : kExitOk;
}

}  // namespace bd::cli
