/*
 * Sums the songs of the selected rows into totals, merging each text property into one value or
 * the several-values text. The totals then become display lines. Lines with nothing to show are
 * dropped, and duration and size are formatted for the user's locale.
 */
#include "app/InfoPanel.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace bd {
namespace {

constexpr std::string_view kSeveralValues = "(несколько значений)";
constexpr std::string_view kKbps = " Kbps";
constexpr std::string_view kHertz = " Гц";

// An empty accumulator takes the value and its unit; a different one gives the
// "several" text. Compared in place: a selection of 100,000 songs builds no texts.
void MergeValue(std::string& merged, std::string_view value, std::string_view unit = {}) {
  if (merged.empty()) {
    merged.append(value).append(unit);
    return;
  }
  // For example, merged "320 Kbps" matches the value "320" with the unit " Kbps"; the value "256"
  // turns it into the several-values text.
  const bool same = merged.size() == value.size() + unit.size() && merged.starts_with(value) && merged.ends_with(unit);
  if (!same) merged = kSeveralValues;
}

struct TSelectionTotals {
  int Songs = 0;
  double Duration = 0;
  // 64 bits: a selection of long WAV images passes 2 GB.
  int64_t Size = 0;
  std::string BitRate;
  std::string SampleRate;
  std::string Channel;
  std::string Encoder;
};

TSelectionTotals SumSelectedSongs(const TListView& view, const TSongs& songs) {
  TSelectionTotals totals;
  for (const TListItem& row : view.Items()) {
    // Rows that are not selected, or that give no song, are skipped.
    const TSong* song = row.Selected ? SongOfRow(row, songs) : nullptr;
    if (song == nullptr) continue;
    const TSongPerformance& performance = song->Performance;
    ++totals.Songs;
    totals.Duration += performance.Duration;
    totals.Size += performance.FileSize;
    MergeValue(totals.BitRate, performance.BitRate, kKbps);
    MergeValue(totals.SampleRate, performance.SampleRate, kHertz);
    MergeValue(totals.Channel, performance.Channel);
    MergeValue(totals.Encoder, performance.Encoder);
  }
  return totals;
}

// Whole minutes, not wrapped into hours.
std::string FormatDuration(double seconds) {
  const auto whole = static_cast<int64_t>(seconds);
  char text[48];
  // For example, 3725.9 s gives "62:05 мин": the fraction is dropped and each part has at least
  // two digits.
  std::snprintf(text, sizeof text, "%.2lld:%.2lld мин", static_cast<long long>(whole / 60),
                static_cast<long long>(whole % 60));
  return text;
}

double RoundToSignificantDigits(double value, int digits) {
  // Zero and negative values are returned as they are, because log10 has no value for them.
  if (value <= 0) return value;
  // For example, 1234.567 to 4 digits: floor(log10) is 3, so the scale is 1, giving 1235. For 0.5,
  // the scale is 10^4 and the value stays 0.5.
  const double scale = std::pow(10.0, digits - static_cast<int>(std::floor(std::log10(value))) - 1);
  return std::round(value * scale) / scale;
}

// Megabytes rounded to four significant digits, shown with two decimals.
std::string FormatMegabytes(int64_t bytes, std::string_view decimalSeparator) {
  // For example, 5,000,000 bytes are 4.768 MB after rounding, written "4.77", and with a comma
  // separator "4,77 Мб".
  const double megabytes = RoundToSignificantDigits(static_cast<double>(bytes) / 1024 / 1024, 4);
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, megabytes, std::chars_format::fixed, 2);
  std::string text(digits, result.ptr);
  if (const size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, decimalSeparator);
  return text + " Мб";
}

}  // namespace

std::string UserDecimalSeparator() {
  const std::lconv* conventions = std::localeconv();
  // Falls back to "." when the locale gives no separator or an empty one.
  return conventions && conventions->decimal_point && *conventions->decimal_point ? conventions->decimal_point
                                                                                  : ".";
}

std::vector<TSongsInfoLine> ShowSongsInfo(const TListView& view, const TSongs& songs,
                                          std::string_view decimalSeparator) {
  const TSelectionTotals totals = SumSelectedSongs(view, songs);
  std::vector<TSongsInfoLine> lines;
  if (totals.Songs == 0) return lines;
  if (totals.Duration != 0) lines.push_back({"Длительность", FormatDuration(totals.Duration)});
  // A rate text equals the bare unit only when every selected song's rate was empty. An empty
  // first value leaves just the unit, and any other value then differs from it.
  if (totals.BitRate != kKbps) lines.push_back({"Битрейт", totals.BitRate});
  if (totals.SampleRate != kHertz) lines.push_back({"Частота", totals.SampleRate});
  if (!totals.Channel.empty()) lines.push_back({"Каналы", totals.Channel});
  if (!totals.Encoder.empty()) lines.push_back({"Кодер", totals.Encoder});
  if (totals.Size != 0) lines.push_back({"Размер", FormatMegabytes(totals.Size, decimalSeparator)});
  return lines;
}

}  // namespace bd
