#pragma once
// Finds text that was stored in one 8-bit encoding and read in another (or converted
// wrongly once and saved as Unicode), and proposes the likely original. It judges a
// text by letter-pair frequencies of Russian, Ukrainian, Belarusian and Western
// languages, never by known names; work is linear in the length of the text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd::text {

enum class TEncoding { Windows1251, Koi8R, Cp866, Iso8859_5, MacCyrillic, Windows1252, Latin1, Utf8 };

// "KOI8-R", "Windows-1251", ...
std::string_view EncodingName(TEncoding encoding);

// 8-bit bytes -> UTF-8 in one encoding; nullopt for UTF-8 that is not valid.
std::optional<std::string> DecodeAs(TEncoding encoding, std::string_view bytes);
// UTF-8 -> bytes of one encoding; nullopt when a character has no byte there.
std::optional<std::string> EncodeAs(TEncoding encoding, std::string_view utf8);

// How unlikely a text is as words of the known languages, in bits; comparable between
// readings of the same stored text (lower is likelier).
double TextCost(std::string_view utf8);

// One way the text as read could have come about, undone.
struct TRepairCandidate {
  TEncoding ReadAs;    // the encoding the stored bytes were taken in
  TEncoding Original;  // the encoding they really were in
  std::string Text;    // the text in `Original`
  double Gain = 0;     // bits by which it is likelier than the text as read
  // "KOI8-R", or "UTF-8, прочитанный как Latin-1" when the text as read was not taken
  // in `readAs` (the reading code page), so the damage was saved as Unicode.
  std::string Describe(TEncoding readingCodePage) const;
};

// Every distinct other reading of the text, best first. `readingCodePage` is the
// encoding 8-bit texts were read in; texts saved as Unicode after a wrong reading in
// Windows-1251, Latin-1 or Windows-1252 are undone too. Text in characters none of
// these encodings has (Greek, CJK, most of Latin Extended) has no candidates.
std::vector<TRepairCandidate> RepairCandidates(std::string_view asRead,
                                               TEncoding readingCodePage = TEncoding::Windows1251);

// A gain of at least this many bits is needed to change a text.
inline constexpr double kMinRepairGain = 8.0;
// 0..1 from a gain in bits: 0.75 at kMinRepairGain, near 1 from 30 bits on.
double RepairConfidence(double gain);

// The best candidate when it is clearly better than the text as read.
std::optional<TRepairCandidate> ProposeRepair(std::string_view asRead,
                                              TEncoding readingCodePage = TEncoding::Windows1251);

// 8-bit bytes of an unknown encoding -> UTF-8: Windows-1251 unless another encoding
// (UTF-8 among them) reads clearly better.
std::string DecodeUnknown8Bit(std::string_view bytes);

// The encoding a code page name of the settings stands for, if the repair knows it.
std::optional<TEncoding> EncodingOfCodePage(std::string_view name);

}  // namespace bd::text
