// bdtag fix-text: repairs tag text stored in the wrong 8-bit encoding, listing each
// field as before → after with the encoding found.

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ConsoleInterface.h"
#include "cli/SongRows.h"
#include "model/FileControl.h"
#include "operations/FixText.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace bd::cli {
namespace {

struct TFixTextOptions {
  bool DryRun = false;
  bool Json = false;
  // Fraction keeps this within 0 to 1; it is handed to batch.Find unchanged.
  double MinConfidence = 0.0;
  std::vector<std::string> Paths;
};

TOptionKind FixTextOptionKind(std::string_view name) {
  if (name == "--dry-run" || name == "--json") return TOptionKind::Flag;
  if (name == "--min-confidence") return TOptionKind::WithValue;
  return TOptionKind::Unknown;
}

std::optional<double> Fraction(const std::string& value) {
  char* end = nullptr;
  const double number = std::strtod(value.c_str(), &end);
  // Rejects empty text, trailing characters (strtod stops at "0.5x" with end on 'x') and values
  // outside 0..1; the negated range test also rejects NaN, since every comparison with NaN is
  // false.
  if (value.empty() || *end != '\0' || !(number >= 0.0 && number <= 1.0)) return std::nullopt;
  return number;
}

std::string ParseFixTextOptions(const std::vector<std::string>& args, TFixTextOptions& options) {
  // Flags are set on their names; only a bad --min-confidence value yields a non-empty error
  // string.
  const TOptionRules rules{FixTextOptionKind, [&options](const std::string& name, const std::string& value) {
                             if (name == "--dry-run") options.DryRun = true;
                             if (name == "--json") options.Json = true;
                             if (name != "--min-confidence") return std::string();
                             const auto fraction = Fraction(value);
                             if (!fraction) return "--min-confidence ждёт число от 0 до 1, а не \"" + value + "\"";
                             options.MinConfidence = *fraction;
                             return std::string();
                           }};
  if (std::string error = ScanArguments(args, rules, options.Paths); !error.empty()) return error;
  // Paths are the non-option arguments that ScanArguments collected.
  if (options.Paths.empty()) return "не указан ни один файл или папка";
  return "";
}

void PrintJson(const TFixTextBatch& batch, const TTextFix& fix) {
  // Confidence is cut, not rounded, to three decimals: 0.98765 becomes 987.65, then int 987, then
  // 0.987.
  nlohmann::json line = {{"file", batch.SourceOf(fix.Song)},
                         {"field", SongFieldKey(fix.Field)},
                         {"before", fix.Before},
                         {"after", fix.After},
                         {"encoding", fix.Encoding},
                         {"confidence", static_cast<double>(static_cast<int>(fix.Confidence * 1000)) / 1000}};
  // The track key appears only when TrackOf gives a non-zero number.
  if (const int track = batch.TrackOf(fix.Song)) line["track"] = track;
  // Compact dump gives one JSON object per line; the replace handler swaps invalid UTF-8 for a
  // replacement character instead of throwing.
  std::puts(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

void PrintLine(const TFixTextBatch& batch, const TTextFix& fix) {
  std::string source = batch.SourceOf(fix.Song);
  if (const int track = batch.TrackOf(fix.Song)) source += " #" + std::to_string(track);
  std::printf("%s\t%s\t%s → %s\t(%s, %.2f)\n", source.c_str(), std::string(SongFieldCaption(fix.Field)).c_str(),
              fix.Before.c_str(), fix.After.c_str(), fix.Encoding.c_str(), fix.Confidence);
}

}  // namespace

int FixTextCommand(const std::vector<std::string>& args, TConsoleInterface& ui) {
  TFixTextOptions options;
  if (const std::string error = ParseFixTextOptions(args, options); !error.empty()) return UsageError(error);
  TFixTextBatch batch;
  for (const std::string& path : options.Paths) {
    if (DirectoryExists(path))
      batch.AddFolder(path);
    else
      batch.AddFile(path);
  }
  const std::vector<TTextFix> fixes = batch.Find(options.MinConfidence);
  // Every fix found is printed, in dry runs as well, before anything is written.
  for (const TTextFix& fix : fixes) (options.Json ? PrintJson : PrintLine)(batch, fix);
  // Without --dry-run the same list that was printed is written.
  if (!options.DryRun) batch.Write(fixes);
  // The heading of the failure report depends on whether files were written.
  ReportFailures(options.DryRun ? kUnreadTitle : std::string_view("Не удалось прочитать или сохранить"),
                 batch.Failures(), ui);
  // Any failure from adding, reading or writing makes the exit status a failure.
  return batch.Failures().Empty() ? kExitOk : kExitFailed;
}

}  // namespace bd::cli
