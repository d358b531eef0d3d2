#pragma once
// A process being started holds copies of all our descriptors until it runs its program,
// so a file another thread has just closed stays open in it for that instant. Starts
// hold this lock shared; a look at who else has a file open holds it alone.

#include <shared_mutex>

namespace bd {

inline std::shared_mutex& ProcessStartLock() {
  static std::shared_mutex lock;
  return lock;
}

}  // namespace bd
