// Ogg pages: the header packets read across pages, wrapped into new pages again, and the
// remaining pages copied with new numbers.

#include "FuzzTargets.h"

#include "base/Stream.h"
#include "formats/OggStream.h"

namespace bd::fuzz {

void FuzzOggPages(std::string_view input) {
  TMemoryStream stream{std::string(input)};
  TOGGStream pages(stream);
  if (!pages.Valid()) return;
  // Vorbis has three header packets; the tag engines never read further.
  TOggPacketReader packets(pages);
  std::string packet;
  for (int count = 0; count < 3 && packets.ReadPacket(packet); ++count) {
  }
  TMemoryStream wrapped;
  pages.CreateTagStreamVorbis(packet, packets.Pending(), wrapped);
  TMemoryStream copy;
  pages.ReNumberPages(1, -1, copy);
}

}  // namespace bd::fuzz
