// CUE sheets: the disc and track fields, INDEX times and REM lines.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "formats/CueSheet.h"

namespace bd::fuzz {

void FuzzCueSheet(std::string_view input) {
  TCueSheet sheet;
  if (!sheet.LoadFromFile(InputFile(input, ".cue"))) return;
  std::string value;
  TCueSheet::GetREMValue(sheet.CueHeader.REM, "GENRE", value);
  for (int index = 0; index < sheet.Count(); ++index) {
    sheet.GetDuration(index);
    sheet.GetStart(index);
    TCueSheet::GetREMValue(sheet.Tracks[static_cast<size_t>(index)].REM, "COMPOSER", value);
  }
  sheet.REMTrackCommonValue("DATE", value, true);
}

}  // namespace bd::fuzz
