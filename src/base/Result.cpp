/*
 * Turns error codes into messages the user can read and gathers a batch's failed files into one
 * text.
 */
#include "base/Result.h"

#include <cstring>

namespace bd {

std::string SystemErrorMessage(int error) {
  switch (error) {
    case kNotRegularFile: return "не обычный файл";
    case kReadOnlyFile: return "файл только для чтения";
    case kDamagedFile: return "повреждена структура файла";
  }
  // Any other value is taken as an errno and gets the system's message.
  return std::strerror(error);
}

void TBatchResult::Fail(std::string name, std::string reason) {
  failures_.push_back({std::move(name), std::move(reason)});
}

std::string TBatchResult::Text(std::string_view lineBreak) const {
  std::string text;
  for (const TFileFailure& failure : failures_) {
    text += lineBreak;
    text += failure.Name;
    if (!failure.Reason.empty()) text += " (" + failure.Reason + ")";
  }
  return text;
}

}  // namespace bd
