#pragma once
// The bodies of the fuzz targets: each feeds one input to one engine's load path and
// reads back everything the load decoded, or (the Write targets) saves new tags into it
// and checks what reads back. Shared by the libFuzzer executables and the
// regression test that replays the inputs they once crashed on.

#include <span>
#include <string_view>

namespace bd::fuzz {

using TFuzzBody = void (*)(std::string_view input);

struct TFuzzTarget {
  std::string_view Name;  // also the name of the fuzzer and of its regression folder
  TFuzzBody Run;
};

void FuzzID3v1(std::string_view input);
void FuzzID3v2(std::string_view input);
void FuzzMpegAudio(std::string_view input);
void FuzzWavAudio(std::string_view input);
void FuzzCueSheet(std::string_view input);
void FuzzAPEv2(std::string_view input);
void FuzzMonkey(std::string_view input);
void FuzzFlac(std::string_view input);
void FuzzOggPages(std::string_view input);
void FuzzVorbisOpus(std::string_view input);
void FuzzMP4(std::string_view input);
void FuzzASF(std::string_view input);
void FuzzReadSong(std::string_view input);
void FuzzWriteMp3(std::string_view input);
void FuzzWriteWav(std::string_view input);
void FuzzWriteAiff(std::string_view input);
void FuzzWriteFlac(std::string_view input);
void FuzzWriteOgg(std::string_view input);
void FuzzWriteMp4(std::string_view input);
void FuzzWriteApe(std::string_view input);
void FuzzWriteWma(std::string_view input);
void FuzzWriteCue(std::string_view input);

std::span<const TFuzzTarget> FuzzTargets();

}  // namespace bd::fuzz
