/*
 * Test helpers that run outside tools: sox makes noise WAVs, a Python script with mutagen reads
 * tags back, and ffmpeg decodes results to raw PCM. There is also the one tagged song that the
 * sources share and a sorted listing of a folder tree. Every tool runs through RunProgram.
 * MakeNoiseWav and DecodedPcm report a tool's failure as false or an empty string, and MutagenView
 * returns one view per path asked for.
 */
#include "ConvertFixtures.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace bd::test {
namespace {

// Prints one JSON object a file: length, channels, title, artist, album and whether
// a picture is attached, whatever the tag format.
constexpr const char* kMutagenScript = R"(
import json, sys, mutagen
def text(tags, keys):
    for key in keys:
        try:
            value = tags[key]
        except Exception:
            continue
        if isinstance(value, list):
            value = value[0]
        if hasattr(value, 'text'):
            value = value.text[0]
        if hasattr(value, 'value'):
            value = value.value
        return str(value)
    return ''
for path in sys.argv[1:]:
    try:
        f = mutagen.File(path)
    except Exception:
        f = None
    if f is None:
        print(json.dumps({'read': False}))
        continue
    tags = f.tags if f.tags is not None else {}
    keys = list(tags.keys()) if hasattr(tags, 'keys') else []
    cover = bool(getattr(f, 'pictures', None)) or any(
        k.startswith('APIC') or k in ('covr', 'metadata_block_picture', 'WM/Picture', 'Cover Art (Front)')
        for k in keys)
    print(json.dumps({'read': True, 'length': f.info.length, 'channels': getattr(f.info, 'channels', 0),
                      'title': text(tags, ['TIT2', 'title', '\xa9nam', 'Title']),
                      'artist': text(tags, ['TPE1', 'artist', '\xa9ART', 'Author', 'Artist']),
                      'album': text(tags, ['TALB', 'album', '\xa9alb', 'WM/AlbumTitle', 'Album']),
                      'cover': cover}, ensure_ascii=False))
)";

}  // namespace

bool MakeNoiseWav(const std::string& path, double seconds, int channels, int sampleRate) {
  // -n gives sox no input file, synth makes white noise of the given length, vol 0.5 halves its
  // amplitude and -R asks for repeatable output.
  return RunProgram({"sox", "-R", "-n", "-r", std::to_string(sampleRate), "-c", std::to_string(channels), "-b", "16",
                     path, "synth", std::to_string(seconds), "whitenoise", "vol", "0.5"})
             .ExitCode == 0;
}

std::vector<TMutagenView> MutagenView(const std::vector<std::string>& paths) {
  // The script runs from -c and gets the paths as sys.argv[1:], printing one JSON line per path in
  // order.
  std::vector<std::string> argv = {kSystemPython, "-c", kMutagenScript};
  argv.insert(argv.end(), paths.begin(), paths.end());
  const TCommandResult run = RunProgram(argv);
  std::vector<TMutagenView> views;
  std::istringstream lines(run.Out);
  for (std::string line; std::getline(lines, line);) {
    // nlohmann throws on a line that is not JSON, for example stray text printed by Python.
    const auto json = nlohmann::json::parse(line);
    TMutagenView view;
    // An unreadable file leaves the other fields at their defaults.
    view.Read = json.value("read", false);
    if (view.Read) {
      view.Length = json.at("length").get<double>();
      view.Channels = json.at("channels").get<int>();
      view.Title = json.at("title").get<std::string>();
      view.Artist = json.at("artist").get<std::string>();
      view.Album = json.at("album").get<std::string>();
      view.Cover = json.at("cover").get<bool>();
    }
    views.push_back(view);
  }
  // Pads with unread views or drops extra ones so that the count matches the paths; if Python
  // failed outright, every view reads as not read.
  views.resize(paths.size());
  return views;
}

std::string DecodedPcm(const std::string& path) {
  // "0:a:0" picks the first audio stream, and "-" sends the raw samples to stdout.
  const TCommandResult run =
      RunProgram({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0", "-f", "s16le", "-c:a", "pcm_s16le", "-"});
  return run.ExitCode == 0 ? run.Out : std::string();
}

TSong TaggedSong() {
  TSong song;
  // The quotes in the title check quoting on the way through the tools.
  song.Title = "Песня \"в кавычках\"";
  song.Artist = "Исполнитель";
  song.Album = "Альбом";
  song.Year = "1999";
  song.Track = "7";
  return song;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code form turns a missing folder into an empty list, so an out folder that was never
  // made compares equal to {}.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (!entry.is_directory()) names.push_back(std::filesystem::relative(entry.path(), folder).string());
  // Sorted so that comparisons don't depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace bd::test
