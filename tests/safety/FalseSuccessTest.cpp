// Damaged structures that once made a save report success while what it wrote never read
// back: every save of them must read back, or fail with a reason and leave the file as it
// was.

#include "SafetyFixtures.h"
#include "TestSupport.h"
#include "base/Bytes.h"
#include "base/Stream.h"
#include "formats/MP4Stream.h"
#include "model/MetaData.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace bd {
namespace {

namespace fs = std::filesystem;

struct TDamage {
  const char* What;
  TSongFormat Format;
  // Damages the bytes of a song that has a title; false when they lack the structure.
  std::function<bool(std::string& bytes)> Apply;
};

// Overwrites the four bytes at `at` in place with `value` in big-endian order, so the string keeps
// its length and every later offset stays valid.
void PutU32BE(std::string& bytes, int64_t at, uint32_t value) {
  std::string encoded;
  bytes::AppendU32BE(encoded, value);
  bytes.replace(static_cast<size_t>(at), 4, encoded);
}

// Same as PutU32BE but little-endian, the byte order of RIFF chunk sizes.
void PutU32LE(std::string& bytes, int64_t at, uint32_t value) {
  std::string encoded;
  bytes::AppendU32LE(encoded, value);
  bytes.replace(static_cast<size_t>(at), 4, encoded);
}

struct TItemList {
  TMP4AtomHeader Meta;
  TMP4AtomHeader Items;
};

// Parses a copy of the bytes: finds moov at the top level, then udta/meta inside it, then ilst
// among meta's children, searching only up to meta's end; nothing when any of the three is
// missing.
std::optional<TItemList> ItemListOf(const std::string& bytes) {
  TMemoryStream stream{std::string(bytes)};
  const auto moov = FindChildAtom(stream, 0, stream.Size(), TAtomName("moov"));
  if (!moov) return std::nullopt;
  const auto meta = FindAtomPath(stream, *moov, {TAtomName("udta"), TAtomName("meta")});
  if (!meta) return std::nullopt;
  const auto ilst = FindChildAtom(stream, MetaChildrenOffset(stream, *meta), meta->End(), TAtomName("ilst"));
  if (!ilst) return std::nullopt;
  return TItemList{*meta, *ilst};
}

// The offset of the RIFF chunk `id` at the top level, after the 12-byte file header.
std::optional<int64_t> ChunkOf(const std::string& bytes, std::string_view id) {
  // Each chunk header is 8 bytes (id, then little-endian size), and an odd size is padded by one
  // byte: a chunk at 12 of size 5 puts the next at 12 + 8 + 5 + 1 = 26.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    // The id is compared before the size is read, so a chunk is found even when its size field
    // runs past the end of the file.
    if (bytes.compare(at, 4, id) == 0) return static_cast<int64_t>(at);
    const uint32_t size = bytes::U32LE(bytes.data() + at + 4);
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

const TDamage kDamages[] = {
    {"MP4 item list running past its meta atom", TSongFormat::Mp4,
     [](std::string& bytes) {
       const auto list = ItemListOf(bytes);
       if (!list) return false;
       // Makes ilst end 64 bytes past its meta atom: with meta ending at 1000 and ilst at 900, the
       // new size is 1000 - 900 + 64 = 164.
       PutU32BE(bytes, list->Items.Offset, static_cast<uint32_t>(list->Meta.End() - list->Items.Offset + 64));
       return true;
     }},
    {"MP4 item of a size smaller than its header", TSongFormat::Mp4,
     [](std::string& bytes) {
       const auto list = ItemListOf(bytes);
       // The first item's header starts ilst's payload, so at least 8 payload bytes are needed to
       // have a size field to overwrite; 3 is below the 8-byte atom header itself.
       if (!list || list->Items.PayloadSize() < 8) return false;
       PutU32BE(bytes, list->Items.PayloadOffset(), 3);
       return true;
     }},
    {"WAV data chunk that claims the tag chunk after it", TSongFormat::Wav,
     [](std::string& bytes) {
       const auto data = ChunkOf(bytes, "data");
       if (!data || !ChunkOf(bytes, "id3 ")) return false;
       // The size now covers every byte after data's own header: data at 36 in a 1000-byte file
       // declares 1000 - 36 - 8 = 956, swallowing any chunk that follows it.
       PutU32LE(bytes, *data + 4, static_cast<uint32_t>(static_cast<int64_t>(bytes.size()) - *data - 8));
       return true;
     }},
    {"WAV data chunk far larger than the file", TSongFormat::Wav,
     [](std::string& bytes) {
       const auto data = ChunkOf(bytes, "data");
       if (!data) return false;
       PutU32LE(bytes, *data + 4, 0xFFFFFFF0);
       return true;
     }},
};

TEST(FalseSuccessTest, ASaveOfADamagedStructureReadsBackOrLeavesTheFile) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  test::TTempDir dir;
  TSong tagged;
  tagged.Title = "Старое";
  TSong changed;
  changed.Title = "Новое";
  changed.Artist = "Кино";
  // Counts copies across all damages, so every copy in the shared folder gets a name of its own.
  int copies = 0;
  for (const TDamage& damage : kDamages) {
    SCOPED_TRACE(damage.What);
    int damaged = 0;
    for (const fs::path& source : test::CorpusFilesOf(damage.Format)) {
      const std::string path = test::CopyInto(source, dir.Path(), std::to_string(++copies));
      std::string bytes;
      // The title is written first so the structures the damages look for exist; a file that
      // refuses it or lacks the structure is deleted and skipped. Apply edits `bytes` in place
      // after the assignment.
      if (!WriteSong(path, tagged) || !damage.Apply(bytes = test::ReadWholeFile(path))) {
        fs::remove(path);
        continue;
      }
      ++damaged;
      // The damaged bytes replace the copy, and `bytes` is kept as the image a refused save must
      // leave.
      dir.WriteFile(fs::path(path).filename(), bytes);
      const TWriteResult saved = WriteSong(path, changed);
      TSong read;
      if (saved) {
        EXPECT_TRUE(ReadSong(path, read) && read.Title == changed.Title && read.Artist == changed.Artist)
            << source << ": reported saved, reads back \"" << read.Title << "\"";
      } else {
        EXPECT_FALSE(saved.Reason().empty()) << source;
        EXPECT_TRUE(test::ReadWholeFile(path) == bytes) << source << ": failed (" << saved.Reason()
                                                         << ") but changed the file";
      }
    }
    // Without this a damage that never applied to any corpus file would pass without testing
    // anything.
    EXPECT_GT(damaged, 0) << "no corpus file has the structure to damage";
  }
}

}  // namespace
}  // namespace bd
