/*
 * Turns codec requests into command lines for external programs, runs them, and reports the
 * outcome as a TCodecResult. kTools gives each TCodecTool its program name and the Debian package
 * that missing-tool messages name. Every operation ends in RunTool, which starts the program with
 * LC_ALL=C set, feeds its output to a TToolProgress parser that forwards percentages to the
 * caller, and accepts the result only when the program exited well and left a non-empty output
 * file. Option texts for AAC and WMA encoders are translated here into ffmpeg average bit-rate
 * arguments. CD-frame times are also formatted as flac range options.
 */
#include "convert/AudioConverter.h"

#include "base/ConsoleProcess.h"
#include "base/Text.h"
#include "convert/ToolProgress.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace bd {
namespace {

// Program is the name searched for and run; an empty Package selects the message that says Debian
// has no package for it.
struct TToolInfo {
  std::string_view Program;
  std::string_view Package;  // Debian's, empty when Debian has none
};

// Indexed by the TCodecTool value, so its order must follow the enum's order, Lame first and Mac
// last.
constexpr std::array<TToolInfo, 10> kTools = {{
    {"lame", "lame"},
    {"flac", "flac"},
    {"oggenc", "vorbis-tools"},
    {"oggdec", "vorbis-tools"},
    {"faad", "faad"},
    {"sox", "sox"},
    {"shntool", "shntool"},
    {"ffmpeg", "ffmpeg"},
    {"ffprobe", "ffmpeg"},
    {"mac", ""},
}};

const TToolInfo& InfoOf(TCodecTool tool) { return kTools[static_cast<size_t>(tool)]; }

// The tool's last line, as the reason of its failure.
std::string LastWords(std::string_view output) {
  // Trailing space is trimmed first so that a final newline does not leave an empty last line:
  // "x\nerror: bad\n" gives "error: bad".
  std::string_view rest = text::TrimRight(output);
  const size_t lineStart = rest.find_last_of("\r\n");
  std::string_view line = text::Trim(lineStart == std::string_view::npos ? rest : rest.substr(lineStart + 1));
  // The line is kept to at most 300 bytes, and text that is not valid UTF-8 is read as Latin-1.
  if (line.size() > 300) line = line.substr(0, 300);
  return text::IsValidUtf8(line) ? std::string(line) : text::FromLatin1(line);
}

// The error_code overloads make a missing or unreadable path count as false instead of throwing.
bool NonEmptyFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error) && std::filesystem::file_size(path, error) > 0;
}

// Removing a file that does not exist is not an error here.
void RemoveQuietly(const std::string& path) {
  std::error_code error;
  std::filesystem::remove(path, error);
}

// Only Missing sets ToolMissing, so callers can tell an absent program from one that ran and
// failed.
TCodecResult Failure(std::string message) { return {TCodecStatus::Failed, std::move(message), false}; }

TCodecResult Missing(TCodecTool tool) { return {TCodecStatus::Failed, MissingToolMessage(tool), true}; }

// Runs the tool; its output file `target` counts only when the tool ended well and
// left it non-empty, and is removed otherwise.
TCodecResult RunTool(TCodecTool tool, const std::vector<std::string>& arguments, const std::string& target,
                     const TToolProgress::TLinePercent& percent, const TCodecRun& run) {
  // The program name is the first argument, followed by the caller's arguments.
  TConsoleCommand command{{std::string(InfoOf(tool).Program)}, {}, {"LC_ALL=C"}};
  command.Argv.insert(command.Argv.end(), arguments.begin(), arguments.end());
  // The percent function reads the program's output, and each value found goes to run.OnPercent if
  // one is set.
  TToolProgress progress(percent, [&run](int value) {
    if (run.OnPercent) run.OnPercent(value);
  });
  // Output chunks go to the parser as they arrive, and run.Control lets a stop end the program.
  const TConsoleResult result =
      RunConsoleTool(command, [&progress](std::string_view chunk) { progress.Feed(chunk); }, run.Control);
  // A program that was not found or could not start returns before any output file is touched. A
  // cancelled run removes its partial target and returns Stopped with no message.
  switch (result.Status) {
    case TConsoleStatus::NotFound:
      return Missing(tool);
    case TConsoleStatus::StartFailed:
      return Failure("не удалось запустить " + std::string(InfoOf(tool).Program) + ": " + result.Error);
    case TConsoleStatus::Cancelled:
      RemoveQuietly(target);
      return {TCodecStatus::Stopped, {}, false};
    case TConsoleStatus::Finished:
      break;
  }
  // A nonzero exit, or a missing or empty target, counts as failure and removes the target. The
  // message is the program's last line, or its exit code when it printed nothing.
  if (!result.Succeeded() || !NonEmptyFile(target)) {
    RemoveQuietly(target);
    const std::string words = LastWords(result.Output);
    return Failure(words.empty()
                       ? std::string(InfoOf(tool).Program) + ": код завершения " + std::to_string(result.ExitCode)
                       : words);
  }
  // The progress is finished only on success.
  progress.Finish();
  return {TCodecStatus::Done, {}, false};
}

// Tools that print a percentage in their lines share the PercentInLine parser.
TCodecResult RunPercentTool(TCodecTool tool, const std::vector<std::string>& arguments, const std::string& target,
                            const TCodecRun& run) {
  return RunTool(tool, arguments, target, PercentInLine, run);
}

// Only the source's first audio stream is mapped and its metadata dropped. -y overwrites the
// target and -nostdin keeps ffmpeg from reading input. The caller's output options come after the
// input, and the target comes last.
TCodecResult RunFfmpeg(const std::string& source, const std::vector<std::string>& output, const std::string& target,
                       const TCodecRun& run) {
  std::vector<std::string> arguments = {"-hide_banner", "-nostdin", "-y",           "-i", source,
                                        "-map",         "0:a:0",    "-map_metadata", "-1"};
  arguments.insert(arguments.end(), output.begin(), output.end());
  arguments.push_back(target);
  return RunTool(TCodecTool::Ffmpeg, arguments, target, TFfmpegPercent(), run);
}

// The whole text must be the number: "128" gives 128, while "128k" or "" gives -1. A leading minus
// is accepted, so callers reject negative values themselves.
int FirstNumber(std::string_view text) {
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

// The value of an option given as "-b128" or as "-b 128"; empty when absent.
std::string_view OptionValue(const std::vector<std::string>& words, std::string_view option) {
  // The first matching word wins. {"-b", "128"} and {"-b128"} both give "128", and "-b" as the
  // last word with nothing after it is passed over. The returned view points into `words`, which
  // must outlive it.
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == option && i + 1 < words.size()) return words[i + 1];
    if (words[i].size() > option.size() && words[i].starts_with(option))
      return std::string_view(words[i]).substr(option.size());
  }
  return {};
}

// 128 becomes {"-b:a", "128k"}.
std::vector<std::string> AverageBitRate(int kbits) { return {"-b:a", std::to_string(kbits) + "k"}; }

// The average bit rates of stereo 44.1 kHz music at each step of the Apple encoder's
// true-VBR scale (0, 9, ..., 127) and at each tenth of Nero's quality.
constexpr std::array<int, 15> kAppleStepKbits = {40, 45, 55, 75, 85, 100, 115, 135, 150, 165, 195, 225, 250, 280, 320};
// Indexed by ten times Nero's quality: 0.5 gives index 5, so 160 kbit/s.
constexpr std::array<int, 11> kNeroTenthKbits = {32, 48, 64, 96, 128, 160, 192, 224, 256, 288, 320};

// WMA quality 10 … 98 as a WMA 2 bit rate.
int WmaQualityKbits(int quality) {
  // Each pair is the least quality and the rate it earns.
  constexpr std::array<std::pair<int, int>, 6> kSteps = {
      {{10, 48}, {25, 64}, {50, 128}, {75, 160}, {90, 192}, {98, 256}}};
  // The last threshold reached wins, so 60 gives 128, 95 gives 192, and anything below 10 still
  // gives 48.
  int kbits = kSteps.front().second;
  for (const auto& [least, rate] : kSteps)
    if (quality >= least) kbits = rate;
  return kbits;
}

// The PCM sample format that keeps a lossless source's sample size.
std::string PcmCodecFor(const std::string& source, const TCodecRun& run) {
  // ffprobe prints the first audio stream's bits_per_raw_sample and bits_per_sample as one CSV
  // line, such as "24,0". The probe's status is not looked at, so empty output leaves bits at 0.
  const TConsoleResult probe = RunConsoleCapture({{std::string(InfoOf(TCodecTool::FfProbe).Program), "-v", "error",
                                                   "-select_streams", "a:0", "-show_entries",
                                                   "stream=bits_per_raw_sample,bits_per_sample", "-of", "csv=p=0",
                                                   source},
                                                  {},
                                                  {}},
                                                 run.Control);
  int bits = 0;
  // The larger field wins, and fields that are not plain numbers give -1 and do not count.
  for (const std::string& field : text::Split(text::Trim(probe.Output), ','))
    bits = std::max(bits, FirstNumber(text::Trim(field)));
  // 24 bits gives pcm_s24le, 32 gives pcm_s32le, and 16 or an unknown size falls to pcm_s16le.
  if (bits > 24) return "pcm_s32le";
  if (bits > 16) return "pcm_s24le";
  return "pcm_s16le";
}

}  // namespace

std::string_view ToolProgram(TCodecTool tool) { return InfoOf(tool).Program; }

// A tool counts as installed when FindExecutable returns a non-empty path.
bool ToolInstalled(TCodecTool tool) { return !FindExecutable(InfoOf(tool).Program).empty(); }

std::string MissingToolMessage(TCodecTool tool) {
  const TToolInfo& info = InfoOf(tool);
  // Only mac has an empty package in kTools.
  if (info.Package.empty())
    return "не найдена программа «" + std::string(info.Program) +
           "» (Monkey's Audio): в Debian её нет, установите консольный кодер Monkey's Audio (mac) с сайта "
           "автора формата";
  return "не найдена программа «" + std::string(info.Program) + "»: установите пакет Debian «" +
         std::string(info.Package) + "» (apt install " + std::string(info.Package) + ")";
}

// ALAC, WMA and AAC are all made by ffmpeg, and WAV needs no encoder, so it gives none.
std::optional<TCodecTool> EncoderOf(TConvertTarget target) {
  switch (target) {
    case TConvertTarget::Mp3:
      return TCodecTool::Lame;
    case TConvertTarget::Flac:
      return TCodecTool::Flac;
    case TConvertTarget::Ape:
      return TCodecTool::Mac;
    case TConvertTarget::Ogg:
      return TCodecTool::OggEnc;
    case TConvertTarget::Alac:
    case TConvertTarget::Wma:
    case TConvertTarget::Aac:
      return TCodecTool::Ffmpeg;
    case TConvertTarget::Wav:
      break;
  }
  return std::nullopt;
}

std::optional<std::string> TargetUnavailable(TConvertTarget target) {
  const std::optional<TCodecTool> encoder = EncoderOf(target);
  // A target with no encoder, such as WAV, is always available.
  if (encoder && !ToolInstalled(*encoder)) return MissingToolMessage(*encoder);
  return std::nullopt;
}

TCodecResult DecodeMp3(const std::string& source, const std::string& target, const TCodecRun& run) {
  return RunPercentTool(TCodecTool::Lame, {"--decode", source, target}, target, run);
}

TCodecResult DecodeOgg(const std::string& source, const std::string& target, const TCodecRun& run) {
  return RunPercentTool(TCodecTool::OggDec, {source, "-o", target}, target, run);
}

TCodecResult DecodeFlac(const std::string& source, const std::string& target, const TCodecRun& run,
                        const std::vector<std::string>& range) {
  // -d decodes, -F keeps decoding past errors, and -f overwrites the target. The range options go
  // before the output name and the source.
  std::vector<std::string> arguments = {"-d", "-F", "-f"};
  arguments.insert(arguments.end(), range.begin(), range.end());
  arguments.push_back("--output-name=" + target);
  arguments.push_back(source);
  return RunPercentTool(TCodecTool::Flac, arguments, target, run);
}

TCodecResult DecodeApe(const std::string& source, const std::string& target, const TCodecRun& run) {
  // Without mac, APE decoding falls back to ffmpeg, so a missing mac is reported only for
  // encoding.
  if (!ToolInstalled(TCodecTool::Mac)) return DecodeWithFfmpeg(source, target, run);
  return RunPercentTool(TCodecTool::Mac, {source, target, "-d"}, target, run);
}

TCodecResult DecodeWithFfmpeg(const std::string& source, const std::string& target, const TCodecRun& run) {
  // ffmpeg is checked before PcmCodecFor runs ffprobe on the source.
  if (!ToolInstalled(TCodecTool::Ffmpeg)) return Missing(TCodecTool::Ffmpeg);
  return RunFfmpeg(source, {"-c:a", PcmCodecFor(source, run), "-f", "wav"}, target, run);
}

TCodecResult DecodeAac(const std::string& source, const std::string& target, const TCodecRun& run) {
  return RunPercentTool(TCodecTool::Faad, {source, "-o", target}, target, run);
}

TCodecResult EncodeMp3(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run) {
  // The user's words come first, then the input and output paths that lame takes last.
  std::vector<std::string> arguments = SplitOptionsText(options);
  arguments.push_back(source);
  arguments.push_back(target);
  return RunPercentTool(TCodecTool::Lame, arguments, target, run);
}

TCodecResult EncodeFlac(const std::string& source, const std::string& target, std::string_view options,
                        const TCodecRun& run) {
  // -f lets flac overwrite an existing target, and the user's options follow it.
  std::vector<std::string> arguments = {"-f"};
  for (std::string& word : SplitOptionsText(options)) arguments.push_back(std::move(word));
  arguments.push_back("--output-name=" + target);
  arguments.push_back(source);
  return RunPercentTool(TCodecTool::Flac, arguments, target, run);
}

TCodecResult EncodeAlac(const std::string& source, const std::string& target, const TCodecRun& run) {
  // ALAC is written into the ipod (MP4) container.
  return RunFfmpeg(source, {"-c:a", "alac", "-f", "ipod"}, target, run);
}

TCodecResult EncodeAac(const std::string& source, const std::string& target, std::string_view options,
                       TAACCodec codec, const TCodecRun& run) {
  const std::optional<std::vector<std::string>> rate = FfmpegAacArguments(options, codec);
  // Options that cannot be read fail here, before any program runs.
  if (!rate) return Failure("параметры AAC не поняты: " + std::string(options));
  std::vector<std::string> output = {"-c:a", "aac"};
  output.insert(output.end(), rate->begin(), rate->end());
  output.insert(output.end(), {"-f", "ipod"});
  return RunFfmpeg(source, output, target, run);
}

TCodecResult EncodeApe(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run) {
  // mac takes the source and target first and its options after them.
  std::vector<std::string> arguments = {source, target};
  for (std::string& word : SplitOptionsText(options)) arguments.push_back(std::move(word));
  return RunPercentTool(TCodecTool::Mac, arguments, target, run);
}

TCodecResult EncodeOgg(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run) {
  std::vector<std::string> arguments = SplitOptionsText(options);
  arguments.insert(arguments.end(), {source, "-o", target});
  return RunPercentTool(TCodecTool::OggEnc, arguments, target, run);
}

TCodecResult EncodeWma(const std::string& source, const std::string& target, std::string_view options,
                       const TCodecRun& run) {
  const std::optional<std::vector<std::string>> rate = FfmpegWmaArguments(options);
  // A lossless request ("-c lsl") gets its own message, because FfmpegWmaArguments returns none
  // for it just as for unreadable text.
  if (!rate && OptionValue(SplitOptionsText(options), "-c") == "lsl")
    return Failure("WMA без потерь не поддерживается: в ffmpeg нет такого кодера, выберите другой кодек WMA");
  if (!rate) return Failure("параметры WMA не поняты: " + std::string(options));
  // Every WMA goes out as WMA 2 in an ASF container.
  std::vector<std::string> output = {"-c:a", "wmav2"};
  output.insert(output.end(), rate->begin(), rate->end());
  output.insert(output.end(), {"-f", "asf"});
  return RunFfmpeg(source, output, target, run);
}

TCodecResult ProcessWav(const std::string& source, const std::string& target, const TSoxReshape& reshape,
                        const TCodecRun& run) {
  // sox reads the input, then the output format options, the output file, and the effects, in that
  // order.
  std::vector<std::string> arguments = {source};
  arguments.insert(arguments.end(), reshape.OutputOptions.begin(), reshape.OutputOptions.end());
  arguments.push_back(target);
  arguments.insert(arguments.end(), reshape.Effects.begin(), reshape.Effects.end());
  // This parser never finds a percentage, since sox's progress is not read.
  return RunTool(TCodecTool::Sox, arguments, target, [](std::string_view) { return -1; }, run);
}

TCodecResult SplitWavByCue(const std::string& cueSheet, const std::string& wav, const std::string& folder,
                           const std::string& prefix, const TCodecRun& run) {
  // Success is judged by the first track's file, prefix + "01.wav", being non-empty; the other
  // track files are not checked.
  return RunPercentTool(TCodecTool::ShnTool, {"split", "-O", "always", "-a", prefix, "-d", folder, "-f", cueSheet, wav},
                        folder + "/" + prefix + "01.wav", run);
}

std::optional<std::vector<std::string>> FfmpegAacArguments(std::string_view options, TAACCodec codec) {
  const std::vector<std::string> words = SplitOptionsText(options);
  // "-q 0.5" gives 0 units and 5 tenths, so index 5 and 160k, while "-q 1" gives index 10 and
  // 320k. Only the first digit after the dot is read, so "0.55" counts as 0.5. "1.5" or a missing
  // -q gives none.
  if (codec == TAACCodec::aacNeroCodec) {
    const std::string_view quality = OptionValue(words, "-q");
    const size_t dot = quality.find('.');
    const int units = FirstNumber(quality.substr(0, dot));
    const int tenths = dot == std::string_view::npos ? 0 : FirstNumber(quality.substr(dot + 1, 1));
    if (units < 0 || tenths < 0 || units * 10 + tenths > 10) return std::nullopt;
    return AverageBitRate(kNeroTenthKbits[static_cast<size_t>(units * 10 + tenths)]);
  }
  // A constant rate (-c) is checked first, then -a, then the variable quality -V.
  if (const int kbits = FirstNumber(OptionValue(words, "-c")); kbits > 0) return AverageBitRate(kbits);
  if (const int kbits = FirstNumber(OptionValue(words, "-a")); kbits > 0) return AverageBitRate(kbits);
  const int quality = FirstNumber(OptionValue(words, "-V"));
  if (quality < 0 || quality > 127) return std::nullopt;
  // Up to 71 the step is quality / 9, and above it (quality - 1) / 9: V 64 gives step 7 (135k), V
  // 73 gives 8 (150k), and V 127 gives 14 (320k).
  const int step = quality > 71 ? (quality - 1) / 9 : quality / 9;
  return AverageBitRate(kAppleStepKbits[static_cast<size_t>(std::min(step, 14))]);
}

std::optional<std::vector<std::string>> FfmpegWmaArguments(std::string_view options) {
  const std::vector<std::string> words = SplitOptionsText(options);
  if (OptionValue(words, "-c") == "lsl") return std::nullopt;
  // In VBR mode the quality 0..100 is mapped through WmaQualityKbits. Otherwise -b must give a
  // positive kbit/s rate: "-b 192" gives 192k, and a missing or zero rate gives none.
  if (OptionValue(words, "-m") == "vbr") {
    const int quality = FirstNumber(OptionValue(words, "-q"));
    if (quality < 0 || quality > 100) return std::nullopt;
    return AverageBitRate(WmaQualityKbits(quality));
  }
  const int kbits = FirstNumber(OptionValue(words, "-b"));
  if (kbits <= 0) return std::nullopt;
  return AverageBitRate(kbits);
}

std::string FlacTime(int64_t cdFrames) {
  // 14685 frames is 195 s with 60 frames left, and 60 * 100 / 75 gives 80 hundredths, so
  // "03:15.80".
  const int64_t seconds = cdFrames / 75;
  const int64_t hundredths = cdFrames % 75 * 100 / 75;
  char text[32];
  // Minutes are not wrapped into hours: 75 minutes prints as "75:", since %02lld only sets a
  // minimum width.
  std::snprintf(text, sizeof text, "%02lld:%02lld.%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60), static_cast<long long>(hundredths));
  return text;
}

std::vector<std::string> FlacRangeOptions(int64_t startFrame, std::optional<int64_t> nextStartFrame) {
  // --skip is always given, and --until only when a next start exists, so the last track runs to
  // the end of the file.
  std::vector<std::string> options = {"--skip=" + FlacTime(startFrame)};
  if (nextStartFrame) options.push_back("--until=" + FlacTime(*nextStartFrame));
  return options;
}

}  // namespace bd
