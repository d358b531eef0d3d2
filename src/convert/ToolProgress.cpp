/*
 * Turns a codec tool's output into rising percentages. Feed cuts the chunks into lines at "\r" or
 * "\n", keeping an unfinished line in partial_ until the next chunk. Each complete line goes to
 * the given reader, PercentInLine or a TFfmpegPercent, and Line passes on only values above the
 * last one reported and below 100. Finish, called once after the last Feed, hands over the
 * remaining line and always reports 100.
 */
#include "convert/ToolProgress.h"

#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace bd {
namespace {

// A line longer than this is no progress line; it is skipped rather than kept whole.
constexpr size_t kLongestLine = 4096;

// Decimal digits only, after leading blanks (as the tools pad their numbers).
int NumberOrMinusOne(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  int value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes a leading "-", so signs are rejected here; text left over after the digits,
  // as in "12a", gives -1.
  if (text.empty() || text.front() == '-' || text.front() == '+' || error != std::errc() ||
      end != text.data() + text.size())
    return -1;
  return value;
}

// "hh:mm:ss.cc" at the start of `text` in seconds, or -1.
double ClockSeconds(std::string_view text) {
  int hours = 0;
  int minutes = 0;
  double seconds = 0;
  // Copied into a string so that sscanf gets text ending in a null; "00:03:00.00" gives 180.
  const std::string clock(text.substr(0, 32));
  if (std::sscanf(clock.c_str(), "%d:%d:%lf", &hours, &minutes, &seconds) != 3 || hours < 0 || minutes < 0 ||
      seconds < 0)
    return -1;
  return hours * 3600.0 + minutes * 60.0 + seconds;
}

double ClockAfter(std::string_view line, std::string_view label) {
  const size_t at = line.find(label);
  return at == std::string_view::npos ? -1 : ClockSeconds(line.substr(at + label.size()));
}

}  // namespace

int PercentInLine(std::string_view line) {
  const size_t sign = line.find('%');
  // A "%" as the first character has nothing before it to read.
  if (sign == std::string_view::npos || sign == 0) return -1;
  const size_t start = sign >= 6 ? sign - 6 : 0;
  std::string_view number = line.substr(start, sign - start);
  if (const size_t dot = number.find('.'); dot != std::string_view::npos) number = number.substr(0, dot);
  number = text::Trim(number);
  int percent = -1;
  // In "x 145%" the text is "x 145": "5" gives 5, "45" gives 45, and "145" is over 100 and
  // ignored, so the result is 45.
  for (size_t count = 1; count <= 3 && count <= number.size(); ++count) {
    const int value = NumberOrMinusOne(number.substr(number.size() - count));
    if (value >= 0 && value <= 100) percent = value;
  }
  return percent;
}

int TFfmpegPercent::operator()(std::string_view line) {
  // Until a positive duration is seen, every line gives -1, even one with "time=".
  if (duration_ <= 0) {
    const double duration = ClockAfter(line, "Duration: ");
    if (duration > 0) duration_ = duration;
    return -1;
  }
  const double reached = ClockAfter(line, "time=");
  if (reached < 0) return -1;
  // With a duration of 180 s, "time=00:01:30.00" gives 50; times past the end are capped at 100.
  return static_cast<int>(std::min(100.0, reached * 100.0 / duration_));
}

TToolProgress::TToolProgress(TLinePercent linePercent, std::function<void(int)> onPercent)
    : linePercent_(std::move(linePercent)), onPercent_(std::move(onPercent)) {}

void TToolProgress::Feed(std::string_view chunk) {
  while (!chunk.empty()) {
    const size_t end = chunk.find_first_of("\r\n");
    const std::string_view piece = chunk.substr(0, end);
    // Once a line outgrows the limit, what was kept is dropped and the rest of that line is
    // ignored until its terminator.
    if (partial_.size() + piece.size() > kLongestLine) {
      partial_.clear();
      overlong_ = true;
    } else if (!overlong_) {
      partial_.append(piece);
    }
    // With no terminator in the chunk, the piece stays in partial_ for the next Feed.
    if (end == std::string_view::npos) return;
    if (!overlong_) Line(partial_);
    partial_.clear();
    overlong_ = false;
    chunk.remove_prefix(end + 1);
  }
}

void TToolProgress::Line(std::string_view line) {
  const int percent = linePercent_(line);
  // 100 is left to Finish, and last_ starts at 0, so a 0% line is never reported.
  if (percent > last_ && percent < 100) {
    last_ = percent;
    onPercent_(percent);
  }
}

void TToolProgress::Finish() {
  if (!partial_.empty() && !overlong_) Line(partial_);
  partial_.clear();
  onPercent_(100);
}

}  // namespace bd
