#pragma once
// The size of an ID3v2 tag that some programs put in front of FLAC and Ogg streams, which
// those engines skip without parsing it.

#include "base/Stream.h"

#include <cstdint>

namespace bd {

// Bytes taken by an ID3v2 tag at the start of `stream` (header included, the footer too
// when asked), or 0 when there is none or it claims more than the stream holds. The
// stream's position is left unchanged.
int64_t LeadingID3v2Size(TStream& stream, bool countFooter = false);

}  // namespace bd
