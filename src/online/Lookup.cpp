/*
 * Keeps one current job and a list of stopped jobs that stay owned until their workers finish.
 * Every Stop and IsLookup call first drops the stopped jobs that have ended. The answer of the
 * current job is copied into the fields only inside IsLookup, on the caller's thread.
 */
#include "online/Lookup.h"

#include "base/UserInterface.h"
#include "online/HttpText.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace bd {

TLookup::TLookup() = default;

TLookup::~TLookup() { Stop(); }

void TLookup::Get(THttpRequest request) {
  // The previous request is stopped first, so its answer can never overwrite the new one's.
  Stop();
  job_ = std::make_unique<TLongJob<THttpResponse>>(
      [request = std::move(request)](TJobControl& control) { return HttpGet(request, control); });
}

void TLookup::Stop() {
  ReleaseFinishedStopped();
  if (!job_) return;
  job_->RequestStop();
  // The job object is parked, not destroyed, and a later call releases it once Finished holds.
  stopped_.push_back(std::move(job_));
}

bool TLookup::IsLookup() {
  ReleaseFinishedStopped();
  // While a job runs this returns true; with no job it returns false.
  if (!job_ || !job_->Finished()) return static_cast<bool>(job_);
  const THttpResponse response = job_->Wait();
  job_.reset();
  // A failed request is delivered as well, with its error code and message. Only a cancelled one
  // is dropped.
  if (!response.Cancelled) Deliver(response);
  return false;
}

bool TLookup::Wait(const std::function<bool()>& cancelled) {
  while (IsLookup()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ProcessMessages();
    // Checked after each poll. A request that ends in failure still makes Wait return true.
    if (cancelled()) {
      Stop();
      return false;
    }
  }
  return true;
}

bool TLookup::Wait(const TProgress& progress) {
  return Wait([&progress] { return progress.Stop(); });
}

std::string TLookup::Text() const { return DecodeLookupBody(stream_, charSet_); }

void TLookup::Deliver(const THttpResponse& response) {
  stream_ = response.Body;
  errorCode_ = response.ErrorCode;
  errorMessage_ = response.ErrorMessage;
  // A charset declared in the page's meta takes precedence over the Content-Type header.
  charSet_ = CharSetOfHtmlMeta(response.Body);
  if (charSet_.empty()) charSet_ = CharSetOfContentType(response.ContentType);
}

void TLookup::ReleaseFinishedStopped() {
  std::erase_if(stopped_, [](const auto& job) { return job->Finished(); });
}

}  // namespace bd
