/*
 * A listener installed by TListenToFileChanges is seen only on its own thread, and the destructor
 * restores the one it replaced, so scopes nest. NotifyBeforeMove hands moves to the current
 * listener, or returns 0 when there is none.
 */
#include "base/FileChangeHook.h"

#include <cstring>

namespace bd {
namespace {

thread_local TFileChangeListener* currentListener = nullptr;

}  // namespace

TListenToFileChanges::TListenToFileChanges(TFileChangeListener& listener) : previous_(currentListener) {
  currentListener = &listener;
}

TListenToFileChanges::~TListenToFileChanges() { currentListener = previous_; }

TFileChangeListener* FileChangeListener() { return currentListener; }

std::vector<TChangedRun> ChangedRuns(std::string_view now, std::string_view was) {
  constexpr size_t kJoinedGap = 16;
  constexpr size_t kBlock = 64;  // equal bytes are passed this many at a time
  std::vector<TChangedRun> runs;
  for (size_t i = 0; i < now.size();) {
    while (i + kBlock <= now.size() && std::memcmp(now.data() + i, was.data() + i, kBlock) == 0) i += kBlock;
    if (i == now.size()) break;
    if (now[i] == was[i]) {
      ++i;
      continue;
    }
    size_t end = i + 1;
    // The scan stops after 16 equal bytes in a row. Differences at 10 and 20 join into the run
    // {10, 21}, while differences at 10 and 40 give {10, 11} and {40, 41}.
    for (size_t k = end, same = 0; k < now.size() && same < kJoinedGap; ++k) {
      if (now[k] == was[k]) {
        ++same;
      } else {
        same = 0;
        end = k + 1;
      }
    }
    runs.push_back({i, end});
    i = end;
  }
  return runs;
}

int NotifyBeforeMove(const std::string& source, const std::string& target) {
  return currentListener != nullptr ? currentListener->BeforeMove(source, target) : 0;
}

}  // namespace bd
