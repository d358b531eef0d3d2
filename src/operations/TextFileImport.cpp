/*
 * Reads the whole file as bytes, decodes them as text and splits the text into lines, giving the
 * system's message on a read failure.
 */
#include "operations/TextFileImport.h"

#include "base/SafeFile.h"
#include "base/Stream.h"
#include "base/Text.h"

namespace bd {

bool LoadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::string bytes;
  int readError = 0;
  if (!ReadFileBytes(path, bytes, &readError)) {
    error = SystemErrorMessage(readError);
    return false;
  }
  lines = text::SplitLines(text::DecodeTextFile(bytes));
  return true;
}

}  // namespace bd
