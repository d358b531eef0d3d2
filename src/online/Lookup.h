#pragma once
// The fetch object: one GET on a worker thread while the interface thread goes on.
// The worker's answer is delivered on the interface thread, when its waiting loop
// next asks `IsLookup`; a stopped request delivers nothing, and its worker is cut off
// and let go without making the caller wait.

#include "base/LongJob.h"
#include "base/Progress.h"
#include "online/HttpClient.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bd {

class TLookup {
 public:
  TLookup();
  // Waits for stopped workers, which end within milliseconds.
  ~TLookup();
  TLookup(const TLookup&) = delete;
  TLookup& operator=(const TLookup&) = delete;

  // Starts the GET and returns at once. One request at a time.
  void Get(THttpRequest request);
  // Forgets the running request: nothing of it is ever delivered.
  void Stop();

  // True until the request has finished or been stopped. On the interface thread:
  // a finished request's answer is taken over here.
  bool IsLookup();
  // The waiting loop: every 10 ms the interface handles its events; once `cancelled`
  // holds, the request is stopped. False when it was cancelled.
  bool Wait(const std::function<bool()>& cancelled);
  // The same with the progress dialog's cancel.
  bool Wait(const TProgress& progress = Progress());

  int ErrorCode() const { return errorCode_; }
  // The body of the last finished request.
  const std::string& Stream() const { return stream_; }
  // Lower-cased: the charset an HTML page declares in its head, else the one of the
  // Content-Type header; empty when none.
  const std::string& CharSet() const { return charSet_; }
  // The body as text, decoded by the fetch object's rules (see DecodeLookupBody).
  std::string Text() const;
  // Words for the last failure.
  const std::string& ErrorMessage() const { return errorMessage_; }

 private:
  void Deliver(const THttpResponse& response);
  void ReleaseFinishedStopped();

  std::unique_ptr<TLongJob<THttpResponse>> job_;
  std::vector<std::unique_ptr<TLongJob<THttpResponse>>> stopped_;
  int errorCode_ = 0;
  std::string stream_;
  std::string charSet_;
  std::string errorMessage_;
};

}  // namespace bd
