// Monkey's Audio: the stream header of old and new versions, with the file's tags.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "formats/Monkey.h"

namespace bd::fuzz {

void FuzzMonkey(std::string_view input) {
  TMonkey monkey;
  monkey.LoadFromFile(InputFile(input, ".ape"));
  monkey.Ratio();
}

}  // namespace bd::fuzz
