#include "operations/TextFileImport.h"

#include "base/SafeFile.h"
#include "base/Stream.h"
#include "base/Text.h"

namespace bd {

bool LoadTextFileLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  int openError = 0;
  const auto file = TFileStream::Open(path, TOpenMode::Read, &openError);
  if (!file) {
    error = SystemErrorMessage(openError);
    return false;
  }
  std::string bytes;
  if (!file->ReadBytes(bytes, static_cast<size_t>(file->Size()))) {
    error = SystemErrorMessage(file->LastError());
    return false;
  }
  lines = text::SplitLines(text::DecodeTextFile(bytes));
  return true;
}

}  // namespace bd
