#pragma once
// The codec operations: each runs one external tool with its command line, watches its
// percentage, and succeeds when the tool ended well and left its output file. Tools are
// found on PATH: lame, flac, oggenc and oggdec (vorbis-tools), faad, sox, shntool,
// ffmpeg (AAC, ALAC, WMA and MP4 decoding), and mac for Monkey's Audio when the user
// has one. A failed or stopped operation leaves no output file.
//
// Paths handed in are passed to the tools as single arguments; callers give absolute
// paths so that no name can look like an option.

#include "base/LongJob.h"
#include "convert/ConvertOptions.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

enum class TCodecTool { Lame, Flac, OggEnc, OggDec, Faad, Sox, ShnTool, Ffmpeg, FfProbe, Mac };

std::string_view ToolProgram(TCodecTool tool);
bool ToolInstalled(TCodecTool tool);
// Russian, naming the Debian package to install (or, for mac, that Debian has none).
std::string MissingToolMessage(TCodecTool tool);

// The tool that encodes the target (none for WAV).
std::optional<TCodecTool> EncoderOf(TConvertTarget target);
// The missing-tool message of the target's encoder, or none when it can run.
std::optional<std::string> TargetUnavailable(TConvertTarget target);

enum class TCodecStatus { Done, Failed, Stopped };

struct TCodecResult {
  TCodecStatus Status = TCodecStatus::Failed;
  // Failed: what went wrong, in words for the report (a missing tool's message, or the
  // tool's last words).
  std::string Message;
  bool ToolMissing = false;  // the tool is not installed; Message names its package
  bool Ok() const { return Status == TCodecStatus::Done; }
};

// How an operation reports its percentage (0 to 100, per tool run) and hears a stop.
struct TCodecRun {
  const TJobControl* Control = nullptr;
  std::function<void(int percent)> OnPercent;
};

TCodecResult DecodeMp3(const std::string& source, const std::string& target, const TCodecRun& run);
TCodecResult DecodeOgg(const std::string& source, const std::string& target, const TCodecRun& run);
// `range`: empty, or FlacRangeOptions of a track.
TCodecResult DecodeFlac(const std::string& source, const std::string& target, const TCodecRun& run,
                        const std::vector<std::string>& range = {});
// mac, or ffmpeg where mac is missing.
TCodecResult DecodeApe(const std::string& source, const std::string& target, const TCodecRun& run);
// ALAC or AAC in MP4, WMA, and whatever else ffmpeg reads (Opus, AIFF); the WAV keeps
// the sample size of a lossless source.
TCodecResult DecodeWithFfmpeg(const std::string& source, const std::string& target, const TCodecRun& run);
TCodecResult DecodeAac(const std::string& source, const std::string& target, const TCodecRun& run);

TCodecResult EncodeMp3(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run);
// Fails also for an empty output.
TCodecResult EncodeFlac(const std::string& source, const std::string& target, std::string_view options,
                        const TCodecRun& run);
TCodecResult EncodeAlac(const std::string& source, const std::string& target, const TCodecRun& run);
TCodecResult EncodeAac(const std::string& source, const std::string& target, std::string_view options,
                       TAACCodec codec, const TCodecRun& run);
TCodecResult EncodeApe(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run);
TCodecResult EncodeOgg(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run);
TCodecResult EncodeWma(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run);
// sox: channels, rate and sample size; no percentage.
TCodecResult ProcessWav(const std::string& source, const std::string& target, const TSoxReshape& reshape,
                        const TCodecRun& run);

// shntool: the WAV cut at the sheet's tracks into `folder` as `prefix` + "01.wav",
// `prefix` + "02.wav" ... (and `prefix` + "00.wav" for audio before the first track).
TCodecResult SplitWavByCue(const std::string& cueSheet, const std::string& wav, const std::string& folder,
                           const std::string& prefix, const TCodecRun& run);

// The encoders' option texts as ffmpeg arguments (the encoders they stand for do not
// exist here). AAC: "-c<kbit/s>" constant, "-V<0..127>" variable quality and Nero's
// "-q <0..1>" become an average bit rate; WMA: "-b<kbit/s>" and "-q<quality>" become
// a WMA 2 bit rate. None for what ffmpeg cannot make (WMA lossless) or cannot read.
std::optional<std::vector<std::string>> FfmpegAacArguments(std::string_view options, TAACCodec codec);
std::optional<std::vector<std::string>> FfmpegWmaArguments(std::string_view options);

// A time in CD frames (1/75 s) as flac's range options take it: "mm:ss.hh", the
// hundredths truncated (3 min 15 s 60 frames: "03:15.80").
std::string FlacTime(int64_t cdFrames);
// " --skip=" the start and, unless the track is the last, " --until=" the next start.
std::vector<std::string> FlacRangeOptions(int64_t startFrame, std::optional<int64_t> nextStartFrame);

}  // namespace bd
