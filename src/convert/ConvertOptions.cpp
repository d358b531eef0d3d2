/*
 * Maps each conversion target to its caption and file extension, builds encoder options texts from
 * control values, and decides how sox reshapes the intermediate WAV for a target. Captions and
 * extensions come from one table indexed by the enum's value. TargetByName returns the index of
 * the matching row, cast back to the enum.
 */
#include "convert/ConvertOptions.h"

#include "base/Text.h"

#include <array>
#include <initializer_list>

namespace bd {
namespace {

struct TTargetNames {
  std::string_view Caption;
  std::string_view Extension;
};

// Rows must stay in TConvertTarget's order, because NamesOf indexes by the enumerator's value and
// TargetByName casts a row index back to an enumerator. Alac and Aac share ".m4a".
constexpr std::array<TTargetNames, kConvertTargetCount> kTargets = {{
    {"Wav", ".wav"},
    {"Mp3", ".mp3"},
    {"Flac", ".flac"},
    {"Alac", ".m4a"},
    {"Ape", ".ape"},
    {"Ogg", ".ogg"},
    {"Wma", ".wma"},
    {"Aac", ".m4a"},
}};

const TTargetNames& NamesOf(TConvertTarget target) { return kTargets[static_cast<size_t>(target)]; }

std::vector<std::string> ChannelEffect(int channels) { return {"channels", std::to_string(channels)}; }

// The channel counts a target can take from the choice; others keep the source's.
bool Allowed(int channels, std::initializer_list<int> allowed) {
  for (const int count : allowed)
    if (count == channels) return true;
  return false;
}

}  // namespace

std::string_view TargetExtension(TConvertTarget target) { return NamesOf(target).Extension; }

std::string_view TargetCaption(TConvertTarget target) { return NamesOf(target).Caption; }

// Only captions match, in any letter case, so "mp3" finds Mp3 but ".mp3" finds nothing. The first
// matching row wins.
std::optional<TConvertTarget> TargetByName(std::string_view name) {
  for (size_t i = 0; i < kTargets.size(); ++i)
    if (text::EqualsNoCase(kTargets[i].Caption, name)) return static_cast<TConvertTarget>(i);
  return std::nullopt;
}

// Wav and Alac take no options and fall through to the empty text. Aac's default step 10 gives 90,
// which is above 71, hence "-V91".
std::string DefaultOptionsText(TConvertTarget target) {
  switch (target) {
    case TConvertTarget::Mp3:
      return Mp3OptionsText(false, 192, 5, TMp3Channels::FromSource);
    case TConvertTarget::Flac:
      return FlacOptionsText(5);
    case TConvertTarget::Ape:
      return ApeOptionsText(2);
    case TConvertTarget::Ogg:
      return OggOptionsText(3);
    case TConvertTarget::Wma:
      return WmaOptionsText(TWmaCodec::Standard, false, 128, 50);
    case TConvertTarget::Aac:
      return AacAppleOptionsText(true, 192, 10);
    case TConvertTarget::Wav:
    case TConvertTarget::Alac:
      break;
  }
  return {};
}

std::string Mp3OptionsText(bool variable, int bitRate, int vbrLevel, TMp3Channels channels) {
  // Constant rate ignores vbrLevel and variable rate ignores bitRate. For example, (true, 192, 2,
  // Mono) gives "-V 2 -m m" and (false, 192, 5, FromSource) gives "-b 192".
  std::string text = variable ? "-V " + std::to_string(vbrLevel) : "-b " + std::to_string(bitRate);
  switch (channels) {
    case TMp3Channels::JointStereo:
      return text + " -m j";
    case TMp3Channels::Stereo:
      return text + " -m s";
    case TMp3Channels::Mono:
      return text + " -m m";
    case TMp3Channels::FromSource:
      break;
  }
  return text;
}

std::string FlacOptionsText(int level) { return "-" + std::to_string(level); }

std::string ApeOptionsText(int mode) { return "-c" + std::to_string(mode) + "000"; }

std::string OggOptionsText(int quality) { return "-q" + std::to_string(quality); }

std::string WmaOptionsText(TWmaCodec codec, bool variable, int bitRate, int quality) {
  // Lossless ignores mode, rate and quality. (Standard, false, 128, 50) gives "-c std -m cbr
  // -b128".
  if (codec == TWmaCodec::Lossless) return "-c lsl";
  const std::string codecText = codec == TWmaCodec::Standard ? "-c std" : "-c pro";
  return variable ? codecText + " -m vbr -q" + std::to_string(quality)
                  : codecText + " -m cbr -b" + std::to_string(bitRate);
}

std::string AacAppleOptionsText(bool variable, int bitRate, int step) {
  if (!variable) return "-c" + std::to_string(bitRate);
  // Step 7 gives 63 and "-V63"; step 8 gives 72, which is above 71, so "-V73". Constant rate
  // ignores step.
  const int quality = step * 9;
  return "-V" + std::to_string(quality > 71 ? quality + 1 : quality);
}

std::string AacNeroOptionsText(int tenths) {
  // Tenths split into whole and fraction digits: 5 gives "-q 0.5" and 10 gives "-q 1.0".
  return "-q " + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

TSoxReshape ReshapeFor(TConvertTarget target, const TWavShape& shape, bool multichannel) {
  TSoxReshape reshape;
  // Adds the channel effect only when the chosen count is in the target's list. 0, meaning the
  // source's count, is in no list, so it never adds one.
  const auto channelsIf = [&](std::initializer_list<int> allowed) {
    if (Allowed(shape.Channels, allowed)) reshape.Effects = ChannelEffect(shape.Channels);
  };
  switch (target) {
    case TConvertTarget::Wav:
    case TConvertTarget::Ogg:
      channelsIf({1, 2, 4, 6, 8});
      break;
    case TConvertTarget::Flac:
      channelsIf({1, 2, 4, 6});
      break;
    case TConvertTarget::Alac:
    case TConvertTarget::Aac:
      channelsIf({1, 2});
      break;
    case TConvertTarget::Ape:
      channelsIf({1, 2});
      if (reshape.Effects.empty() && multichannel) reshape.Effects = ChannelEffect(2);
      break;
    case TConvertTarget::Mp3:
      if (multichannel) reshape.Effects = ChannelEffect(2);
      // MP3 and WMA return before the rate step, so they never get a rate effect or a sample-size
      // option.
      return reshape;
    case TConvertTarget::Wma:
      return reshape;
  }
  // The rate effect follows any channel effect. Flac with 8 channels at 44100 Hz gives only
  // {"rate", "44100"}, since 8 is not in its list.
  if (shape.SampleRate > 0) {
    reshape.Effects.push_back("rate");
    reshape.Effects.push_back(std::to_string(shape.SampleRate));
  }
  if (target == TConvertTarget::Wav && shape.BitsPerSample > 0)
    reshape.OutputOptions = {"-b", std::to_string(shape.BitsPerSample)};
  return reshape;
}

// Quotes are dropped and toggle grouping: -c "a b" -q5 gives "-c", "a b", "-q5". A lone pair of
// quotes still yields one empty word, because a quote starts a word. An unclosed quote keeps the
// rest, blanks included, as one word.
std::vector<std::string> SplitOptionsText(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (const char c : text) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

}  // namespace bd
