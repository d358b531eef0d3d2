#pragma once
// What the fuzz targets share: a quiet user interface and the file that engines which
// only load by name read the input from.

#include <string>
#include <string_view>

namespace bd::fuzz {

// Writes `input` to this process's scratch file with the extension (".mp3") and returns
// its path. The scratch folder lives in memory where the system has /dev/shm.
std::string InputFile(std::string_view input, std::string_view extension);

// Messages that engines show (a damaged WMA file, say) go nowhere instead of flooding
// the fuzzer's output.
void SilenceUserInterface();

}  // namespace bd::fuzz
