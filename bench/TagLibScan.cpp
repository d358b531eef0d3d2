// The peer of `bdtag show --json -r`: reads the same tags and stream properties of
// every song file under the given folders with TagLib and prints them the same way.

#include "LibraryFiles.h"

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <iostream>
#include <string_view>
#include <utility>

namespace {

// Our JSON keys and the TagLib properties that hold the same fields.
constexpr std::pair<std::string_view, std::string_view> kFields[] = {
    {"title", "TITLE"},       {"artist", "ARTIST"},       {"album", "ALBUM"},     {"year", "DATE"},
    {"track", "TRACKNUMBER"}, {"genre", "GENRE"},         {"comment", "COMMENT"}, {"composer", "COMPOSER"},
    {"band", "ALBUMARTIST"},  {"copyright", "COPYRIGHT"}, {"url", "URL"},         {"encoder", "ENCODEDBY"},
    {"publisher", "LABEL"},   {"lyrics", "LYRICS"},
};

// The file size is always reported, while duration, bitrate, sample rate and channels appear only
// when TagLib has stream properties. The duration is milliseconds over 1000.0, so 215427 ms gives
// 215.427.
nlohmann::ordered_json PerformanceJson(const std::string& path, const TagLib::AudioProperties* audio) {
  nlohmann::ordered_json performance{{"filesize", std::filesystem::file_size(path)}};
  if (audio) {
    performance["duration"] = audio->lengthInMilliseconds() / 1000.0;
    performance["bitrate"] = audio->bitrate();
    performance["samplerate"] = audio->sampleRate();
    performance["channel"] = audio->channels();
  }
  return performance;
}

nlohmann::ordered_json SongJson(const std::string& path, const TagLib::FileRef& file) {
  nlohmann::ordered_json song{{"file", path}};
  const TagLib::PropertyMap properties = file.file()->properties();
  // Every key in kFields is written in that order. A property absent from the map gives an empty
  // string, so each line carries all fourteen fields.
  for (const auto& [key, property] : kFields) {
    const auto found = properties.find(TagLib::String(std::string(property)));
    // Several values of one property are joined with newlines, and to8Bit(true) converts the
    // result to UTF-8.
    song[std::string(key)] = found == properties.end() ? std::string() : found->second.toString("\n").to8Bit(true);
  }
  song["performance"] = PerformanceJson(path, file.audioProperties());
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bd-taglib-scan FOLDER...\n";
    return 2;
  }
  int failures = 0;
  // The folders from the command line become the roots, and the sorted file list fixes the output
  // order.
  for (const std::string& path : bd::bench::SongFilesUnder({argv + 1, argv + argc})) {
    const TagLib::FileRef file(path.c_str());
    // An unreadable file is reported and counted without stopping the scan, and any failure makes
    // the exit status 1.
    if (file.isNull()) {
      std::cerr << path << ": TagLib cannot read it\n";
      ++failures;
      continue;
    }
    // A dump width of -1 prints one song per line, and the replace handler substitutes invalid
    // UTF-8 instead of throwing.
    std::cout << SongJson(path, file).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }
  return failures == 0 ? 0 : 1;
}
