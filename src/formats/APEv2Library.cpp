#include "formats/APEv2Library.h"

#include "base/Bytes.h"
#include "base/SafeFile.h"
#include "base/Text.h"
#include "formats/ID3v1.h"
#include "formats/VorbisComment.h"

#include <cerrno>
#include <limits>

namespace bd {
namespace {

constexpr std::string_view kSignature = "APETAGEX";
constexpr int64_t kFooterSize = 32;
constexpr uint32_t kAPEv2 = 2000;
constexpr uint32_t kAPEv1 = 1000;
constexpr uint32_t kHasHeader = 0x80000000u;
constexpr uint32_t kIsHeader = 0x20000000u;
constexpr uint32_t kReadOnly = 1;
// Says "no footer" on a footer, a contradiction that several writers put there anyway;
// other readers pass over it, and so do we.
constexpr uint32_t kHasNoFooter = 0x40000000u;
constexpr int64_t kItemHeaderSize = 8;  // value size, item flags

struct TPictureSignature {
  std::string_view Bytes;
  TAPEv2PictureFormat Format;
};

// Tried in this order at each position.
constexpr TPictureSignature kPictureSignatures[] = {
    {"\xFF\xD8", pfJPEG}, {"\x89PNG\r\n\x1A\n", pfPNG}, {"GIF8", pfGIF}, {"BM", pfBMP}};

struct TFooter {
  int64_t End = 0;  // file offset of the byte after the footer
  uint32_t Version = 0;
  uint32_t Size = 0;  // items and footer
  uint32_t Count = 0;
  uint32_t Flags = 0;
  uint64_t Reserved = 0;

  int64_t ItemsStart() const { return End - Size; }
  int64_t TagStart() const { return ItemsStart() - ((Flags & kHasHeader) != 0 ? kFooterSize : 0); }
};

// Where a tag may end: in front of an ID3v1 tag (or at the end of the file), in front of
// a Lyrics3 block that stands before the ID3v1 tag, and at the end of the file when what
// looked like an ID3v1 tag is the end of the tag's own last item.
struct TTagEnds {
  int64_t BeforeID3v1 = 0;
  int64_t BeforeLyrics3 = 0;
  int64_t FileEnd = 0;
};

TTagEnds FindTagEnds(TStream& stream) {
  TID3v1 id3v1;
  id3v1.ReadFromStream(stream);
  return {stream.Size() - (id3v1.Exists() ? 128 : 0), stream.Size() - id3v1.TagSize(), stream.Size()};
}

int ReadFooterAt(TStream& stream, int64_t end, TFooter& footer) {
  std::string signature, fields;
  if (end < kFooterSize || !stream.Seek(end - kFooterSize) || !stream.ReadBytes(signature, kSignature.size()) ||
      signature != kSignature)
    return apeNoTag;
  if (!stream.ReadBytes(fields, kFooterSize - kSignature.size())) return apeBadFooter;
  footer.End = end;
  footer.Version = bytes::U32LE(fields.data());
  footer.Size = bytes::U32LE(fields.data() + 4);
  footer.Count = bytes::U32LE(fields.data() + 8);
  footer.Flags = bytes::U32LE(fields.data() + 12);
  footer.Reserved = bytes::U64LE(fields.data() + 16);
  return apeOK;
}

// The places are tried in that order; the first footer found is the tag's.
int FindFooter(TStream& stream, const TTagEnds& ends, TFooter& footer) {
  int result = ReadFooterAt(stream, ends.BeforeID3v1, footer);
  if (result == apeNoTag && ends.BeforeLyrics3 != ends.BeforeID3v1)
    result = ReadFooterAt(stream, ends.BeforeLyrics3, footer);
  if (result == apeNoTag && ends.FileEnd != ends.BeforeID3v1) result = ReadFooterAt(stream, ends.FileEnd, footer);
  return result;
}

// A footer whose tag runs past the start of the file, or that cannot even hold itself,
// describes no tag that can be read or replaced.
int CheckFooter(const TFooter& footer) {
  if (footer.Version != kAPEv2 && footer.Version != kAPEv1) return apeBadVersion;
  if ((footer.Flags & ~(kHasHeader | kHasNoFooter | kReadOnly)) != 0) return apeBadStructure;
  if (footer.Size < kFooterSize || footer.TagStart() < 0) return apeBadStructure;
  return apeOK;
}

TAPEv2FrameFormat FormatOfItemFlags(uint32_t flags) {
  switch ((flags >> 1) & 3) {
    case 0:
      return ffText;
    case 1:
      return ffBinary;
    case 2:
      return ffLink;
    default:
      return ffUnknown;  // reserved
  }
}

uint32_t ItemFlagsOf(TAPEv2FrameFormat format) {
  switch (format) {
    case ffBinary:
      return 1 << 1;
    case ffLink:
      return 2 << 1;
    default:
      return 0;
  }
}

// The key: the bytes up to a zero byte that lies before `end`.
bool ReadKey(TStream& stream, int64_t end, std::string& key) {
  key.clear();
  for (uint8_t byte = 0; stream.Position() < end && stream.ReadU8(byte);) {
    if (byte == 0) return true;
    key += static_cast<char>(byte);
  }
  return false;
}

std::string Block(uint32_t flags, uint32_t size, uint32_t count) {
  std::string block(kSignature);
  bytes::AppendU32LE(block, kAPEv2);
  bytes::AppendU32LE(block, size);
  bytes::AppendU32LE(block, count);
  bytes::AppendU32LE(block, flags);
  bytes::AppendU64LE(block, 0);
  return block;
}

// The offset of the picture after the description's zero byte, or npos.
size_t FindPicture(std::string_view value, TAPEv2PictureFormat& format) {
  const size_t zero = value.find('\0');
  if (zero == std::string_view::npos) return std::string_view::npos;
  for (size_t i = zero + 1; i < value.size(); ++i) {
    for (const TPictureSignature& signature : kPictureSignatures) {
      if (value.substr(i).starts_with(signature.Bytes)) {
        format = signature.Format;
        return i;
      }
    }
  }
  return std::string_view::npos;
}

std::string PictureValue(std::string_view description, std::string_view picture) {
  std::string value(description);
  value += '\0';
  value += picture;
  return value;
}

// Makes `end` the end of the file from `start` on; `create` makes a missing file.
int WriteFileEnd(const std::string& fileName, int64_t start, const std::string& end, bool create) {
  TReplaceOptions options;
  options.CreateMissing = create;
  return ReplaceFileRegions(fileName, {{start, kToEndOfFile, end}}, options).Ok() ? apeOK : apeFailed;
}

}  // namespace

// Old writers stored 8-bit text; read as UTF-8 it would only give replacement
// characters, which a save would then write back in place of the user's text.
std::string GetAsText(const TAPEv2Frame& frame) {
  if (frame.Format != ffText) return "";
  return text::IsValidUtf8(frame.Stream) ? frame.Stream : text::FromCodePage(frame.Stream);
}

bool IsCoverArt(const TAPEv2Frame& frame) {
  TAPEv2PictureFormat format = pfUnknown;
  return frame.Format == ffBinary && FindPicture(frame.Stream, format) != std::string_view::npos;
}

// --- TAPEv2Tag: reading ---

void TAPEv2Tag::Clear() {
  Frames.Clear();
  FileName.clear();
  Loaded = false;
  Version = 0;
  Flags = 0;
  Size = 0;
}

int TAPEv2Tag::LoadFromFile(const std::string& FileName) {
  Clear();
  auto stream = TFileStream::Open(FileName, TOpenMode::Read);
  if (!stream) return apeCannotOpen;
  const int result = LoadFromStream(*stream);
  if (result == apeOK || result == apeBadVersion) this->FileName = FileName;
  return result;
}

int TAPEv2Tag::LoadFromStream(TStream& TagStream) {
  const int64_t position = TagStream.Position();
  Clear();
  TFooter footer;
  int result = FindFooter(TagStream, FindTagEnds(TagStream), footer);
  if (result == apeOK) {
    Version = footer.Version;
    Flags = footer.Flags;
    Size = footer.Size;
    result = CheckFooter(footer);
  }
  if (result == apeOK) result = ReadItems(TagStream, footer.ItemsStart(), footer.End - kFooterSize, footer.Count);
  TagStream.Seek(position);
  return result;
}

// Items stop at the footer whatever their count says; what was read before a damaged
// item stays.
int TAPEv2Tag::ReadItems(TStream& stream, int64_t start, int64_t end, uint32_t count) {
  if (!stream.Seek(start)) return apeFailed;
  std::string key;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t valueSize = 0, itemFlags = 0;
    if (end - stream.Position() < kItemHeaderSize || !stream.ReadU32LE(valueSize) || !stream.ReadU32LE(itemFlags) ||
        !ReadKey(stream, end, key) || valueSize > end - stream.Position())
      return apeBadStructure;
    const TAPEv2FrameFormat format = FormatOfItemFlags(itemFlags);
    if (format == ffUnknown) {
      stream.Skip(valueSize);
    } else {
      TAPEv2Frame& frame = AddFrame(FrameText(key));
      frame.Format = format;
      if (!stream.ReadBytes(frame.Stream, valueSize)) return apeBadStructure;
    }
    Loaded = true;
  }
  return apeOK;
}

// --- TAPEv2Tag: items ---

bool TAPEv2Tag::AddPictureFrame(std::string Name, TStream& PictureStream, std::string_view Description) {
  std::string picture;
  if (!ReadPictureStream(PictureStream, picture)) return false;
  TAPEv2Frame& frame = AddFrame(std::move(Name));
  frame.Format = ffBinary;
  frame.Stream = PictureValue(Description, picture);
  return true;
}

bool TAPEv2Tag::SetPictureFrame(int Index, TStream& PictureStream, std::string_view Description) {
  std::string picture;
  if (!Frames.Contains(Index) || !ReadPictureStream(PictureStream, picture)) return false;
  Frames[Index].Stream = PictureValue(Description, picture);
  return true;
}

bool TAPEv2Tag::GetPictureFromFrame(int Index, TStream& PictureStream, TAPEv2PictureFormat& PictureFormat,
                                    std::string& Description) const {
  PictureFormat = pfUnknown;
  Description.clear();
  if (!Frames.Contains(Index)) return false;
  const std::string_view value = Frames[Index].Stream;
  const size_t start = FindPicture(value, PictureFormat);
  if (start == std::string_view::npos) return false;
  if (!WritePictureStream(PictureStream, value.substr(start))) {
    PictureFormat = pfUnknown;
    return false;
  }
  Description = FrameText(value.substr(0, value.find('\0')));
  return true;
}

int64_t TAPEv2Tag::CalculateTotalFramesSize() const {
  int64_t size = 0;
  for (const TAPEv2Frame& frame : Frames)
    size += kItemHeaderSize + static_cast<int64_t>(frame.Name.size() + 1 + frame.Stream.size());
  return size;
}

int64_t TAPEv2Tag::CalculateTagSize() const { return CalculateTotalFramesSize() + kFooterSize; }

// --- TAPEv2Tag: saving ---

std::string TAPEv2Tag::Render() const {
  const auto size = static_cast<uint32_t>(CalculateTagSize());
  const auto count = static_cast<uint32_t>(FrameCount());
  std::string tag = Block(kHasHeader | kIsHeader, size, count);
  for (const TAPEv2Frame& frame : Frames) {
    bytes::AppendU32LE(tag, static_cast<uint32_t>(frame.Stream.size()));
    bytes::AppendU32LE(tag, ItemFlagsOf(frame.Format));
    tag.append(frame.Name).append(1, '\0').append(frame.Stream);
  }
  return tag + Block(kHasHeader, size, count);
}

int TAPEv2Tag::SaveToFile(const std::string& FileName) {
  RemoveEmptyFrames();
  if (FrameCount() == 0) return apeNothingToSave;
  if (CalculateTagSize() > std::numeric_limits<uint32_t>::max()) {
    errno = EFBIG;
    return apeFailed;
  }
  return ReplaceTag(FileName, Render());
}

int TAPEv2Tag::RemoveFromFile(const std::string& FileName) { return ReplaceTag(FileName, ""); }

// The tag goes to the end of the file, before any ID3v1 tag and Lyrics3 block, which
// follow it again: only the file's end changes, from the old tag's start on.
int TAPEv2Tag::ReplaceTag(const std::string& fileName, const std::string& tag) {
  int error = 0;
  const auto stream = TFileStream::Open(fileName, TOpenMode::Read, &error);
  // A missing file is created only to hold a tag.
  if (!stream && error == ENOENT && !tag.empty()) return WriteFileEnd(fileName, 0, tag, true);
  if (!stream) {
    errno = error;
    return apeFailed;
  }

  const TTagEnds ends = FindTagEnds(*stream);
  TFooter footer;
  const int found = FindFooter(*stream, ends, footer);
  if (found != apeOK && found != apeNoTag) return found;
  if (found == apeNoTag && tag.empty()) return apeOK;
  int64_t start = ends.BeforeLyrics3;
  int64_t keptFrom = start;  // what follows the tag
  if (found == apeOK) {
    if (footer.Reserved != 0) return apeBadFooter;
    if (const int result = CheckFooter(footer); result != apeOK) return result;
    start = footer.TagStart();
    keptFrom = footer.End;
  }
  std::string kept;
  if (!stream->Seek(keptFrom) || !stream->ReadBytes(kept, static_cast<size_t>(stream->Size() - keptFrom)))
    return apeFailed;
  return WriteFileEnd(fileName, start, tag + kept, false);
}

}  // namespace bd
