#pragma once
// Results as values: a write says whether it worked and, when it did not, why, in
// words a person can read; a batch collects the files that failed for any front end.

#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Not an errno value, though it travels like one: the path names a pipe, a socket or a
// device, whose content is no file's.
inline constexpr int kNotRegularFile = 0x10000;
// Nor is this: the file's owner has taken away its write permission.
inline constexpr int kReadOnlyFile = 0x10001;
// Nor this: the file's own structure keeps it from being written (a tag or a chunk that
// claims more than the file holds, an atom cut short), though no system call failed.
inline constexpr int kDamagedFile = 0x10002;

// The system's message for an errno value (or one of the three above), as the user sees it.
std::string SystemErrorMessage(int error);

class TWriteResult {
 public:
  static TWriteResult Success() { return TWriteResult(true, {}); }
  static TWriteResult Failure(std::string reason) { return TWriteResult(false, std::move(reason)); }
  // The system's message for `error`.
  static TWriteResult FromError(int error) { return Failure(SystemErrorMessage(error)); }

  bool Ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty on success.
  const std::string& Reason() const { return reason_; }

 private:
  TWriteResult(bool ok, std::string reason) : ok_(ok), reason_(std::move(reason)) {}
  bool ok_;
  std::string reason_;
};

struct TFileFailure {
  std::string Name;    // as the user knows the file: its name, or its path
  std::string Reason;  // may be empty when only the failure is known
};

// The failures of an operation over many files, shown once at its end.
class TBatchResult {
 public:
  // `name` may also name a step of the batch ("Save error CUE").
  void Fail(std::string name, std::string reason);
  bool Empty() const { return failures_.empty(); }
  const std::vector<TFileFailure>& Failures() const { return failures_; }
  // Every failure as "name (reason)", or the name alone without a reason, each
  // preceded by `lineBreak`, as the warning box lists them after its heading.
  std::string Text(std::string_view lineBreak) const;

 private:
  std::vector<TFileFailure> failures_;
};

}  // namespace bd
