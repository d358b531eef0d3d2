#include "convert/ConvertJob.h"

#include "base/Result.h"
#include "convert/AudioConverter.h"
#include "convert/WavCut.h"
#include "convert/WorkFolder.h"
#include "formats/CueSheet.h"
#include "model/CoverImage.h"
#include "model/CueSongs.h"
#include "model/FileControl.h"
#include "model/MetaData.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bd {
namespace {

constexpr int kStepsPerTool = 100;

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

std::string Stem(const std::string& path) {
  const std::string name = ExtractFileName(path);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

// "mm:ss:ff" in CD frames; none when malformed.
std::optional<int64_t> CueFrames(std::string_view time) {
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
  char tail = 0;
  if (std::sscanf(std::string(time).c_str(), "%d:%d:%d%c", &minutes, &seconds, &frames, &tail) != 3 ||
      minutes < 0 || seconds < 0 || seconds > 59 || frames < 0 || frames > 74)
    return std::nullopt;
  return (int64_t{minutes} * 60 + seconds) * 75 + frames;
}

// A name from a mask stays below the destination folder: no leading "/", and no "."
// or ".." among its folders.
std::string RelativeName(const std::string& name) {
  std::string safe;
  for (const std::string& part : SplitPath(name)) {
    if (part.empty()) continue;
    if (!safe.empty()) safe += '/';
    safe += part == "." || part == ".." ? "_" : part;
  }
  return safe;
}

void RemoveQuietly(const std::string& path) {
  if (path.empty()) return;
  std::error_code error;
  std::filesystem::remove(path, error);
}

// The result's name, taken by an empty file so no other item or program gets it.
struct TClaim {
  std::string Path;
  std::string Error;        // the name could not be taken: the system's message
  std::string FolderError;  // its folder could not be made: the system's message
};

// The name or, when anything at all has it (a dangling link too), the first free of
// "name (1).ext", "name (2).ext" ...
TClaim ClaimDestination(const std::string& stemPath, std::string_view extension) {
  constexpr int kMostNumbers = 100000;
  TClaim claim;
  std::error_code error;
  std::filesystem::create_directories(ParentFolder(stemPath), error);
  if (error) {
    claim.FolderError = SystemErrorMessage(error.value());
    return claim;
  }
  for (int number = 0; number <= kMostNumbers; ++number) {
    const std::string suffix = number == 0 ? std::string() : " (" + std::to_string(number) + ")";
    const std::string path = stemPath + suffix + std::string(extension);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      claim.Path = path;
      return claim;
    }
    if (errno != EEXIST) break;
  }
  claim.Error = SystemErrorMessage(errno);
  return claim;
}

// A hidden file beside the result that the encoder writes; it takes the result's name
// only once it is complete and tagged.
std::string TemporaryBeside(const std::string& destination, std::string_view extension, int& error) {
  std::string pattern = ParentFolder(destination) + ".bdtag-XXXXXX" + std::string(extension);
  const int fd = mkostemps(pattern.data(), static_cast<int>(extension.size()), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return {};
  }
  close(fd);
  return pattern;
}

// The decoder of a source by its extension; the second one is tried when the first fails.
struct TDecoders {
  TCodecResult (*First)(const std::string&, const std::string&, const TCodecRun&) = nullptr;
  TCodecResult (*Second)(const std::string&, const std::string&, const TCodecRun&) = nullptr;
};

TCodecResult DecodeWholeFlac(const std::string& source, const std::string& target, const TCodecRun& run) {
  return DecodeFlac(source, target, run);
}

TDecoders DecodersOf(const std::string& extension) {
  if (extension == ".mp3") return {DecodeMp3, nullptr};
  if (extension == ".flac") return {DecodeWholeFlac, nullptr};
  if (extension == ".ogg") return {DecodeOgg, DecodeWithFfmpeg};  // Opus and FLAC in Ogg too
  if (extension == ".mp4" || extension == ".m4a" || extension == ".m4b") return {DecodeWithFfmpeg, DecodeAac};
  if (extension == ".ape") return {DecodeApe, nullptr};
  if (extension == ".wma" || extension == ".opus" || extension == ".aif" || extension == ".aiff")
    return {DecodeWithFfmpeg, nullptr};
  return {};
}

// The failure words of the report for a step, keeping a missing tool's own message.
std::string ReasonOf(const TCodecResult& result, const char* stepText) {
  return result.ToolMissing ? result.Message : std::string(stepText);
}

// The decoded image of a single-file album, made once for all its tracks.
struct TDecodedImage {
  std::once_flag Once;
  TCodecResult Result;
  std::string Wav;
  std::optional<TPcmLayout> Layout;
  std::vector<size_t> Items;
};

enum TPart { kDecoding = 0, kEncoding = 1 };

// Each item's decoding and encoding percentages, summed into the job's progress.
class TJobProgress {
 public:
  TJobProgress(size_t items, int64_t total, TJobControl& control)
      : percents_(items, {0, 0}), total_(total), control_(control) {
    control_.SetProgress(0, total_);
  }
  // A finished item, converted or not, counts whole.
  void Complete(size_t item, bool encodes) {
    Set(item, kDecoding, kStepsPerTool);
    if (encodes) Set(item, kEncoding, kStepsPerTool);
  }
  void Set(size_t item, int part, int percent) {
    const std::lock_guard lock(mutex_);
    int& current = percents_[item][static_cast<size_t>(part)];
    done_ += percent - current;
    current = percent;
    control_.SetProgress(done_, total_);
  }

 private:
  std::mutex mutex_;
  std::vector<std::array<int, 2>> percents_;
  int64_t done_ = 0;
  int64_t total_;
  TJobControl& control_;
};

class TJobRun {
 public:
  TJobRun(const TConvertSettings& settings, const std::vector<TConvertItem>& items, int64_t totalSteps,
          TJobControl& control, const TConvertEvents& events)
      : settings_(settings),
        items_(items),
        control_(control),
        events_(events),
        progress_(items.size(), totalSteps, control) {
    report_.Results.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      sources_.push_back(AbsolutePath(items[i].Source));
      if (items[i].Range) images_[sources_[i]].Items.push_back(i);
    }
  }

  TConvertReport Run() {
    if (work_.Path().empty()) {
      for (TConvertResult& result : report_.Results)
        result = {TConvertStatus::Failed, {}, "временный файл не создан (" + work_.Error() + ")", {}};
      return report_;
    }
    const size_t threads = std::min(items_.size(), ThreadCount());
    std::vector<std::thread> workers;
    for (size_t i = 1; i < threads; ++i) workers.emplace_back([this] { Work(); });
    Work();
    for (std::thread& worker : workers) worker.join();
    report_.Stopped = control_.StopRequested();
    return report_;
  }

 private:
  size_t ThreadCount() const {
    if (settings_.Jobs > 0) return static_cast<size_t>(settings_.Jobs);
    return std::max(1u, std::thread::hardware_concurrency());
  }

  void Work() {
    size_t index = 0;
    TClaim claim;
    while (NextItem(index, claim)) {
      Notify([&] {
        if (events_.OnStarted) events_.OnStarted(index);
      });
      TConvertResult result = claim.Path.empty() ? TConvertResult{TConvertStatus::Failed, {}, claim.Error, {}}
                                                 : Convert(index, claim.Path);
      if (result.Status != TConvertStatus::Converted) RemoveQuietly(claim.Path);
      if (result.Status != TConvertStatus::Stopped)
        progress_.Complete(index, settings_.Target != TConvertTarget::Wav);
      report_.Results[index] = result;
      Notify([&] {
        if (events_.OnFinished) events_.OnFinished(index, result);
      });
    }
  }

  template <typename Call>
  void Notify(const Call& call) {
    const std::lock_guard lock(eventsMutex_);
    call();
  }

  // Hands out the items in their order and takes each one's name in that order, so
  // numbered names follow the list whatever the threads do. A missing source fails
  // here without a name.
  bool NextItem(size_t& index, TClaim& claim) {
    const std::lock_guard lock(queueMutex_);
    for (;;) {
      if (next_ >= items_.size() || control_.StopRequested() || !report_.FolderError.empty()) return false;
      index = next_++;
      // Only a regular file is read: a pipe named like a song would hold its tool forever.
      if (const int error = RegularFileError(sources_[index])) {
        report_.Results[index] = Failed(error == ENOENT ? "файл не существует" : SystemErrorMessage(error));
        progress_.Complete(index, settings_.Target != TConvertTarget::Wav);
        continue;
      }
      claim = ClaimDestination(DestinationStem(index), TargetExtension(settings_.Target));
      if (claim.FolderError.empty()) return true;
      report_.FolderError = claim.FolderError;
      return false;
    }
  }

  std::string DestinationStem(size_t index) const {
    const TConvertItem& item = items_[index];
    const std::string folder = settings_.UseFolder ? AbsolutePath(settings_.Folder) : ParentFolder(sources_[index]);
    const std::string name = RelativeName(item.Name);
    return JoinPath(folder, name.empty() ? Stem(sources_[index]) : name);
  }

  TCodecRun RunFor(size_t index, TPart part) {
    return {&control_, [this, index, part](int percent) { progress_.Set(index, part, percent); }};
  }

  static TConvertResult Stopped() { return {TConvertStatus::Stopped, {}, {}, {}}; }
  static TConvertResult Failed(std::string reason) { return {TConvertStatus::Failed, {}, std::move(reason), {}}; }
  // What ended an item before its encoding, or none when the step went well.
  using TStepEnd = std::optional<TConvertResult>;

  TConvertResult Convert(size_t index, const std::string& destination) {
    if (const std::optional<std::string> missing = TargetUnavailable(settings_.Target)) return Failed(*missing);
    std::string wav;
    if (TStepEnd end = ObtainWav(index, wav)) return *end;
    if (TStepEnd end = Reshape(index, wav)) return *end;
    return EncodeAndTag(index, wav, destination);
  }

  // The item's audio as a WAV file: the source itself, a track cut from its decoded
  // image, or the source decoded into the work folder.
  TStepEnd ObtainWav(size_t index, std::string& wav) {
    const std::string& source = sources_[index];
    const std::string extension = LowerFileExt(source);
    if (items_[index].Range) return CutTrack(index, wav);
    if (extension == ".wav") {
      wav = source;
      progress_.Set(index, kDecoding, kStepsPerTool);
      return std::nullopt;
    }
    wav = work_.File("item-" + std::to_string(index) + ".wav");
    const TCodecResult decoded = Decode(source, wav, RunFor(index, kDecoding), [&] {
      progress_.Set(index, kDecoding, 0);  // the second decoder starts the bar afresh
    });
    if (decoded.Status == TCodecStatus::Stopped) return Stopped();
    if (!decoded.Ok()) return Failed(ReasonOf(decoded, "временный файл не создан"));
    return std::nullopt;
  }

  template <typename Restart>
  static TCodecResult Decode(const std::string& source, const std::string& wav, const TCodecRun& run,
                             const Restart& restart) {
    const TDecoders decoders = DecodersOf(LowerFileExt(source));
    if (decoders.First == nullptr) return {TCodecStatus::Failed, "временный файл не создан", false};
    TCodecResult result = decoders.First(source, wav, run);
    if (result.Status != TCodecStatus::Failed || decoders.Second == nullptr) return result;
    restart();
    return decoders.Second(source, wav, run);
  }

  TStepEnd CutTrack(size_t index, std::string& wav) {
    TDecodedImage& image = images_.at(sources_[index]);
    std::call_once(image.Once, [&] { DecodeImage(sources_[index], image); });
    if (image.Result.Status == TCodecStatus::Stopped) return Stopped();
    if (!image.Result.Ok()) return Failed(ReasonOf(image.Result, "временный файл не создан"));
    if (!image.Layout) return Failed("временный файл не создан");
    const TImageRange& range = *items_[index].Range;
    const uint32_t rate = image.Layout->SampleRate;
    const int64_t start = SampleAtCdFrame(range.StartFrame, rate);
    const int64_t end = range.EndFrame ? SampleAtCdFrame(*range.EndFrame, rate) : image.Layout->SampleFrames();
    wav = work_.File("item-" + std::to_string(index) + ".wav");
    if (const TWriteResult cut = CutWav(image.Wav, *image.Layout, start, end, wav); !cut)
      return Failed("временный файл не создан (" + cut.Reason() + ")");
    return std::nullopt;
  }

  // Decodes the image once; its percentage moves the decoding part of all its tracks.
  void DecodeImage(const std::string& source, TDecodedImage& image) {
    const TCodecRun run{&control_, [&](int percent) {
                          for (const size_t item : image.Items) progress_.Set(item, kDecoding, percent);
                        }};
    if (LowerFileExt(source) == ".wav") {
      image.Wav = source;
      image.Result = {TCodecStatus::Done, {}, false};
      run.OnPercent(kStepsPerTool);
    } else {
      image.Wav = work_.File("image-" + std::to_string(image.Items.front()) + ".wav");
      image.Result = Decode(source, image.Wav, run, [&] { run.OnPercent(0); });
    }
    if (image.Result.Ok()) {
      const std::lock_guard lock(engineMutex_);
      image.Layout = ReadPcmLayout(image.Wav);
    }
  }

  // sox reshapes the WAV when the target and the choices ask for it.
  TStepEnd Reshape(size_t index, std::string& wav) {
    const TSoxReshape reshape = ReshapeFor(settings_.Target, settings_.Shape, IsMultichannel(items_[index].Song));
    if (reshape.Empty()) return std::nullopt;
    const std::string shaped = work_.File("item-" + std::to_string(index) + "-shaped.wav");
    const TCodecResult result = ProcessWav(wav, shaped, reshape, {&control_, {}});
    if (result.Status == TCodecStatus::Stopped) return Stopped();
    if (!result.Ok()) return Failed(ReasonOf(result, "ошибка обработки Wav файла"));
    if (wav != sources_[index]) RemoveQuietly(wav);
    wav = shaped;
    return std::nullopt;
  }

  TCodecResult Encode(const std::string& wav, const std::string& target, const TCodecRun& run) const {
    const std::string& options = settings_.Options;
    switch (settings_.Target) {
      case TConvertTarget::Wav:
        return CopyWav(wav, target);
      case TConvertTarget::Mp3:
        return EncodeMp3(wav, target, options, run);
      case TConvertTarget::Flac:
        return EncodeFlac(wav, target, options, run);
      case TConvertTarget::Alac:
        return EncodeAlac(wav, target, run);
      case TConvertTarget::Ape:
        return EncodeApe(wav, target, ApeOptionsText(settings_.ApeConvertMode), run);
      case TConvertTarget::Ogg:
        return EncodeOgg(wav, target, options, run);
      case TConvertTarget::Wma:
        return EncodeWma(wav, target, options, run);
      case TConvertTarget::Aac:
        return EncodeAac(wav, target, options, settings_.AacCodec, run);
    }
    return {TCodecStatus::Failed, "ошибка конвертирования", false};
  }

  static TCodecResult CopyWav(const std::string& wav, const std::string& target) {
    std::error_code error;
    std::filesystem::copy_file(wav, target, std::filesystem::copy_options::overwrite_existing, error);
    if (!error) return {TCodecStatus::Done, {}, false};
    return {TCodecStatus::Failed, SystemErrorMessage(error.value()), false};
  }

  // Encodes into a hidden file beside the result, tags it, carries the cover over and
  // only then gives it the result's name.
  TConvertResult EncodeAndTag(size_t index, const std::string& wav, const std::string& destination) {
    const std::string_view extension = TargetExtension(settings_.Target);
    int error = 0;
    const std::string temporary = TemporaryBeside(destination, extension, error);
    if (temporary.empty()) return Failed(SystemErrorMessage(error));
    const TCodecResult encoded = Encode(wav, temporary, RunFor(index, kEncoding));
    if (wav != sources_[index]) RemoveQuietly(wav);
    if (encoded.Status == TCodecStatus::Stopped) {
      RemoveQuietly(temporary);
      return Stopped();
    }
    if (!encoded.Ok()) {
      RemoveQuietly(temporary);
      const bool toolWords = settings_.Target == TConvertTarget::Flac || encoded.ToolMissing ||
                             settings_.Target == TConvertTarget::Wav;
      return Failed(toolWords ? encoded.Message : "ошибка конвертирования");
    }
    TConvertResult result{TConvertStatus::Converted, destination, {}, TagAndCover(index, temporary)};
    if (!TakeName(temporary, destination, error)) {
      RemoveQuietly(temporary);
      return Failed(SystemErrorMessage(error));
    }
    return result;
  }

  std::string TagAndCover(size_t index, const std::string& file) {
    const std::lock_guard lock(engineMutex_);
    const TWriteResult tags = WriteSong(file, items_[index].Song);
    if (!tags) return "теги не записаны: " + tags.Reason();
    TCoverImage cover;
    if (!LoadCover(sources_[index], cover)) return {};
    const TWriteResult stored = SetCover(file, cover);
    return stored ? std::string() : "обложка не записана: " + stored.Reason();
  }

  // The finished file takes the claimed name with the permissions the claim got.
  static bool TakeName(const std::string& file, const std::string& destination, int& error) {
    struct stat claimed {};
    if (stat(destination.c_str(), &claimed) == 0) chmod(file.c_str(), claimed.st_mode & 07777);
    if (rename(file.c_str(), destination.c_str()) == 0) return true;
    error = errno;
    return false;
  }

  const TConvertSettings& settings_;
  const std::vector<TConvertItem>& items_;
  std::vector<std::string> sources_;
  TJobControl& control_;
  const TConvertEvents& events_;
  TJobProgress progress_;
  TWorkFolder work_;
  std::map<std::string, TDecodedImage> images_;
  std::mutex queueMutex_;
  std::mutex eventsMutex_;
  // The tag engines share the one 8-bit code-page converter: one thread at a time.
  std::mutex engineMutex_;
  size_t next_ = 0;
  TConvertReport report_;
};

}  // namespace

bool TConvertReport::AllConverted() const {
  if (Stopped || !FolderError.empty()) return false;
  return std::all_of(Results.begin(), Results.end(), [](const TConvertResult& result) {
    return result.Status == TConvertStatus::Converted && result.TagError.empty();
  });
}

std::string TConvertReport::Text(const std::vector<TConvertItem>& items) const {
  std::string text;
  for (size_t i = 0; i < Results.size() && i < items.size(); ++i) {
    const TConvertResult& result = Results[i];
    if (result.Status == TConvertStatus::Failed) text += items[i].Source + " (" + result.Reason + ")\r\n";
    if (result.Status == TConvertStatus::Converted && !result.TagError.empty())
      text += items[i].Source + " (" + result.TagError + ")\r\n";
  }
  if (!FolderError.empty()) text += "неудолось создать папку (" + FolderError + ")\r\n";
  return text;
}

TConvertJob::TConvertJob(TConvertSettings settings, std::vector<TConvertItem> items)
    : settings_(std::move(settings)), items_(std::move(items)) {}

int64_t TConvertJob::TotalSteps() const {
  const int64_t perItem = settings_.Target == TConvertTarget::Wav ? kStepsPerTool : 2 * kStepsPerTool;
  return perItem * static_cast<int64_t>(items_.size());
}

TConvertReport TConvertJob::Run(TJobControl& control, const TConvertEvents& events) {
  if (items_.empty()) return {};
  TJobRun run(settings_, items_, TotalSteps(), control, events);
  return run.Run();
}

bool CueSheetItems(const std::string& cueFile, std::vector<TConvertItem>& items) {
  TCueSheet sheet;
  TCueSongs cueSongs;
  TSongs songs;
  if (!sheet.LoadFromFile(cueFile) || !cueSongs.Read(cueFile, songs) || songs.empty()) return false;
  const bool image = !sheet.CueHeader.FileName.empty();
  // A track without a readable INDEX 01 starts where the one before it does; the first
  // starts with the image, so nothing before its INDEX 01 is lost.
  std::vector<int64_t> starts;
  for (const TCueTrack& track : sheet.Tracks)
    starts.push_back(starts.empty() ? 0 : CueFrames(track.Index[1]).value_or(starts.back()));
  items.clear();
  for (size_t i = 0; i < songs.size(); ++i) {
    TConvertItem item{songs[i].FileName, songs[i], {}, std::nullopt};
    if (image) {
      TImageRange range{starts[i], std::nullopt};
      if (i + 1 < starts.size()) range.EndFrame = starts[i + 1];
      item.Range = range;
    }
    items.push_back(std::move(item));
  }
  return true;
}

}  // namespace bd
