#include "base/FileChangeHook.h"

namespace bd {
namespace {

thread_local TFileChangeListener* currentListener = nullptr;

}  // namespace

TListenToFileChanges::TListenToFileChanges(TFileChangeListener& listener) : previous_(currentListener) {
  currentListener = &listener;
}

TListenToFileChanges::~TListenToFileChanges() { currentListener = previous_; }

TFileChangeListener* FileChangeListener() { return currentListener; }

int NotifyBeforeMove(const std::string& source, const std::string& target) {
  return currentListener != nullptr ? currentListener->BeforeMove(source, target) : 0;
}

}  // namespace bd
