#pragma once
// Songs told by their sound: the fingerprint calculator "fpcalc" (Debian package
// libchromaprint-tools) reads the audio file, and the AcoustID service answers with
// the MusicBrainz recordings that match the fingerprint.

#include "base/LongJob.h"
#include "online/HttpClient.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

struct TAcoustIDTrack {
  std::string MBID;  // the recording's MusicBrainz identifier
  std::string Title;
  std::string Artist;
};

struct TFingerPrint {
  std::string FingerPrint;
  uint16_t Duration = 0;  // whole seconds
};

// Reads the calculator's "DURATION=" and the "FINGERPRINT=" line after it; false when
// either is missing or the duration is not a number from 1 to 65535.
bool ReadFingerPrint(std::string_view output, TFingerPrint& result);

// The recordings of the best match of a lookup answer that have a title and an artist,
// in answer order; none for an answer that is not JSON, whose status is not "ok" or
// that has no result.
std::vector<TAcoustIDTrack> ReadAcoustIDTracks(std::string_view json);

// The lookup's path and query on the service.
std::string AcoustIDLookupPath(std::string_view clientKey, const TFingerPrint& print);

// What the client needs of the settings, read on the interface thread before its
// worker starts.
struct TAcoustIDService {
  THttpRequest Request;  // the service's address, the User-Agent, time-outs and rate
  std::string ClientKey;
  // Throws EOnlineError naming the setting when the client key (or the project
  // address of the User-Agent) is missing.
  static TAcoustIDService FromSettings();
};

// The client; it belongs to the worker thread that made it (one per file of the track
// search). `control` cancels the calculator and the request.
class TAcoustID {
 public:
  TAcoustID(TAcoustIDService service, const TJobControl& control) : service_(std::move(service)), control_(control) {}

  // Runs the calculator over the file; false when the file is missing or nothing
  // usable came out. Throws EOnlineError when the calculator is not installed.
  bool GetFingerPrint(const std::string& fileName);
  // Builds the lookup address, from the file's fingerprint or (empty name) the one held.
  bool GetURL(const std::string& fileName);
  // Asks the service; true when a recording was found. An empty name uses the address
  // built before ("Not URL" when there is none). Failed requests throw EOnlineError
  // (with the service's own words when it gave any), a cancel EOnlineCancelled.
  bool Lookup(const std::string& fileName);

  // A fingerprint computed before (the calculator's output kept), instead of running it.
  void SetFingerPrint(TFingerPrint print) { print_ = std::move(print); }
  const TFingerPrint& FingerPrint() const { return print_; }
  const std::string& URL() const { return url_; }
  const std::string& JsonRespond() const { return jsonRespond_; }
  const std::vector<TAcoustIDTrack>& Tracks() const { return tracks_; }

 private:
  TAcoustIDService service_;
  const TJobControl& control_;
  TFingerPrint print_;
  std::string url_;
  std::string jsonRespond_;
  std::vector<TAcoustIDTrack> tracks_;
};

}  // namespace bd
