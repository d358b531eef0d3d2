// MP4: the iTunes item list with every item's values, and the audio track's properties.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/MP4Stream.h"
#include "formats/MP4TagLibrary.h"

namespace bd::fuzz {
namespace {

void ReadItems(const TMP4Tag& tag) {
  for (const auto& atom : tag.Atoms()) {
    atom->GetAsText();
    atom->GetAsInteger();
    for (const auto& data : atom->Datas()) {
      data->GetAsText();
      data->GetAsInteger64();
    }
  }
  tag.GetTrack();
  tag.GetTotalTracks();
  tag.GetDisc();
  tag.GetGenre();
  tag.GetMediaType();
  tag.GetPurchaseCountry();
  tag.CalculateSize();
}

}  // namespace

void FuzzMP4(std::string_view input) {
  TMP4Tag tag;
  tag.LoadFromFile(InputFile(input, ".m4a"));
  ReadItems(tag);
  TMemoryStream stream{std::string(input)};
  TMP4StreamInfo info;
  ReadMP4StreamInfo(stream, info);
}

}  // namespace bd::fuzz
