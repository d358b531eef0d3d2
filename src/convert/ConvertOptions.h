#pragma once
// What a conversion makes: the target format, the options text of its encoder, and the
// reshaping of the intermediate WAV (channels, sample rate, sample size). The options
// texts are the encoders' own command-line options as the converter's controls build
// them; encoders that run through ffmpeg have them translated (AudioConverter).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// In the order of the converter's format buttons ("Wav" … "Aac").
enum class TConvertTarget { Wav, Mp3, Flac, Alac, Ape, Ogg, Wma, Aac };
inline constexpr int kConvertTargetCount = 8;

enum class TAACCodec { aacAppleEncoder, aacNeroCodec };

// ".wav", ".mp3", ".flac", ".m4a", ".ape", ".ogg", ".wma", ".m4a".
std::string_view TargetExtension(TConvertTarget target);
// "Wav", "Mp3", ... as the format buttons say.
std::string_view TargetCaption(TConvertTarget target);
// By caption, any letter case ("mp3", "AAC"); none for an unknown name.
std::optional<TConvertTarget> TargetByName(std::string_view name);

// The options text a target starts with: "-b 192", "-5", "", "-c2000", "-q3",
// "-c std -m cbr -b128", "-V91"; empty for WAV.
std::string DefaultOptionsText(TConvertTarget target);

// Options texts from the converter's controls.
enum class TMp3Channels { FromSource, JointStereo, Stereo, Mono };
// Constant: "-b <bitRate>"; variable: "-V <level>" (0 quality … 9 size); then " -m j",
// " -m s" or " -m m" for the channel choice.
std::string Mp3OptionsText(bool variable, int bitRate, int vbrLevel, TMp3Channels channels);
// "-<level>", 0 to 8.
std::string FlacOptionsText(int level);
// "-c<mode>000", mode 1 (fast) to 5 (insane).
std::string ApeOptionsText(int mode);
// "-q<quality>", 0 to 10.
std::string OggOptionsText(int quality);
enum class TWmaCodec { Standard, Professional, Lossless };
// "-c lsl" for lossless; else "-c std" or "-c pro" and " -m cbr -b<bitRate>" or
// " -m vbr -q<quality>".
std::string WmaOptionsText(TWmaCodec codec, bool variable, int bitRate, int quality);
// Constant: "-c<bitRate>"; variable: "-V" and step × 9, plus 1 above 71 (step 0 to 14).
std::string AacAppleOptionsText(bool variable, int bitRate, int step);
// "-q 0.5": the quality in tenths (0 to 10) with "." as the decimal separator.
std::string AacNeroOptionsText(int tenths);

// How the intermediate WAV is reshaped before encoding; 0 keeps the source's value.
struct TWavShape {
  int Channels = 0;       // 1, 2, 4, 6 or 8
  int SampleRate = 0;     // Hz
  int BitsPerSample = 0;  // 8, 16, 24 or 32; WAV target only
};

// sox's part of a reshaping: "-b <bits>" (when chosen) and the effects. Empty when the
// WAV is used as it is.
struct TSoxReshape {
  std::vector<std::string> OutputOptions;  // before the target file
  std::vector<std::string> Effects;        // after it
  bool Empty() const { return OutputOptions.empty() && Effects.empty(); }
};
// What the target allows of `shape`; a multichannel source becomes stereo for MP3
// (and for Monkey's Audio without a channel choice); WMA is never reshaped.
TSoxReshape ReshapeFor(TConvertTarget target, const TWavShape& shape, bool multichannel);

// An options text as argv elements: split at blanks, double quotes group.
std::vector<std::string> SplitOptionsText(std::string_view text);

}  // namespace bd
