#pragma once
// Failures of the online clients. A client throws them with a message a person can
// read; the windows show it after their own prefix.

#include <stdexcept>
#include <string>

namespace bd {

class EOnlineError : public std::runtime_error {
 public:
  // `code`: the request's error code (HTTP status, socket error number), 0 when the
  // failure is not the request's (a missing setting, an answer that cannot be read).
  explicit EOnlineError(const std::string& message, int code = 0) : std::runtime_error(message), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// The user cancelled the wait; nothing is to be shown.
class EOnlineCancelled : public EOnlineError {
 public:
  EOnlineCancelled() : EOnlineError("Отменено пользователем") {}
};

}  // namespace bd
