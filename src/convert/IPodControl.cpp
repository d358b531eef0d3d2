/*
 * Finds mounted volumes that hold the device's music database by parsing the kernel's mount table
 * text, and unmounts one by running an external tool. FindIPodMountPoints and EjectDevice both
 * work from ParseMountTable's entries.
 */
#include "convert/IPodControl.h"

#include "base/ConsoleProcess.h"
#include "convert/IPodDatabase.h"

#include <fstream>
#include <iterator>

namespace bd {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// The table writes space, tab, new line and backslash as "\040", "\011", "\012", "\134".
std::string DecodeMountField(std::string_view field) {
  std::string decoded;
  decoded.reserve(field.size());
  for (size_t i = 0; i < field.size(); ++i) {
    // A backslash counts as an escape only with three octal digits after it. "\040" becomes 4×8 =
    // 32, a space, and the loop then skips the digits; any other backslash is copied as it is.
    const bool octal = field[i] == '\\' && i + 4 <= field.size() && IsOctal(field[i + 1]) && IsOctal(field[i + 2]) &&
                       IsOctal(field[i + 3]);
    if (!octal) {
      decoded += field[i];
      continue;
    }
    decoded += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
    i += 3;
  }
  return decoded;
}

std::string ToolWords(const TConsoleResult& result) {
  // Trailing line ends and spaces are trimmed; when nothing remains, the text names the exit code
  // instead.
  std::string words = result.Output;
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' ')) words.pop_back();
  return words.empty() ? "код завершения " + std::to_string(result.ExitCode) : words;
}

}  // namespace

std::string ReadMountTable(const std::string& path) {
  // A path that cannot be opened yields an empty text, so parsing finds no entries.
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<TMountEntry> ParseMountTable(std::string_view table) {
  std::vector<TMountEntry> entries;
  size_t lineStart = 0;
  while (lineStart < table.size()) {
    size_t lineEnd = table.find('\n', lineStart);
    if (lineEnd == std::string_view::npos) lineEnd = table.size();
    const std::string_view line = table.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    // Fields are split at single spaces: the first is the source, the second the mount point. A
    // line with no space, or a doubled space that leaves an empty point, is skipped. A final line
    // without a line end is still read.
    const size_t sourceEnd = line.find(' ');
    if (sourceEnd == std::string_view::npos) continue;
    const size_t pointEnd = line.find(' ', sourceEnd + 1);
    const std::string_view point = line.substr(sourceEnd + 1, pointEnd == std::string_view::npos
                                                                   ? std::string_view::npos
                                                                   : pointEnd - sourceEnd - 1);
    if (point.empty()) continue;
    entries.push_back({DecodeMountField(line.substr(0, sourceEnd)), DecodeMountField(point)});
  }
  return entries;
}

std::vector<std::string> FindIPodMountPoints(std::string_view table) {
  std::vector<std::string> points;
  for (const TMountEntry& entry : ParseMountTable(table))
    if (HoldsIPodDatabase(entry.MountPoint)) points.push_back(entry.MountPoint);
  return points;
}

TWriteResult EjectDevice(const std::string& mountPoint, std::string_view table) {
  std::string device;
  // The last matching entry wins. Only a source under /dev/ counts as a device, so other sources
  // leave device empty.
  for (const TMountEntry& entry : ParseMountTable(table))
    if (entry.MountPoint == mountPoint && entry.Source.starts_with("/dev/")) device = entry.Source;
  TConsoleCommand command;
  // udisksctl is used only when both a device and the tool were found; otherwise umount takes the
  // mount point.
  if (!device.empty() && !FindExecutable("udisksctl").empty())
    command.Argv = {"udisksctl", "unmount", "-b", device};
  else if (!FindExecutable("umount").empty())
    command.Argv = {"umount", mountPoint};
  else
    return TWriteResult::Failure(
        "Не найдены программы udisksctl и umount: установите пакет udisks2 (или mount)");
  const TConsoleResult result = RunConsoleCapture(command);
  if (result.Succeeded()) return TWriteResult::Success();
  // The tool's error text is preferred; without it, its trimmed output or its exit code is used.
  if (!result.Error.empty()) return TWriteResult::Failure(result.Error);
  return TWriteResult::Failure(ToolWords(result));
}

}  // namespace bd
