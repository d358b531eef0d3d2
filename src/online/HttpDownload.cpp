/*
 * Streams the body of a GET into a replacement file while the calling thread waits. The body sink
 * runs on the fetching thread and shares only the atomic counters and the write error of
 * TDownloadState with the polling loop, which handles interface events every 10 ms and reports
 * progress. Once the job ends, the outcome is judged in a fixed order: cancellation first, then a
 * file write error, then the HTTP result. The replacement file is committed only when all three
 * pass.
 */
#include "online/HttpDownload.h"

#include "base/SafeFile.h"
#include "base/UserInterface.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace bd {
namespace {

TDownloadResult FileError(int error) {
  TDownloadResult result;
  result.ErrorCode = error;
  result.ErrorMessage = "Не удалось записать файл: " + std::string(std::strerror(error));
  return result;
}

// What the fetching thread writes and the interface thread reads.
struct TDownloadState {
  TFileStream* File = nullptr;
  std::atomic<int64_t> Received{0};
  std::atomic<int64_t> Expected{0};
  std::atomic<int> WriteError{0};
};

THttpRequest::TBodySink SinkInto(TDownloadState& state) {
  return [&state](std::string_view bytes, int64_t expected) {
    // Stored on every chunk, so the progress callback always sees the latest announced size.
    state.Expected.store(expected);
    if (state.File->Write(bytes.data(), bytes.size()) != bytes.size()) {
      // A short write with no error recorded by the stream still yields EIO. A zero here would let
      // DownloadToFile treat the failed transfer as a success of the request.
      state.WriteError.store(state.File->LastError() ? state.File->LastError() : EIO);
      return false;
    }
    state.Received.fetch_add(static_cast<int64_t>(bytes.size()));
    return true;
  };
}

}  // namespace

TDownloadResult DownloadToFile(THttpRequest request, const std::string& path, const TDownloadProgress& progress) {
  int error = 0;
  std::unique_ptr<TReplacementFile> target = TReplacementFile::Create(path, &error);
  if (!target) return FileError(error);
  TDownloadState state;
  state.File = &target->Stream();
  request.BodySink = SinkInto(state);
  // Retries are switched off here, so a 429 or 503 ends the download with that status.
  request.MaxRetries = 0;  // a body half written cannot be asked for again
  TLongJob<THttpResponse> job([&request](TJobControl& control) { return HttpGet(request, control); });
  while (!job.Finished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ProcessMessages();
    if (progress && !progress(state.Received.load(), state.Expected.load())) job.RequestStop();
  }
  const THttpResponse response = job.Wait();
  TDownloadResult result;
  // Filled in before the checks, so a cancelled result also reports how many bytes arrived.
  result.Bytes = state.Received.load();
  if (response.Cancelled) {
    result.Cancelled = true;
    return result;
  }
  // Returning false from the sink makes HttpGet fail too, so the file's errno is checked before
  // the response and takes precedence over the request's error code.
  if (state.WriteError.load() != 0) return FileError(state.WriteError.load());
  if (!response.Ok()) {
    result.ErrorCode = response.ErrorCode;
    result.ErrorMessage = response.ErrorMessage;
    return result;
  }
  // The commit itself can fail without an error code, and EIO keeps the result from reading as Ok
  // in that case.
  if (!target->Commit(&error)) return FileError(error ? error : EIO);
  return result;
}

}  // namespace bd
