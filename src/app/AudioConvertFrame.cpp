/*
 * Holds the conversion frame's state: the chosen target format, one choice index per option list
 * per format, the output folder and the name mask. The folder, the mask and the format are read
 * from and written to the "Convert" settings. Static per-format layer definitions give each option
 * list its items and default. Choices, OptionsText and Shape turn the stored indices into visible
 * lists, a tool options string and a WAV reshaping. Convert gathers the selected rows into items
 * named by the current mask, optionally cuts them from a CUE sheet, and runs them under the
 * progress dialog.
 */
#include "app/AudioConvertFrame.h"

#include "base/BrevantDurovaConfig.h"
#include "base/LongJob.h"
#include "base/UserFolders.h"
#include "base/UserInterface.h"
#include "convert/AudioConverter.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <utility>

namespace bd {
namespace {

using C = TConvertControl;

constexpr std::string_view kSection = "Convert";
constexpr std::string_view kFileNameMask = "<filename>";
// The tracks of one image would all be named after it.
constexpr std::string_view kTrackMask = "<track 2d>-<title>";
constexpr std::string_view kCaption = "Конвертирование";

// One option list: its label, its items (or their numeric values) and its default.
struct TControlDef {
  // Which slot of the format's row in choices_ this list stores its index in.
  C Control;
  const char* Caption;
  std::vector<std::string> Items;
  // Index into Items that a fresh frame starts with.
  int Default;
};

// "0 - качество", "1" ... "9 - размер": a scale whose ends are named.
std::vector<std::string> ScaleItems(int last, const char* firstName, const char* lastName) {
  std::vector<std::string> items;
  for (int i = 0; i <= last; ++i) items.push_back(std::to_string(i));
  if (firstName != nullptr) items.front() += std::string(" - ") + firstName;
  if (lastName != nullptr) items.back() += std::string(" - ") + lastName;
  return items;
}

std::vector<std::string> WithOriginal(std::vector<std::string> items) {
  items.insert(items.begin(), "Из оригинала");
  return items;
}

// The channel lists of the layers are beginnings of the WAV list.
const std::vector<std::string> kChannelItems = {"Из оригинала", "Моно", "Стерео", "Квадро", "5.1", "7.1"};
// Parallel to kChannelItems: a channel choice index maps to its channel count, and 0 ("Из
// оригинала") maps to 0.
constexpr int kChannelCounts[] = {0, 1, 2, 4, 6, 8};
const std::vector<int> kRates = {8000, 12000, 16000, 22050, 44100, 48000, 96000};
const std::vector<int> kBits = {8, 16, 24, 32};
const std::vector<int> kMp3Bitrates = {8, 16, 24, 32, 40, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
const std::vector<int> kWmaBitrates = {32, 48, 64, 80, 96, 128, 160, 192, 256, 320};
const std::vector<int> kWmaQualities = {10, 25, 50, 75, 90, 98};
const std::vector<int> kAacBitrates = {64, 96, 128, 144, 160, 192, 224, 256, 320};
constexpr int kNeroSteps = 10;  // 0 to 1 by 0.1

using T = TConvertTarget;

// Casts the enum straight to an array index, so arrays indexed this way must follow
// TConvertTarget's value order.
size_t Index(T target) { return static_cast<size_t>(target); }

// Takes the first `count` channel names; ChannelsDef(3) offers original, mono and stereo.
std::vector<std::string> ChannelItems(int count) { return {kChannelItems.begin(), kChannelItems.begin() + count}; }

std::vector<std::string> NeroItems() {
  std::vector<std::string> items;
  for (int i = 0; i <= kNeroSteps; ++i)
    items.push_back(std::to_string(i / kNeroSteps) + "." + std::to_string(i % kNeroSteps));
  return items;
}

int IndexOf(const std::vector<int>& values, int value) {
  // Gives the value's position in the list, or the list's size when the value is absent;
  // IndexOf(kMp3Bitrates, 192) is 12.
  return static_cast<int>(std::find(values.begin(), values.end(), value) - values.begin());
}

std::vector<std::string> Values(const std::vector<int>& values) {
  std::vector<std::string> items;
  for (int value : values) items.push_back(std::to_string(value));
  return items;
}

TControlDef ChannelsDef(int count) { return {C::Channels, "Каналы", ChannelItems(count), 0}; }
TControlDef RateDef() { return {C::Rate, "Частота", WithOriginal(Values(kRates)), 0}; }

// Built once on first call. The outer index is the target, and each inner vector is that format's
// lists in display order; only the first layer has Bits.
const std::vector<TControlDef>& LayerDefs(T target) {
  static const std::array<std::vector<TControlDef>, kConvertTargetCount> layers = {{
      {ChannelsDef(6), RateDef(), {C::Bits, "Разрядность", WithOriginal(Values(kBits)), 0}},
      {{C::Mp3Mode, "Режим", {"Постоянный", "Переменный"}, 0},
       {C::Mp3Bitrate, "Битрейт", Values(kMp3Bitrates), IndexOf(kMp3Bitrates, 192)},
       {C::Mp3Quality, "Качество", ScaleItems(9, "качество", "размер"), 5},
       {C::Mp3Channels, "Каналы", {"Из оригинала", "Объеденное стерео", "Стерео", "Моно"}, 0}},
      {{C::FlacCompress, "Сжатие", ScaleItems(8, nullptr, nullptr), 5}, ChannelsDef(5), RateDef()},
      {ChannelsDef(3), RateDef()},
      {{C::ApeCompress, "Сжатие", {"быстрое", "нормальное", "высокое", "сверхвысокое", "безумное"}, 1},
       ChannelsDef(3),
       RateDef()},
      {{C::OggQuality, "Качество", ScaleItems(10, "Размер", "Качество"), 3}, ChannelsDef(6), RateDef()},
      {{C::WmaCodec, "Кодек", {"Стандартый", "Профессиональный", "Без потерь"}, 0},
       {C::WmaMode, "Режим", {"Постоянный", "Переменный"}, 0},
       {C::WmaBitrate, "Битрейт", Values(kWmaBitrates), IndexOf(kWmaBitrates, 128)},
       {C::WmaQuality, "Качество", Values(kWmaQualities), IndexOf(kWmaQualities, 50)}},
      {{C::AacCoder, "Кодер", {"Apple encoder", "Nero AAC Codec"}, 0},
       {C::AacMode, "Режим", {"Постоянный", "Переменный"}, 1},
       {C::AacBitrate, "Битрейт", Values(kAacBitrates), IndexOf(kAacBitrates, 192)},
       {C::AacStep, "Качество", ScaleItems(14, nullptr, nullptr), 10},
       {C::NeroQuality, "Качество", NeroItems(), 5},
       ChannelsDef(3),
       RateDef()},
  }};
  return layers[Index(target)];
}

// Linear search of the format's layer; nullptr means the format has no such list.
const TControlDef* FindDef(T target, C control) {
  for (const TControlDef& def : LayerDefs(target))
    if (def.Control == control) return &def;
  return nullptr;
}

// Choice indices with meaning: WmaCodec 0 is the standard codec, Mode 1 is variable, AacCoder 1 is
// Nero.
constexpr int kWmaStandard = 0;
constexpr int kVariableMode = 1;
constexpr int kNeroCoder = 1;

std::string ExistingFolderOrMusic(std::string folder) {
  std::error_code error;
  // The error_code overload keeps a bad or missing stored path from throwing. Such a path falls
  // back to the music folder, or to the home folder when that is empty.
  if (!folder.empty() && std::filesystem::is_directory(folder, error)) return folder;
  std::string music = UserMusicFolder();
  return music.empty() ? HomeFolder() : music;
}

// A stored index outside the format range falls back to Wav.
T StoredTarget(int index) { return index >= 0 && index < kConvertTargetCount ? static_cast<T>(index) : T::Wav; }

// Runs the job on its workers while the progress dialog names the file begun last.
TConvertReport RunUnderProgress(TConvertJob& job) {
  const std::vector<TConvertItem>& items = job.Items();
  TProgress& progress = Progress();
  progress.Init();
  progress.SetMaximum(static_cast<int>(job.TotalSteps()));
  // Written by the worker whenever an item starts and read by the progress poll, so it is atomic.
  // Its starting value of 0 names the first item before any start is reported.
  std::atomic<size_t> started{0};
  TLongJob<TConvertReport> run([&job, &started](TJobControl& control) {
    return job.Run(control, {[&started](size_t index) { started = index; }, {}});
  });
  TConvertReport report = run.Wait(progress, [&](const TJobControl& control) {
    progress.SetPosition(static_cast<int>(control.Done()));
    // Convert never runs an empty job, so items[started] always indexes an existing item.
    progress.SetHandle(items[started].Source);
  });
  progress.Close();
  return report;
}

}  // namespace

std::string ConvertResultName(std::string mask, const TSong& song, const TMaskCounter& counter) {
  // Backslashes in the mask become "/", so either separator makes a folder.
  std::replace(mask.begin(), mask.end(), '\\', '/');
  return MaskToText(mask, song, counter, [](std::string_view value) {
    std::string safe(value);
    // A "/" inside a tag value becomes "_": "AC/DC" yields "AC_DC" rather than a folder.
    std::replace(safe.begin(), safe.end(), '/', '_');
    return safe;
  });
}

TfrAudioConvert::TfrAudioConvert()
    : selected_(StoredTarget(bd::Settings().ReadInteger(kSection, "Selected", 0))),
      folder_(ExistingFolderOrMusic(bd::Settings().ReadString(kSection, "Dir", ""))),
      fileNameMask_(bd::Settings().ReadString(kSection, "FileName", std::string(kFileNameMask))) {
  // Every layer's lists start at their defaults; slots a format lacks stay 0 from
  // value-initialisation.
  for (int target = 0; target < kConvertTargetCount; ++target)
    for (const TControlDef& def : LayerDefs(static_cast<T>(target)))
      choices_[static_cast<size_t>(target)][static_cast<size_t>(def.Control)] = def.Default;
  // A mask of its own was chosen on purpose: it stays in use.
  fileNameChecked_ = !fileNameMask_.empty() && fileNameMask_ != kFileNameMask;
}

std::vector<std::string> TfrAudioConvert::FormatCaptions() {
  std::vector<std::string> captions;
  for (int target = 0; target < kConvertTargetCount; ++target)
    captions.emplace_back(TargetCaption(static_cast<T>(target)));
  return captions;
}

void TfrAudioConvert::SetSelected(int format) {
  selected_ = StoredTarget(format);
  // The stored value is the clamped target, not the raw argument.
  bd::Settings().WriteInteger(kSection, "Selected", static_cast<int>(selected_));
}

int TfrAudioConvert::Choice(T format, TConvertControl control) const {
  return choices_[Index(format)][static_cast<size_t>(control)];
}

void TfrAudioConvert::SetChoice(T format, TConvertControl control, int index) {
  const TControlDef* def = FindDef(format, control);
  // Lists the format lacks and out-of-range indices are ignored without any change.
  if (def == nullptr || index < 0 || index >= static_cast<int>(def->Items.size())) return;
  choices_[Index(format)][static_cast<size_t>(control)] = index;
  // The professional codec has no 320 kbit/s.
  const int lastBitrate = static_cast<int>(kWmaBitrates.size()) - 1;
  int& wmaBitrate = choices_[Index(T::Wma)][static_cast<size_t>(C::WmaBitrate)];
  // Runs after every accepted choice. When the codec is not standard and the WMA bitrate sits on
  // the last item (index 9, 320), it moves to index 8 (256).
  if (Choice(T::Wma, C::WmaCodec) != kWmaStandard && wmaBitrate == lastBitrate) wmaBitrate = lastBitrate - 1;
}

std::vector<TConvertChoice> TfrAudioConvert::Choices(T format) const {
  // The WMA mode and rate lists apply only to a lossy codec; the Apple mode, bitrate and step
  // lists apply only to the Apple coder.
  const bool wmaLossy = WmaCodec() != TWmaCodec::Lossless;
  const bool apple = Choice(T::Aac, C::AacCoder) != kNeroCoder;
  const auto shown = [&](C control) {
    switch (control) {
      case C::Mp3Bitrate:
        return !Variable(T::Mp3);
      case C::Mp3Quality:
        return Variable(T::Mp3);
      case C::WmaMode:
        return wmaLossy;
      case C::WmaBitrate:
        return wmaLossy && !Variable(T::Wma);
      case C::WmaQuality:
        return wmaLossy && Variable(T::Wma);
      case C::AacMode:
        return apple;
      case C::AacBitrate:
        return apple && !Variable(T::Aac);
      case C::AacStep:
        return apple && Variable(T::Aac);
      case C::NeroQuality:
        return !apple;
      default:
        return true;
    }
  };
  std::vector<TConvertChoice> choices;
  for (const TControlDef& def : LayerDefs(format)) {
    TConvertChoice choice{def.Control, def.Caption, def.Items, Choice(format, def.Control), shown(def.Control)};
    // For a non-standard WMA codec the 320 item is dropped, matching the clamp in SetChoice.
    if (def.Control == C::WmaBitrate && WmaCodec() != TWmaCodec::Standard) choice.Items.pop_back();
    choices.push_back(std::move(choice));
  }
  return choices;
}

bool TfrAudioConvert::Variable(T format) const {
  switch (format) {
    case T::Mp3:
      // Only MP3, WMA and AAC have a mode list; every other format counts as constant.
      return Choice(T::Mp3, C::Mp3Mode) == kVariableMode;
    case T::Wma:
      return Choice(T::Wma, C::WmaMode) == kVariableMode;
    case T::Aac:
      return Choice(T::Aac, C::AacMode) == kVariableMode;
    default:
      return false;
  }
}

// The list index is cast directly to TWmaCodec.
TWmaCodec TfrAudioConvert::WmaCodec() const { return static_cast<TWmaCodec>(Choice(T::Wma, C::WmaCodec)); }

TAACCodec TfrAudioConvert::AacCodec() const {
  return Choice(T::Aac, C::AacCoder) == kNeroCoder ? TAACCodec::aacNeroCodec : TAACCodec::aacAppleEncoder;
}

std::string TfrAudioConvert::OptionsText(T format) const {
  const auto choice = [this, format](C control) { return Choice(format, control); };
  const auto value = [&choice](const std::vector<int>& values, C control) {
    // Maps a stored index into its value table: MP3 bitrate index 12 gives 192.
    return values[static_cast<size_t>(choice(control))];
  };
  switch (format) {
    case T::Mp3:
      return Mp3OptionsText(Variable(T::Mp3), value(kMp3Bitrates, C::Mp3Bitrate), choice(C::Mp3Quality),
                            static_cast<TMp3Channels>(choice(C::Mp3Channels)));
    case T::Flac:
      return FlacOptionsText(choice(C::FlacCompress));
    case T::Ape:
      return ApeOptionsText(ApeConvertMode());
    case T::Ogg:
      return OggOptionsText(choice(C::OggQuality));
    case T::Wma:
      return WmaOptionsText(WmaCodec(), Variable(T::Wma), value(kWmaBitrates, C::WmaBitrate),
                            value(kWmaQualities, C::WmaQuality));
    case T::Aac:
      if (AacCodec() == TAACCodec::aacNeroCodec) return AacNeroOptionsText(choice(C::NeroQuality));
      return AacAppleOptionsText(Variable(T::Aac), value(kAacBitrates, C::AacBitrate), choice(C::AacStep));
    // WAV and ALAC get an empty options text.
    case T::Wav:
    case T::Alac:
      break;
  }
  return {};
}

// The tool's mode is one above the list index, so "нормальное" (index 1) becomes 2.
int TfrAudioConvert::ApeConvertMode() const { return Choice(T::Ape, C::ApeCompress) + 1; }

TWavShape TfrAudioConvert::Shape(T format) const {
  const auto listed = [this, format](C control, const std::vector<int>& values) {
    const int index = FindDef(format, control) != nullptr ? Choice(format, control) : 0;
    // Index 0 is "Из оригинала" and gives 0, otherwise values[index - 1]; Rate index 5 gives
    // kRates[4] = 44100. A format without the list always gives 0.
    return index == 0 ? 0 : values[static_cast<size_t>(index - 1)];
  };
  TWavShape shape;
  // Without a Channels list the shape keeps its default channel count.
  if (FindDef(format, C::Channels) != nullptr) shape.Channels = kChannelCounts[Choice(format, C::Channels)];
  shape.SampleRate = listed(C::Rate, kRates);
  shape.BitsPerSample = listed(C::Bits, kBits);
  return shape;
}

std::string TfrAudioConvert::Note(T format) const { return TargetUnavailable(format).value_or(""); }

void TfrAudioConvert::Mode(int page) {
  // On the audio-CD page the checkbox is hidden, and FolderUsed is then always true.
  constexpr int kAudioCDPage = 3;
  putInFolderVisible_ = page != kAudioCDPage;
}

void TfrAudioConvert::SetFolder(std::string folder) {
  folder_ = std::move(folder);
  bd::Settings().WriteString(kSection, "Dir", folder_);
}

bool TfrAudioConvert::ChooseFolder() {
  std::optional<std::string> folder = UI().SelectFolder("Папка для результатов");
  if (!folder) return false;
  SetFolder(std::move(*folder));
  return true;
}

void TfrAudioConvert::SetFileNameChecked(bool checked) {
  fileNameChecked_ = checked;
  // Unchecking also stores "<filename>" in the settings.
  if (!checked) SetFileNameMask(std::string(kFileNameMask));
}

void TfrAudioConvert::SetFileNameMask(std::string mask) {
  fileNameMask_ = std::move(mask);
  bd::Settings().WriteString(kSection, "FileName", fileNameMask_);
}

const std::vector<std::string>& TfrAudioConvert::FileNameMasks() {
  static const std::vector<std::string> masks = {"<filename>", "<track 2d>-<title>", "<artist> - <title>",
                                                 "<artist>/<year>-<album>/<track 2d>-<title>"};
  return masks;
}

TConvertSettings TfrAudioConvert::CurrentSettings() const {
  TConvertSettings settings;
  settings.Target = selected_;
  settings.Options = OptionsText(selected_);
  settings.AacCodec = AacCodec();
  settings.ApeConvertMode = ApeConvertMode();
  settings.Shape = Shape(selected_);
  settings.UseFolder = FolderUsed();
  settings.Folder = folder_;
  return settings;
}

std::string TfrAudioConvert::CurrentMask() const {
  const std::string mask = fileNameChecked_ ? fileNameMask_ : std::string();
  // A checked mask other than "<filename>" wins. Otherwise a CUE list uses "<track 2d>-<title>",
  // because every track shares the image's file name, and a file list keeps "<filename>".
  if (!mask.empty() && mask != kFileNameMask) return mask;
  return std::string(CUEfile() ? kTrackMask : kFileNameMask);
}

std::vector<TConvertItem> TfrAudioConvert::SelectedItems(const TListView& view, const TSongs& songs,
                                                        const std::vector<TConvertItem>& sheetItems) const {
  const std::string mask = CurrentMask();
  TMaskCounter counter;
  std::vector<TConvertItem> items;
  for (const TListItem& row : view.Items()) {
    const TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    // row.Data is the 1-based track number; only indices within sheetItems take a sheet source and
    // range.
    const size_t index = static_cast<size_t>(row.Data - 1);
    TConvertItem item{song->FileName, *song, ConvertResultName(mask, *song, counter), std::nullopt};
    // A track of an image is cut from it; the list's song keeps the tags shown.
    if (index < sheetItems.size()) {
      item.Source = sheetItems[index].Source;
      item.Range = sheetItems[index].Range;
    }
    counter.Next();
    items.push_back(std::move(item));
  }
  return items;
}

TConvertReport TfrAudioConvert::Convert(TListView& view, TSongs& songs) {
  std::vector<TConvertItem> sheetItems;
  // An unreadable CUE sheet stops the conversion before any item is built and returns an empty
  // report.
  if (CUEfile() && !CueSheetItems(CueSheet, sheetItems)) {
    UI().ShowMessage("Лист CUE не прочитан: " + CueSheet, kCaption, TMessageKind::Warning);
    return {};
  }
  std::vector<TConvertItem> items = SelectedItems(view, songs, sheetItems);
  // Nothing selected gives an empty report with no progress dialog or message.
  if (items.empty()) return {};
  TConvertJob job(CurrentSettings(), std::move(items));
  TConvertReport report = RunUnderProgress(job);
  // A stopped job returns without the closing message.
  if (report.Stopped) return report;
  // An empty failure text means every item succeeded.
  const std::string failures = report.Text(job.Items());
  if (failures.empty())
    UI().ShowMessage("Конвертирование успешно завершено", kCaption, TMessageKind::Information);
  else
    UI().ShowMessage("Ошибка\r\n" + failures, kCaption, TMessageKind::Warning);
  return report;
}

}  // namespace bd
