// The I/O floor of a folder scan: opens the files and reads the byte ranges that
// `bdtag show` read, as bench/scan recorded them, and does nothing else.
// Plan lines: PATH <tab> OFFSET+LENGTH OFFSET+LENGTH ... (one line per open).

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TRange {
  off_t Offset = 0;
  size_t Length = 0;
};

struct TOpen {
  std::string Path;
  std::vector<TRange> Ranges;
};

bool ParseOpen(const std::string& line, TOpen& open) {
  const size_t tab = line.rfind('\t');
  if (tab == std::string::npos) return false;
  open.Path = line.substr(0, tab);
  std::istringstream ranges(line.substr(tab + 1));
  TRange range;
  char plus = 0;
  while (ranges >> range.Offset >> plus >> range.Length) open.Ranges.push_back(range);
  return ranges.eof();
}

// Every plan line is parsed before the first file is opened, so that only the reads are timed apart.
bool LoadPlan(const char* planPath, std::vector<TOpen>& plan) {
  std::ifstream file(planPath, std::ios::binary);
  std::string line;
  while (std::getline(file, line)) {
    TOpen open;
    if (!ParseOpen(line, open)) return false;
    plan.push_back(std::move(open));
  }
  return !plan.empty();
}

bool Replay(const TOpen& open, std::vector<char>& buffer) {
  const int fd = ::open(open.Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  for (const TRange& range : open.Ranges) {
    if (buffer.size() < range.Length) buffer.resize(range.Length);
    if (::pread(fd, buffer.data(), range.Length, range.Offset) < 0) break;
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<TOpen> plan;
  if (argc != 2 || !LoadPlan(argv[1], plan)) {
    std::cerr << "usage: bd-io-floor PLAN (a plan that bench/scan recorded)\n";
    return 2;
  }
  std::vector<char> buffer;
  int failures = 0;
  for (const TOpen& open : plan) failures += Replay(open, buffer) ? 0 : 1;
  if (failures) std::fprintf(stderr, "%d files could not be opened\n", failures);
  return failures == 0 ? 0 : 1;
}
