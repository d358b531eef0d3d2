/*
 * Reads and writes the 128-byte ID3v1 tag at the end of a file and the Lyrics3 v2 block that may
 * stand directly in front of it. Reading first takes the last 128 bytes as a tag when they begin
 * with "TAG". It then looks for a Lyrics3 footer just before the tag, or at the end of the file
 * when there is no tag, and applies the block's fields through the same setters the tag uses, so a
 * long Lyrics3 text wins over the 30-byte one. Writing builds the block and the tag anew and hands
 * them to ReplaceFileRegions as one region running from the old trailer's start to the end of the
 * file. LocateTrailer sets FExists, FExists2 and FLyrics2Size, which TagSize needs, so it runs
 * before each replacement and again after it.
 */
#include "formats/ID3v1.h"

#include "base/SafeFile.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

namespace bd {

const std::array<std::string_view, kID3v1GenreCount> ID3v1Genres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "Alt. Rock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta Rap", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk/Rock", "National Folk", "Swing", "Fast-Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore", "Terror", "Indie",
    "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"
};

namespace {

constexpr int64_t kTagSize = 128;
constexpr size_t kTextWidth = 30;
constexpr std::string_view kLyricsBegin = "LYRICSBEGIN";
constexpr std::string_view kLyricsEnd = "LYRICS200";
// The six digits count the block from "LYRICSBEGIN" up to the footer, not the footer itself;
// Lyrics2Size adds these 15 bytes back.
constexpr int64_t kLyricsFooterSize = 6 + 9;  // size digits, "LYRICS200"
constexpr int64_t kFieldHeaderSize = 3 + 5;   // identifier, length digits
// Field lengths are written with five digits, so a longer value could not be stated.
constexpr size_t kMaxFieldLength = 99999;     // what 5 digits can state

// Only a non-empty run of plain digits passes, so signs or spaces reject a field. Callers pass at
// most six digits, which always fit int32_t.
bool ParseDecimal(std::string_view digits, int32_t& value) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) return false;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return true;
}

// Pads with zeros to at least `width` and never cuts, e.g. Digits(210, 5) gives "00210". The
// buffer holds the digits of any size_t.
std::string Digits(size_t value, int width) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%0*zu", width, value);
  return buffer;
}

// A fixed-width field ends at its first zero byte; what follows is junk of older writers.
std::string FieldText(std::string_view bytes) {
  return text::FromCodePage(text::TrimRight(bytes.substr(0, bytes.find('\0'))));
}

// The last 128 bytes when they are a tag, else empty.
std::string ReadTagBytes(TStream& stream) {
  std::string tag;
  if (stream.Size() < kTagSize || !stream.Seek(stream.Size() - kTagSize) || !stream.ReadBytes(tag, kTagSize) ||
      !tag.starts_with("TAG"))
    return {};
  return tag;
}

// Stores a text and, when the tag cannot hold all of it, its full form for a Lyrics3 block.
void AssignText(std::string_view value, std::string& text, std::string& fullText) {
  text = text::TrimRight(value);
  fullText = text::Length(text) > kTextWidth ? text : std::string();
}

}  // namespace

TID3v1::TID3v1() { ResetData(); }

// Genre 255 stands for none, version 1 for ID3v1.0.
void TID3v1::ResetData() {
  FExists = false;
  FVersionID = 1;
  FTitle.clear();
  FArtist.clear();
  FAlbum.clear();
  FComment.clear();
  FYear.clear();
  FTrack = 0;
  FGenreID = 255;
  FExists2 = false;
  FLyrics2Size = 0;
  FTitle2.clear();
  FArtist2.clear();
  FAlbum2.clear();
  FComment2.clear();
  FIMG.clear();
  Writer.clear();
  Lyrics.clear();
}

// Returns false only when the file cannot be opened.
bool TID3v1::ReadFromFile(const std::string& FileName) {
  ResetData();
  auto stream = TFileStream::Open(FileName, TOpenMode::Read);
  return stream && ReadFromStream(*stream);
}

// Always true. The tag is parsed before the Lyrics3 search because FExists decides where the block
// must end, and the block's fields come last so they replace the tag's cut texts.
bool TID3v1::ReadFromStream(TStream& stream) {
  ResetData();
  const std::string tag = ReadTagBytes(stream);
  if (!tag.empty()) ParseTag(tag);
  LocateLyrics3(stream);
  if (FExists2) ParseLyrics3(stream);
  return true;
}

// Field offsets: title 3, artist 33, album 63 (30 bytes each), year 93 (4), comment 97, genre 127.
void TID3v1::ParseTag(std::string_view tag) {
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(tag[i]); };
  FExists = true;
  // A zero comment byte 125 followed by a non-zero byte 126 (or a space then a non-space) marks
  // v1.1. For example, bytes 0 and 7 give track 7 and a 28-byte comment; two zero bytes give v1.0
  // with a 30-byte comment and no track.
  const bool v11 = (byte(125) == 0 && byte(126) != 0) || (byte(125) == ' ' && byte(126) != ' ');
  FVersionID = v11 ? 2 : 1;
  SetTitle(FieldText(tag.substr(3, kTextWidth)));
  SetArtist(FieldText(tag.substr(33, kTextWidth)));
  SetAlbum(FieldText(tag.substr(63, kTextWidth)));
  SetYear(FieldText(tag.substr(93, 4)));
  SetComment(FieldText(tag.substr(97, v11 ? 28 : kTextWidth)));
  if (v11) FTrack = byte(126);
  FGenreID = byte(127);
}

void TID3v1::LocateTrailer(TStream& stream) {
  FExists = !ReadTagBytes(stream).empty();
  LocateLyrics3(stream);
}

// Example: a 10,000-byte file with a tag has end 9872. The footer is read at 9857;
// "000210LYRICS200" gives size 210, and "LYRICSBEGIN" must then stand at 9872 - 15 - 210 = 9647. A
// size under 11 cannot hold that header and is rejected.
void TID3v1::LocateLyrics3(TStream& stream) {
  FExists2 = false;
  FLyrics2Size = 0;
  const int64_t end = stream.Size() - (FExists ? kTagSize : 0);
  std::string footer;
  int32_t size = 0;
  if (end < kLyricsFooterSize || !stream.Seek(end - kLyricsFooterSize) ||
      !stream.ReadBytes(footer, kLyricsFooterSize) || footer.substr(6) != kLyricsEnd ||
      !ParseDecimal(footer.substr(0, 6), size) || size < static_cast<int32_t>(kLyricsBegin.size()))
    return;
  const int64_t start = end - kLyricsFooterSize - size;
  std::string begin;
  if (start < 0 || !stream.Seek(start) || !stream.ReadBytes(begin, kLyricsBegin.size()) || begin != kLyricsBegin)
    return;
  FExists2 = true;
  FLyrics2Size = size;
}

// Needs the FLyrics2Size set by LocateLyrics3. Fields follow "LYRICSBEGIN" as a 3-letter id, 5
// length digits and the value, up to the footer.
void TID3v1::ParseLyrics3(TStream& stream) {
  const int64_t end = stream.Size() - (FExists ? kTagSize : 0) - kLyricsFooterSize;
  int64_t position = end - FLyrics2Size + static_cast<int64_t>(kLyricsBegin.size());
  while (end - position >= kFieldHeaderSize) {
    std::string header, value;
    int32_t length = 0;
    // The loop also ends at a length that is not a number or runs past the block.
    if (!stream.Seek(position) || !stream.ReadBytes(header, kFieldHeaderSize) ||
        !ParseDecimal(std::string_view(header).substr(3), length) || length > end - position - kFieldHeaderSize ||
        !stream.ReadBytes(value, static_cast<size_t>(length)))
      return;
    // An unknown identifier stops the walk; the fields already applied stay.
    if (!ApplyLyrics3Field(std::string_view(header).substr(0, 3), std::string(text::Trim(text::FromCodePage(value)))))
      return;
    position += kFieldHeaderSize + length;
  }
}

bool TID3v1::ApplyLyrics3Field(std::string_view id, const std::string& value) {
  // The "IND" field is skipped on reading.
  if (id == "IND") return true;  // derived from the fields when writing
  if (id == "LYR") {
    Lyrics = value;
    // "\r" becomes "\r\n" and a resulting "\r\n\n" shrinks back, so "a\rb" and "a\r\nb" both end
    // as "a\r\nb".
    text::ReplaceAll(Lyrics, "\r", "\r\n");
    text::ReplaceAll(Lyrics, "\r\n\n", "\r\n");
  } else if (id == "INF") {
    // Goes through the setter, so the tag part gets the first 30 bytes and a longer text lands in
    // the long member.
    SetComment(value);
  } else if (id == "AUT") {
    Writer = value;
  } else if (id == "EAL") {
    SetAlbum(value);
  } else if (id == "EAR") {
    SetArtist(value);
  } else if (id == "ETT") {
    SetTitle(value);
  } else if (id == "IMG") {
    FIMG = value;
  } else {
    return false;
  }
  return true;
}

// The block goes in front of the tag, where LocateLyrics3 looks for it.
bool TID3v1::SaveToFile(const std::string& FileName, std::string* replaced) {
  return ReplaceTrailer(FileName, BuildLyrics3() + BuildTag(), replaced);
}

bool TID3v1::RestoreTrailer(const std::string& FileName, const std::string& replaced) {
  return ReplaceTrailer(FileName, replaced);
}

// LocateTrailer here also refreshes this object's presence flags. With bLyr2Only the tag written
// is built from this object's fields, not copied from the file.
bool TID3v1::RemoveFromFile(const std::string& FileName, bool bLyr2Only) {
  {
    auto stream = TFileStream::Open(FileName, TOpenMode::Read);
    if (!stream) return false;
    LocateTrailer(*stream);
  }
  if (!FExists && !FExists2) return true;
  return ReplaceTrailer(FileName, bLyr2Only ? BuildTag() : std::string());
}

// While another program writes the file, only a trailer of the old size is written; a
// failed write leaves the old trailer in place.
bool TID3v1::ReplaceTrailer(const std::string& FileName, const std::string& trailer, std::string* replaced) {
  int64_t start = 0;
  std::string original;
  {
    const auto stream = TFileStream::Open(FileName, TOpenMode::Read);
    if (!stream) return false;
    LocateTrailer(*stream);
    start = stream->Size() - TagSize();
    if (!stream->Seek(start) || !stream->ReadBytes(original, static_cast<size_t>(TagSize()))) return false;
  }
  TReplaceOptions options;
  options.BusyMayWriteInPlace = true;
  const TReplaceResult result = ReplaceFileRegions(FileName, {{start, kToEndOfFile, trailer}}, options);
  if (const auto stream = TFileStream::Open(FileName, TOpenMode::Read)) LocateTrailer(*stream);
  if (!result.Ok()) {
    errno = result.Error;
    return false;
  }
  if (replaced) *replaced = std::move(original);
  return true;
}

// Image links alone do not call for a block; they need a long text beside them, while Lyrics or
// Writer alone suffice.
bool TID3v1::NeedsLyrics3() const {
  const bool longText = !FTitle2.empty() || !FArtist2.empty() || !FAlbum2.empty() || !FComment2.empty();
  return !Lyrics.empty() || !Writer.empty() || (!FIMG.empty() && longText);
}

// Blank values are left out. Each value is cut to 99999 bytes after code-page conversion. Example:
// only Writer "Jo" gives 11 + 10 + 10 = 31 bytes, then "000031LYRICS200".
std::string TID3v1::BuildLyrics3() const {
  if (!NeedsLyrics3()) return {};
  std::string block(kLyricsBegin);
  // The two-byte IND value starts with a different digit depending on whether Lyrics is empty.
  block += Lyrics.empty() ? "IND0000200" : "IND0000210";
  const auto appendField = [&](std::string_view id, std::string_view value) {
    if (text::Trim(value).empty()) return;
    // Longer values would overflow the 5-digit length and break the block.
    const std::string bytes = text::ToCodePage(value).substr(0, kMaxFieldLength);
    block.append(id).append(Digits(bytes.size(), 5)).append(bytes);
  };
  appendField("EAL", FAlbum2);
  appendField("EAR", FArtist2);
  appendField("ETT", FTitle2);
  appendField("INF", FComment2);
  appendField("AUT", Writer);
  appendField("LYR", Lyrics);
  appendField("IMG", FIMG);
  return block + Digits(block.size(), 6) + std::string(kLyricsEnd);
}

// Starts zero-filled; `copy` writes at most `width` bytes, so longer texts are cut and shorter
// ones keep zero padding. With a track, bytes 125 and 126 overwrite the comment's last two bytes,
// leaving it 28.
std::string TID3v1::BuildTag() const {
  std::string tag(kTagSize, '\0');
  tag.replace(0, 3, "TAG");
  const auto putText = [&](size_t offset, size_t width, std::string_view value) {
    text::ToCodePage(text::TrimRight(value)).copy(tag.data() + offset, width);
  };
  putText(3, kTextWidth, FTitle);
  putText(33, kTextWidth, FArtist);
  putText(63, kTextWidth, FAlbum);
  putText(93, 4, FYear);
  putText(97, kTextWidth, FComment);
  if (FTrack != 0) {
    tag[125] = '\0';
    tag[126] = static_cast<char>(FTrack);
  }
  tag[127] = static_cast<char>(FGenreID);
  return tag;
}

std::string TID3v1::TrackString() const { return FTrack == 0 ? std::string() : std::to_string(FTrack); }

// Indices 148 to 255 give an empty name.
std::string_view TID3v1::Genre() const { return FGenreID < kID3v1GenreCount ? ID3v1Genres[FGenreID] : ""; }

bool TID3v1::HasLyrics() const { return !text::Trim(Lyrics).empty(); }

// Adds the 15-byte footer, so a size field of 210 gives 225; TagSize adds 128 more for a tag.
int32_t TID3v1::Lyrics2Size() const { return FLyrics2Size > 0 ? FLyrics2Size + int32_t{kLyricsFooterSize} : 0; }

int64_t TID3v1::TagSize() const { return Lyrics2Size() + (FExists ? kTagSize : 0); }

void TID3v1::SetTitle(std::string_view value) { AssignText(value, FTitle, FTitle2); }
void TID3v1::SetArtist(std::string_view value) { AssignText(value, FArtist, FArtist2); }
void TID3v1::SetAlbum(std::string_view value) { AssignText(value, FAlbum, FAlbum2); }
void TID3v1::SetComment(std::string_view value) { AssignText(value, FComment, FComment2); }
void TID3v1::SetYear(std::string_view value) { FYear = text::Left(text::TrimRight(value), 4); }

// The first case-insensitive match wins; 255 when none matches.
void TID3v1::SetGenre(std::string_view name) {
  const auto it = std::find_if(ID3v1Genres.begin(), ID3v1Genres.end(),
                               [&](std::string_view genre) { return text::EqualsNoCase(genre, name); });
  FGenreID = it == ID3v1Genres.end() ? 255 : static_cast<uint8_t>(it - ID3v1Genres.begin());
}

}  // namespace bd
