// ASF (WMA): the header's stream properties and texts, and the first pictures and
// synchronised lyrics through the attribute editor.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "formats/WMAFile2.h"

#include <algorithm>

namespace bd::fuzz {
namespace {

// Each look-up parses the header again; a few show every record layout.
constexpr uint32_t kRecordsRead = 2;

void ReadRecords(TWMAFile2& wma) {
  for (uint32_t index = 0; index < std::min(wma.NumPictures(), kRecordsRead); ++index) {
    uint8_t type = 0;
    std::string mime, description, data;
    wma.GetPictureByIndex(static_cast<int>(index), type, mime, description, data);
  }
  for (uint32_t index = 0; index < std::min(wma.NumSyncLyrics(), kRecordsRead); ++index) {
    std::string descriptor, lyrics;
    wma.GetSyncLyricsByIndex(static_cast<int>(index), descriptor, lyrics);
  }
}

}  // namespace

void FuzzASF(std::string_view input) {
  SilenceUserInterface();
  TWMAFile2 wma;
  if (wma.ReadFromFile(InputFile(input, ".wma"))) ReadRecords(wma);
}

}  // namespace bd::fuzz
