#pragma once
// The percentage a codec tool shows while it works, read from its output as it comes.
// lame, flac, oggenc, oggdec, faad and mac print a percentage; ffmpeg prints the
// input's duration once and then the time reached.

#include <functional>
#include <string>
#include <string_view>

namespace bd {

// The percentage shown in one line of output, or -1. From the first "%" standing after
// the line's first character, the 7 characters ending with it: the "%", and a "." with
// what follows it, are dropped, the rest trimmed, and its last 1, 2 and 3 characters
// read in turn as numbers; each one of at most 100 replaces the one before. "12.5%"
// gives 12, "(100%)" 100.
int PercentInLine(std::string_view line);

// ffmpeg's progress: "Duration: 00:03:00.00" gives the whole, every "time=00:01:30.00"
// the part reached. -1 until both are known.
class TFfmpegPercent {
 public:
  int operator()(std::string_view line);

 private:
  double duration_ = 0;
};

// Cuts a tool's output into lines (at "\r" and "\n") and reports each percentage that
// exceeds the last one reported and stays below 100; the tool's end reports 100.
class TToolProgress {
 public:
  using TLinePercent = std::function<int(std::string_view line)>;

  TToolProgress(TLinePercent linePercent, std::function<void(int percent)> onPercent);
  void Feed(std::string_view chunk);
  void Finish();

 private:
  void Line(std::string_view line);

  TLinePercent linePercent_;
  std::function<void(int)> onPercent_;
  std::string partial_;
  bool overlong_ = false;  // the line under way is too long to be a progress line
  int last_ = 0;
};

}  // namespace bd
