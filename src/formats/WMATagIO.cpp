/*
 * Reads a WMA file's header properties and texts, and edits its texts, pictures and synchronised
 * lyrics. Reading walks the header objects with a stream and a THeaderWalk, which collects stream
 * figures and every text value along with where it was found, then joins each text's values. Every
 * edit opens the file in a TEditorSession, which holds the process-wide lock while the attribute
 * editor is open; the edit finds or changes attributes by index and then flushes them in one
 * write. Pictures and lyrics are binary attributes that the record parsers and builders here read
 * and write, and lyrics convert to and from a "[mm:ss:mmm]" text form.
 */
#include "formats/WMATagIO.h"

#include "base/Bytes.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "formats/ASFAttributeEditor.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace bd {
namespace {

using namespace asf;

constexpr std::string_view kPictureName = "WM/Picture";
constexpr std::string_view kSyncLyricsName = "WM/Lyrics_Synchronised";
constexpr uint8_t kTimeStampMilliseconds = 2;
constexpr uint8_t kContentTypeLyrics = 1;
constexpr uint8_t kMaxPictureType = 20;

// --- Messages ---

// A notice about a value appends it in brackets.
TWMAResult Notice(std::string_view text, std::string_view value) {
  // For example, text "Invalid picture index" with value "7" reads "Invalid picture index (7).".
  return TWMAResult::Notice(std::string(text) + " (" + std::string(value) + ").");
}

TWMAResult FileExists(const std::string& fileName) {
  std::error_code error;
  // The error_code form keeps a failing check from throwing. Any error, or a path that is not a
  // regular file, gives the notice.
  if (std::filesystem::is_regular_file(fileName, error)) return TWMAResult::Success();
  return TWMAResult::Notice("The specified file does not exist.\r\n\r\n" + fileName);
}

// Gives text for each editor code known here. Any other code falls to the default message, and
// EditorFailure appends the code itself.
std::string_view EditorMessage(uint32_t code) {
  switch (code) {
    case 0xC00D07D1: return "The pValue array is too small to contain the attribute value";
    case 0xC00D07F5: return "No file has been opened";
    case 0xC00D07F0: return "There is no attribute at wIndex";
    case 0x80070057: return "An illegal parameter combination, data type, or attribute name was used";
    case 0x80004001: return "The method is not implemented on a reader object";
    case 0x8007000E: return "There is not enough available memory";
    case 0x80004003: return "A pointer is not valid";
    case 0x8000FFFF: return "The method failed for an unspecified reason";
    case 0xC00D0BD6: return "The attribute cannot be changed";
    case 0xC00D0018: return "Error writing to a file (Read-only file).";
    case 0xC00D002B: return "wStreamNum is not a valid stream number";
    case 0xC00D0BD4: return "The size specified by dwLength is too small";
    case 0xC00D001D: return "Failed to open the specified file";
    default: return "Failed to process requested method by unknown reason";
  }
}

TWMAResult EditorResult(uint32_t code) {
  return code == asfresult::Ok ? TWMAResult::Success() : TWMAResult::EditorFailure(code);
}

// --- Editor sessions ---

std::recursive_mutex& EditorLock() {
  // The lock is recursive, so a thread that already holds it can open a second session without
  // blocking itself.
  static std::recursive_mutex lock;
  return lock;
}

// The editor opened on a file for one operation, under the process-wide lock.
class TEditorSession {
 public:
  // lock_ is declared before editor_, so the lock is taken before Open runs. The open result is
  // kept in opened_ rather than thrown, and callers must check Opened before using the editor.
  explicit TEditorSession(const std::string& fileName)
      : lock_(EditorLock()),
        opened_(editor_.Open(fileName) == asfresult::Ok ? TWMAResult::Success()
                                                        : TWMAResult::OpenFailure(fileName)) {}
  // Close runs in the destructor body, before the members are destroyed, so the lock is released
  // only after the editor is closed.
  ~TEditorSession() { editor_.Close(); }
  TEditorSession(const TEditorSession&) = delete;
  TEditorSession& operator=(const TEditorSession&) = delete;

  const TWMAResult& Opened() const { return opened_; }
  TASFAttributeEditor& Editor() { return editor_; }

 private:
  std::lock_guard<std::recursive_mutex> lock_;
  TASFAttributeEditor editor_;
  TWMAResult opened_;
};

// --- Binary records of pictures and synchronised lyrics ---

// A zero-terminated UTF-16LE text at the front of `bytes`, which then starts after it.
bool TakeText(std::string_view& bytes, std::string& text) {
  // Steps two bytes at a time, so only a zero unit at an even offset ends the text. Without one,
  // the view stays untouched and the result is false.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    if (bytes[i] == '\0' && bytes[i + 1] == '\0') {
      text = text::FromUtf16Bytes(bytes.substr(0, i), false);
      bytes.remove_prefix(i + 2);
      return true;
    }
  }
  return false;
}

// One WM/Picture attribute as parsed: the type byte, the MIME type and description as decoded
// text, and the raw image bytes.
struct TPictureRecord {
  uint8_t Type = 0;
  std::string Mime;
  std::string Description;
  std::string Data;
};

bool ParsePicture(const TASFAttribute& attribute, TPictureRecord& picture) {
  std::string_view bytes(attribute.Value);
  // The layout is one type byte, a four-byte little-endian data length, the MIME type and
  // description as zero-terminated UTF-16LE, then the data. Five bytes are the least that can hold
  // the first two fields.
  if (attribute.Type != dtBytes || !text::EqualsNoCase(attribute.Name, kPictureName) || bytes.size() < 5)
    return false;
  picture.Type = static_cast<uint8_t>(bytes[0]);
  const uint32_t length = bytes::U32LE(bytes.data() + 1);
  bytes.remove_prefix(5);
  if (!TakeText(bytes, picture.Mime) || !TakeText(bytes, picture.Description) || bytes.size() < length)
    return false;
  // Bytes beyond the declared length are ignored.
  picture.Data = bytes.substr(0, length);
  return true;
}

std::string PictureValue(uint8_t type, std::string_view mime, std::string_view description, std::string_view data) {
  // Built in the order ParsePicture reads, with the data's own size as the length.
  std::string value(1, static_cast<char>(type));
  bytes::AppendU32LE(value, static_cast<uint32_t>(data.size()));
  return value + EncodeText(mime) + EncodeText(description) + std::string(data);
}

// One WM/Lyrics_Synchronised attribute: the descriptor decoded, and the lyrics kept in their
// binary entry form for SyncLyricsToText.
struct TSyncLyricsRecord {
  std::string Descriptor;
  std::string Lyrics;  // as stored
};

// Only lyrics timed in milliseconds count, as the text form knows no other unit.
bool ParseSyncLyrics(const TASFAttribute& attribute, TSyncLyricsRecord& record) {
  std::string_view bytes(attribute.Value);
  // Only millisecond time stamps with lyrics content are accepted. Any other record is treated as
  // not matching rather than reported as an error.
  if (attribute.Type != dtBytes || !text::EqualsNoCase(attribute.Name, kSyncLyricsName) || bytes.size() < 2 ||
      bytes[0] != kTimeStampMilliseconds || bytes[1] != kContentTypeLyrics)
    return false;
  bytes.remove_prefix(2);
  // After the two lead bytes come the zero-terminated descriptor and a four-byte little-endian
  // length of the lyrics.
  if (!TakeText(bytes, record.Descriptor) || bytes.size() < 4) return false;
  const uint32_t length = bytes::U32LE(bytes.data());
  bytes.remove_prefix(4);
  // A length of five or less, or one larger than the bytes that follow, rejects the record.
  if (length <= 5 || bytes.size() < length) return false;
  record.Lyrics = bytes.substr(0, length);
  return true;
}

std::string SyncLyricsValue(std::string_view descriptor, std::string_view lyrics) {
  // Writes the two lead bytes that ParseSyncLyrics requires, so whatever is saved can be found
  // again.
  std::string value{static_cast<char>(kTimeStampMilliseconds), static_cast<char>(kContentTypeLyrics)};
  value += EncodeText(descriptor);
  bytes::AppendU32LE(value, static_cast<uint32_t>(lyrics.size()));
  return value + std::string(lyrics);
}

// "*" stands for any value, so a caller that does not know the descriptor or description still
// finds the first record.
bool Matches(std::string_view wanted, std::string_view actual) { return wanted == "*" || wanted == actual; }

// The index of the first attribute that `parse` accepts and `matches` approves, or -1.
template <typename Record, typename Match>
int FindRecord(const TASFAttributeEditor& editor, std::string_view name,
               bool (*parse)(const TASFAttribute&, Record&), Match matches, Record& record) {
  // Records of the name that fail to parse are passed over. When -1 is returned, `record` may
  // still hold fields from a rejected record.
  for (int index : editor.GetAttributeIndices(name)) {
    TASFAttribute attribute;
    if (editor.GetAttributeByIndex(index, attribute) == asfresult::Ok && parse(attribute, record) && matches(record))
      return index;
  }
  return -1;
}

// Replaces the attribute at `index`, or adds one when it is -1; an empty value removes
// it. Then writes the file.
TWMAResult StoreAndFlush(TASFAttributeEditor& editor, int index, std::string_view name, std::string_view value) {
  // For example: a value with index 3 modifies attribute 3; a value with -1 adds an attribute; an
  // empty value with -1 stores nothing but still flushes. An editor failure is reported in place
  // of the flush result.
  uint32_t stored = asfresult::Ok;
  if (!value.empty())
    stored = index >= 0 ? editor.ModifyAttribute(index, dtBytes, value) : editor.AddAttribute(name, dtBytes, value);
  else if (index >= 0)
    stored = editor.DeleteAttribute(index);
  return EditorResult(stored != asfresult::Ok ? stored : editor.Flush());
}

// The record at a position among all attributes of that name; `none` and `invalid`
// are the notices for a file without any and for a position past the last.
template <typename Record>
TWMAResult RecordByIndex(const std::string& fileName, std::string_view name, int position,
                         bool (*parse)(const TASFAttribute&, Record&), std::string_view none,
                         std::string_view invalid, Record& record) {
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  TEditorSession session(fileName);
  if (!session.Opened()) return session.Opened();
  // The position counts every attribute of the name, parsed or not. A record at that position that
  // fails to parse therefore gives a failure rather than the next record.
  const std::vector<int> indices = session.Editor().GetAttributeIndices(name);
  // Notices, not failures, are returned for no records or an out-of-range position. For example,
  // position 2 of two pictures gives "Invalid picture index (2).".
  if (indices.empty()) return TWMAResult::Notice(std::string(none));
  if (position < 0 || static_cast<size_t>(position) >= indices.size())
    return Notice(invalid, std::to_string(position));
  TASFAttribute attribute;
  const uint32_t read = session.Editor().GetAttributeByIndex(indices[static_cast<size_t>(position)], attribute);
  if (read != asfresult::Ok) return TWMAResult::EditorFailure(read);
  return parse(attribute, record) ? TWMAResult::Success() : TWMAResult::Failure();
}

// --- The twelve texts ---

// The attribute each text is read from and saved as, in the order of saving.
struct TTextField {
  std::string_view Name;
  // A member pointer into TTagsData, so one table drives reading, comparing and saving.
  std::string TTagsData::*Value;
};

// Order matters on save: WMAUpdateTags updates the fields in this order and stops at the first
// failure.
constexpr TTextField kTextFields[] = {
    {"WM/EncodedBy", &TTagsData::Encoder}, {"WM/Genre", &TTagsData::Genre},
    {"Author", &TTagsData::Author},        {"WM/Composer", &TTagsData::Composer},
    {"Title", &TTagsData::Title},          {"WM/AlbumTitle", &TTagsData::Album},
    {"WM/Year", &TTagsData::Year},         {"WM/TrackNumber", &TTagsData::Track},
    {"WM/AuthorURL", &TTagsData::Url},     {"Copyright", &TTagsData::CopyRight},
    {"Description", &TTagsData::Comments}, {"WM/Lyrics", &TTagsData::Lyrics},
};

// Names match in any letter case and with blanks around them.
const TTextField* FindTextField(std::string_view name) {
  const std::string_view trimmed = text::Trim(name);
  for (const TTextField& field : kTextFields)
    if (text::EqualsNoCase(field.Name, trimmed)) return &field;
  return nullptr;
}

std::string Trimmed(std::string_view utf16le) { return std::string(text::Trim(DecodeText(utf16le))); }

// The text one value gives its field: a text trimmed, a number only to the track number,
// in decimal. False for a value that gives none.
bool ValueText(const TTextField& field, uint16_t type, std::string_view value, std::string& text) {
  uint64_t number = 0;
  if (type == dtText) {
    text = Trimmed(value);
    return true;
  }
  // For example, a numeric value 7 under WM/TrackNumber reads as "7". Numbers under other fields,
  // and booleans, give no text and so add nothing.
  if (field.Value != &TTagsData::Track || type == dtBool || !NumberValue(type, value, number)) return false;
  text = std::to_string(number);
  return true;
}

// Several values of a field read as one text, a line each. A writer that keeps a text in
// two places stores one value twice, which reads once; empty values add nothing.
std::string JoinValues(const std::vector<std::string>& values) {
  // The set holds views into `values`, which outlives it. For example, "Rock", "", "Rock", "Pop"
  // join as "Rock\r\nPop".
  std::unordered_set<std::string_view> seen;
  std::string joined;
  for (const std::string& value : values)
    if (!value.empty() && seen.insert(value).second) joined.append(joined.empty() ? "" : "\r\n").append(value);
  return joined;
}

// --- Reading the header ---

// A value of one of the twelve texts, where it was found.
struct TFoundValue {
  TPlace Place;
  const TTextField* Field;
  std::string Text;
};

// State of one header walk. The flags record which objects were met, so the walk can stop early
// and ReadHeader can insist on the required ones.
struct THeaderWalk {
  TWMAProperty& Property;
  bool FileProperties = false;
  bool AudioStream = false;
  bool ContentDescription = false;
  bool ExtendedContentDescription = false;
  bool HeaderExtension = false;
  bool Metadata = false;
  bool MetadataLibrary = false;
  // These two feed the bitrate fallback in ReadHeader when no stream bitrate object gives a
  // bitrate.
  uint32_t MaximumBitrate = 0;
  uint32_t AverageBytesPerSecond = 0;
  std::vector<TFoundValue> Values{};  // in the order of the file

  bool SeenAllTopLevel() const {
    return FileProperties && AudioStream && ContentDescription && ExtendedContentDescription && HeaderExtension;
  }
};

// Reads `length` bytes that must lie before `end`.
bool ReadWithin(TStream& stream, int64_t end, uint64_t length, std::string& out) {
  // Measures the room left from the current position. A length that would run past `end` fails
  // without reading, and so does a position already past `end`.
  const int64_t left = end - stream.Position();
  return left >= 0 && length <= static_cast<uint64_t>(left) && stream.ReadBytes(out, static_cast<size_t>(length));
}

// One attribute whose value starts at the stream's position. The version and the VBR flag
// are the Extended Content Description's; the metadata objects give only a version it
// lacks. Values of single streams are no text's.
bool ReadAttributeValue(TStream& stream, int64_t end, const TRecordHead& head, TPlace place, THeaderWalk& walk) {
  // The value's end is fixed before any read, and the final Seek goes there whichever branch ran.
  // Values that were partly read or skipped therefore never shift the next record.
  const int64_t valueEnd = stream.Position() + static_cast<int64_t>(head.ValueLength);
  if (valueEnd > end) return false;
  const std::string name = text::Upper(text::Trim(head.Name));
  const bool descriptor = place == ExtendedContentDescription;
  TWMAProperty& property = walk.Property;
  std::string value;
  std::string fieldText;
  if (head.Type == dtBytes) {
    // Pictures and lyrics are only counted here, by name and whatever their content. Their records
    // are parsed only when asked for.
    if (name == "WM/PICTURE") ++property.Tag.NumPictures;
    if (name == "WM/LYRICS_SYNCHRONISED") ++property.Tag.NumSyncLyrics;
  } else if (const TTextField* field = FindTextField(head.Name); field && head.Stream == 0) {
    if (ReadWithin(stream, end, head.ValueLength, value) && ValueText(*field, head.Type, value, fieldText))
      walk.Values.push_back({place, field, std::move(fieldText)});
  } else if (name == "WMFSDKVERSION" && head.Stream == 0 && head.Type == dtText &&
             (descriptor || property.Version.empty())) {
    if (ReadWithin(stream, end, head.ValueLength, value)) property.Version = Trimmed(value);
  } else if (name == "ISVBR" && descriptor) {
    uint64_t number = 0;
    // Any nonzero number sets VBR, which later selects the bitrate fallback.
    if (ReadWithin(stream, end, head.ValueLength, value) && NumberValue(head.Type, value, number))
      property.VBR = number != 0;
  }
  return stream.Seek(valueEnd);
}

bool ReadAttributes(TStream& stream, const TObjectHeader& object, TPlace place, THeaderWalk& walk) {
  const bool descriptors = place == ExtendedContentDescription;
  uint16_t count = 0;
  // The record count is a 16-bit little-endian number at the start of the object.
  if (!stream.ReadU16LE(count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    TRecordHead head;
    // Descriptors and metadata records have different heads. A head that ends past its object, or
    // a value that does not fit, stops the whole object.
    if (!(descriptors ? ReadDescriptorHead(stream, head) : ReadMetadataRecordHead(stream, head)) ||
        stream.Position() > object.End() || !ReadAttributeValue(stream, object.End(), head, place, walk))
      return false;
  }
  return true;
}

// The rating, last, is no text's and is not read.
bool ReadContentDescription(TStream& stream, const TObjectHeader& object, THeaderWalk& walk) {
  // One length per name in kContentDescriptionNames, all read before any text, because the lengths
  // come before the texts.
  uint16_t lengths[std::size(kContentDescriptionNames)] = {};
  for (uint16_t& length : lengths)
    if (!stream.ReadU16LE(length)) return false;
  for (size_t i = 0; i + 1 < std::size(lengths); ++i) {
    std::string value;
    if (!ReadWithin(stream, object.End(), lengths[i], value)) return false;
    // Each value is tagged with its field by name, using the same look-up the attributes use.
    walk.Values.push_back({ContentDescription, FindTextField(kContentDescriptionNames[i]), Trimmed(value)});
  }
  return true;
}

// Each text from all its values, the places in the order they are taken.
void JoinTexts(THeaderWalk& walk) {
  // The sort is stable, so values keep their file order within one place while the places follow
  // TPlace's order. Since JoinValues keeps first appearances, this order decides which value
  // leads.
  std::stable_sort(walk.Values.begin(), walk.Values.end(),
                   [](const TFoundValue& a, const TFoundValue& b) { return a.Place < b.Place; });
  for (const TTextField& field : kTextFields) {
    std::vector<std::string> values;
    for (const TFoundValue& found : walk.Values)
      if (found.Field == &field) values.push_back(found.Text);
    // A field with no values gets an empty text.
    walk.Property.Tag.*field.Value = JoinValues(values);
  }
}

bool ReadFileProperties(TStream& stream, THeaderWalk& walk) {
  TWMAProperty& property = walk.Property;
  uint64_t fileSize = 0, packets = 0, playDuration = 0, preroll = 0;
  uint32_t flags = 0, minimumPacket = 0, maximumPacket = 0;
  // Fields between those read are skipped by size. MaximumBitrate is kept in the walk for
  // ReadHeader.
  if (!stream.Skip(16) || !stream.ReadU64LE(fileSize) || !stream.Skip(8) || !stream.ReadU64LE(packets) ||
      !stream.ReadU64LE(playDuration) || !stream.Skip(8) || !stream.ReadU64LE(preroll) || !stream.ReadU32LE(flags) ||
      !stream.ReadU32LE(minimumPacket) || !stream.ReadU32LE(maximumPacket) || !stream.ReadU32LE(walk.MaximumBitrate))
    return false;
  // The header's own file size replaces the size taken from the open stream, clamped to fit
  // int64_t.
  property.Filesize = static_cast<int64_t>(std::min<uint64_t>(fileSize, std::numeric_limits<int64_t>::max()));
  property.Seekable = (flags & 2) != 0;
  // A preroll longer than the whole play is damage, not a negative length.
  const uint64_t play = playDuration / 10000;
  property.Duration = preroll < play ? static_cast<int64_t>(play - preroll) : 0;
  walk.FileProperties = true;
  return true;
}

bool ReadStreamProperties(TStream& stream, THeaderWalk& walk) {
  TGuid type;
  if (!stream.ReadExact(type.Bytes.data(), type.Bytes.size())) return false;
  // Only the first audio stream fills the properties. Other stream types and later audio streams
  // are passed over, and the caller seeks to the object's end.
  if (type != kAudioMedia || walk.AudioStream) return true;
  TWMAProperty& property = walk.Property;
  uint16_t blockAlign = 0;
  if (!stream.Skip(38) || !stream.ReadU16LE(property.CodecID) || !stream.ReadU16LE(property.Channels) ||
      !stream.ReadU32LE(property.SampleRate) || !stream.ReadU32LE(walk.AverageBytesPerSecond) ||
      !stream.ReadU16LE(blockAlign) || !stream.ReadU16LE(property.BitsPerSample))
    return false;
  walk.AudioStream = true;
  return true;
}

bool ReadStreamBitrates(TStream& stream, TWMAProperty& property) {
  uint16_t count = 0;
  uint16_t flags = 0;
  if (!stream.ReadU16LE(count)) return false;
  // Only the first record's bitrate is read. With no records the bitrate stays 0, and ReadHeader
  // derives one.
  return count == 0 || (stream.ReadU16LE(flags) && stream.ReadU32LE(property.Bitrate));
}

bool ReadHeaderExtension(TStream& stream, const TObjectHeader& extension, THeaderWalk& walk) {
  // Marked as seen even when it holds nothing, because ReadHeader requires the object but not its
  // contents.
  walk.HeaderExtension = true;
  if (extension.Size <= kObjectHeaderSize + kHeaderExtensionFieldsSize || !stream.Skip(kHeaderExtensionFieldsSize))
    return true;
  TObjectHeader object;
  // Stops once both metadata objects have been read. Each round seeks to the object's end, so
  // unknown objects are skipped.
  while (!(walk.Metadata && walk.MetadataLibrary) && ReadObjectHeader(stream, extension.End(), object)) {
    if (object.Id == kMetadataObject || object.Id == kMetadataLibraryObject) {
      (object.Id == kMetadataObject ? walk.Metadata : walk.MetadataLibrary) = true;
      if (!ReadAttributes(stream, object, object.Id == kMetadataObject ? Metadata : MetadataLibrary, walk))
        return false;
    }
    if (!stream.Seek(object.End())) return false;
  }
  return true;
}

bool ReadHeaderObject(TStream& stream, const TObjectHeader& object, THeaderWalk& walk) {
  TWMAProperty& property = walk.Property;
  if (object.Id == kFilePropertiesObject) return ReadFileProperties(stream, walk);
  if (object.Id == kStreamPropertiesObject) return ReadStreamProperties(stream, walk);
  if (object.Id == kContentDescriptionObject) {
    walk.ContentDescription = true;
    return ReadContentDescription(stream, object, walk);
  }
  if (object.Id == kExtendedContentDescriptionObject) {
    walk.ExtendedContentDescription = true;
    return ReadAttributes(stream, object, ExtendedContentDescription, walk);
  }
  if (object.Id == kStreamBitratePropertiesObject) return ReadStreamBitrates(stream, property);
  if (object.Id == kHeaderExtensionObject) return ReadHeaderExtension(stream, object, walk);
  // Objects with any other id return true, and the caller's seek passes over them.
  return true;
}

bool ReadHeader(TStream& file, TWMAProperty& property) {
  THeaderWalk walk{property};
  TObjectHeader header;
  uint32_t count = 0;
  // The file must begin with the header object, whose object count bounds the walk.
  if (!ReadObjectHeader(file, std::numeric_limits<int64_t>::max(), header) || header.Id != kHeaderObject ||
      !file.ReadU32LE(count) || !file.Skip(2))
    return false;
  // HeaderSize is the header object's declared size as a whole.
  property.HeaderSize = header.Size;
  TObjectHeader object;
  // Stops early once all five wanted top-level objects have been seen. A failed object ends the
  // walk, but what was gathered stays, and the checks below decide the result.
  for (uint32_t i = 0; i < count && !walk.SeenAllTopLevel() && ReadObjectHeader(file, header.End(), object); ++i)
    if (!ReadHeaderObject(file, object, walk) || !file.Seek(object.End())) break;
  TGuid data;
  // File properties, an audio stream and a header extension are all required, and the data object
  // must follow directly after the header.
  if (!walk.FileProperties || !walk.AudioStream || !walk.HeaderExtension || !file.Seek(header.End()) ||
      !file.ReadExact(data.Bytes.data(), data.Bytes.size()) || data != kDataObject)
    return false;
  if (property.Bitrate == 0)
    property.Bitrate = property.VBR ? walk.AverageBytesPerSecond * 8 : walk.MaximumBitrate;
  // Valid only flags the audio figures. A header outside these ranges still reads successfully.
  property.Valid = property.Channels >= 1 && property.Channels <= 6 && property.SampleRate >= 8000 &&
                   property.SampleRate <= 96000 && property.BitsPerSample >= 8 && property.BitsPerSample <= 32;
  JoinTexts(walk);
  return true;
}

// What the field reads as from the attributes at `indices`, as the header reader reads it.
std::string FieldText(const TASFAttributeEditor& editor, const TTextField& field, const std::vector<int>& indices) {
  std::vector<std::string> values;
  for (int index : indices) {
    TASFAttribute attribute;
    std::string text;
    // Applies the same checks as the header reader: stream 0 only, and ValueText decides which
    // values give text.
    if (editor.GetAttributeByIndex(index, attribute) == asfresult::Ok && attribute.Stream == 0 &&
        ValueText(field, attribute.Type, attribute.Value, text))
      values.push_back(std::move(text));
  }
  return JoinValues(values);
}

// Every attribute the header reader takes for the field, whatever the spelling of its name;
// those of a single stream are not the file's.
std::vector<int> FieldIndices(const TASFAttributeEditor& editor, const TTextField& field) {
  std::vector<int> indices;
  TASFAttribute attribute;
  // Scans every attribute rather than one name, because FindTextField matches names in any letter
  // case and with blanks around them.
  for (int index = 0; index < editor.AttributeCount(); ++index)
    if (editor.GetAttributeByIndex(index, attribute) == asfresult::Ok && attribute.Stream == 0 &&
        FindTextField(attribute.Name) == &field)
      indices.push_back(index);
  return indices;
}

// Every value of the field gives way to the one saved: the first found takes it and the
// others go, or programs that show every value, or the last, would go on showing old
// ones. Several values that read as the text saved stay as they are. A text of blanks
// only is kept as an empty text; only an empty one removes the field.
TWMAResult UpdateText(TASFAttributeEditor& editor, const TTextField& field, const std::string& value) {
  const std::vector<int> indices = FieldIndices(editor, field);
  const std::string_view trimmed = text::Trim(value);
  // A field the file lacks is added only for a text with more than blanks. An empty or blank text
  // leaves the field absent.
  if (indices.empty())
    return trimmed.empty() ? TWMAResult::Success()
                           : EditorResult(editor.AddAttribute(field.Name, dtText, EncodeText(trimmed)));
  // For example, two attributes that both read "Rock" join as "Rock", so saving "Rock" changes
  // nothing. Saving "Pop" deletes the second and rewrites the first.
  if (!value.empty() && indices.size() > 1 && FieldText(editor, field, indices) == trimmed)
    return TWMAResult::Success();
  // The first stays where it is, as every index goes after it.
  const std::vector<int> others(indices.begin() + (value.empty() ? 0 : 1), indices.end());
  // An empty value deletes every index, including the first. Any other value keeps the first for
  // the rewrite below.
  if (TWMAResult deleted = EditorResult(editor.DeleteAttributes(others)); !deleted) return deleted;
  if (value.empty()) return TWMAResult::Success();
  return EditorResult(editor.ModifyAttribute(indices.front(), dtText, EncodeText(trimmed)));
}

}  // namespace

TWMAResult TWMAResult::EditorFailure(uint32_t code) {
  char suffix[24];
  // For example, code 0x80004003 gives its message followed by "($80004003).".
  std::snprintf(suffix, sizeof suffix, "($%" PRIX32 ").", code);
  return TWMAResult(TKind::Editor, std::string(EditorMessage(code)) + suffix, code);
}

TWMAResult TWMAResult::OpenFailure(const std::string& fileName) {
  return TWMAResult(TKind::Open, "Failed to open the specified file,\r\n\r\n" + fileName);
}

// A file that cannot be opened is not retried: no program keeps others from reading a
// file here, so a second attempt would only wait.
TWMAResult ReadWMAProperty(const std::string& fileName, TWMAProperty& property) {
  // Cleared first, so a failure leaves no figures from an earlier file.
  property = {};
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  const auto file = TFileStream::Open(fileName, TOpenMode::Read);
  // A file that exists but cannot be opened for reading gives a plain failure with no message.
  if (!file) return TWMAResult::Failure();
  // The stream's size stands only until the header's file size replaces it.
  property.Filesize = file->Size();
  return ReadHeader(*file, property) ? TWMAResult::Success() : TWMAResult::Failure();
}

TWMAResult WMAUpdateTags(const std::string& fileName, const TTagsData& tags) {
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  TEditorSession session(fileName);
  if (!session.Opened()) return session.Opened();
  // A failed field ends the save before Flush, so changes to earlier fields are not written by
  // this call.
  for (const TTextField& field : kTextFields)
    if (TWMAResult updated = UpdateText(session.Editor(), field, tags.*field.Value); !updated) return updated;
  // The editor is flushed once, and only after all twelve fields have succeeded.
  return EditorResult(session.Editor().Flush());
}

TWMAResult WMAGetSyncLyrics(const std::string& fileName, std::string& descriptor, std::string& syncLyrics) {
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  TEditorSession session(fileName);
  if (!session.Opened()) return session.Opened();
  TSyncLyricsRecord record;
  // `descriptor` is both the wanted descriptor, "*" for any, and on success the one found.
  const auto matches = [&](const TSyncLyricsRecord& found) { return Matches(descriptor, found.Descriptor); };
  if (FindRecord(session.Editor(), kSyncLyricsName, ParseSyncLyrics, matches, record) < 0)
    return TWMAResult::Failure();
  descriptor = record.Descriptor;
  syncLyrics = SyncLyricsToText(record.Lyrics);
  return TWMAResult::Success();
}

TWMAResult WMAGetSyncLyricsByIndex(const std::string& fileName, int lyricsIndex, std::string& descriptor,
                                   std::string& syncLyrics) {
  TSyncLyricsRecord record;
  TWMAResult found = RecordByIndex(fileName, kSyncLyricsName, lyricsIndex, ParseSyncLyrics,
                                   "No sync lyrics data present in the file.", "Invalid sync lyrics index", record);
  if (!found) return found;
  descriptor = record.Descriptor;
  syncLyrics = SyncLyricsToText(record.Lyrics);
  return found;
}

TWMAResult WMASetSyncLyrics(const std::string& fileName, std::string_view descriptor, std::string_view syncLyrics) {
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  std::string lyrics;
  // Blank lyrics remove the matching record. Any other text must convert, and that is checked
  // before the file is opened.
  const bool remove = text::Trim(syncLyrics).empty();
  if (!remove && !SyncLyricsFromText(syncLyrics, lyrics))
    return TWMAResult::Notice("Supplied data is not valid for synchronised lyrics.");
  TEditorSession session(fileName);
  if (!session.Opened()) return session.Opened();
  TSyncLyricsRecord record;
  // The descriptor must match exactly, with no wildcard, so setting lyrics under a new descriptor
  // adds a record beside the others.
  const auto matches = [&](const TSyncLyricsRecord& found) { return found.Descriptor == descriptor; };
  const int index = FindRecord(session.Editor(), kSyncLyricsName, ParseSyncLyrics, matches, record);
  // An empty value makes StoreAndFlush delete the matching record, or store nothing when none
  // matched.
  const std::string value = remove ? std::string() : SyncLyricsValue(descriptor, lyrics);
  return StoreAndFlush(session.Editor(), index, kSyncLyricsName, value);
}

TWMAResult WMAGetPicture(const std::string& fileName, uint8_t picType, std::string_view mime,
                         std::string& pictureData, std::string& description) {
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  TEditorSession session(fileName);
  if (!session.Opened()) return session.Opened();
  TPictureRecord picture;
  const auto matches = [&](const TPictureRecord& found) {
    // Type and MIME type must match exactly, while the description may be "*". On success,
    // `description` takes the one found.
    return found.Type == picType && found.Mime == mime && Matches(description, found.Description);
  };
  if (FindRecord(session.Editor(), kPictureName, ParsePicture, matches, picture) < 0) return TWMAResult::Failure();
  pictureData = std::move(picture.Data);
  description = picture.Description;
  return TWMAResult::Success();
}

TWMAResult WMAGetPictureByIndex(const std::string& fileName, int picIndex, uint8_t& picType, std::string& mime,
                                std::string& description, std::string& pictureData) {
  TPictureRecord picture;
  TWMAResult found = RecordByIndex(fileName, kPictureName, picIndex, ParsePicture,
                                   "No picture data present in the file.", "Invalid picture index", picture);
  if (!found) return found;
  picType = picture.Type;
  mime = picture.Mime;
  description = picture.Description;
  pictureData = std::move(picture.Data);
  return found;
}

TWMAResult WMASetPicture(const std::string& fileName, uint8_t picType, std::string_view mime,
                         std::string_view picData, std::string_view description) {
  if (TWMAResult exists = FileExists(fileName); !exists) return exists;
  if (picType > kMaxPictureType) return Notice("Invalid picture type number", std::to_string(picType));
  if (text::Trim(mime).empty()) return TWMAResult::Notice("MIME is not specified.");
  // For example, "image/png" passes, while "image/x", at length 7, fails.
  if (text::Length(mime) <= 7 || !mime.starts_with("image/")) return Notice("Invalid MIME", mime);
  TEditorSession session(fileName);
  if (!session.Opened()) return session.Opened();
  TPictureRecord picture;
  const auto matches = [&](const TPictureRecord& found) {
    // All three must match exactly, so a changed description adds a picture rather than replacing
    // one. Empty data removes the matching picture.
    return found.Type == picType && found.Mime == mime && found.Description == description;
  };
  const int index = FindRecord(session.Editor(), kPictureName, ParsePicture, matches, picture);
  const std::string value = picData.empty() ? std::string() : PictureValue(picType, mime, description, picData);
  return StoreAndFlush(session.Editor(), index, kPictureName, value);
}

// --- Synchronised lyrics text ---

std::string SyncLyricsToText(std::string_view lyrics) {
  std::string result;
  // Each entry is an optional "\n\0" marking a new line, then zero-terminated UTF-16LE text, then
  // a four-byte big-endian time. Fewer than five bytes left, such as the two closing zeros, end
  // the loop.
  while (lyrics.size() >= 5) {
    const bool newLine = lyrics[0] == '\n' && lyrics[1] == '\0';
    if (newLine) lyrics.remove_prefix(2);
    std::string entry;
    if (!TakeText(lyrics, entry)) {  // a last entry without its zero character
      entry = text::FromUtf16Bytes(lyrics, false);
      lyrics = {};
    }
    uint32_t time = 0;
    // A missing time reads as 0.
    if (lyrics.size() >= 4) {
      time = bytes::U32BE(lyrics.data());
      lyrics.remove_prefix(4);
    }
    char marker[32];
    // For example, 62345 ms prints "[01:02:345]".
    std::snprintf(marker, sizeof marker, "[%02u:%02u:%03u]", time / 60000, time / 1000 % 60, time % 1000);
    if (newLine) result += "\r\n";
    result += marker;
    result += entry;
  }
  return result;
}

namespace {

// "[mm:ss:mmm]" at `at`: the time in milliseconds.
std::optional<uint32_t> MarkerAt(std::string_view text, size_t at) {
  constexpr std::string_view kShape = "[00:00:000]";
  // `at` is the position of a found '[', so it lies inside `text`. Fewer than eleven characters
  // left means there is no marker.
  if (text.size() - at < kShape.size()) return std::nullopt;
  for (size_t i = 0; i < kShape.size(); ++i) {
    const char c = text[at + i];
    if (kShape[i] == '0' ? c < '0' || c > '9' : c != kShape[i]) return std::nullopt;
  }
  const auto number = [&](size_t from, size_t count) {
    uint32_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value * 10 + static_cast<uint32_t>(text[at + from + i] - '0');
    return value;
  };
  // For example, "[01:02:345]" gives 60000 + 2000 + 345 = 62345.
  return number(1, 2) * 60000 + number(4, 2) * 1000 + number(7, 3);
}

}  // namespace

bool SyncLyricsFromText(std::string_view text, std::string& lyrics) {
  struct TEntry {
    size_t Start;  // of the text after the marker
    size_t End;
    uint32_t Time;
  };
  std::vector<TEntry> entries;
  // Each marker ends the text of the entry before it, and text before the first marker is dropped.
  // After a marker, the search resumes past it at at + 11.
  for (size_t at = text.find('['); at != std::string_view::npos; at = text.find('[', at + 1)) {
    if (const auto time = MarkerAt(text, at)) {
      if (!entries.empty()) entries.back().End = at;
      entries.push_back({at + 11, text.size(), *time});
      at += 10;
    }
  }
  lyrics.clear();
  for (const TEntry& entry : entries) {
    std::string_view line = text.substr(entry.Start, entry.End - entry.Start);
    // A line break at the end says that the next entry starts a new line.
    const bool lineBreak = line.ends_with('\n');
    // A trailing CR LF or lone LF is removed, so the break is stored only as the "\n\0" mark.
    if (lineBreak) line.remove_suffix(line.ends_with("\r\n") ? 2 : 1);
    // Writes the text, its zero unit, the big-endian time, and then "\n\0" when the text ended a
    // line: the form SyncLyricsToText reads.
    lyrics += text::ToUtf16Bytes(line, false) + std::string(2, '\0');
    bytes::AppendU32BE(lyrics, entry.Time);
    if (lineBreak) lyrics += std::string("\n\0", 2);
  }
  // Two closing zero bytes end the record.
  lyrics += std::string(2, '\0');
  // For example, a single entry "[00:01:000]Hello!" gives 12 text bytes, 2 for its zero, 4 for the
  // time and 2 closing bytes: exactly 20, the least accepted.
  return lyrics.size() >= 20;
}

}  // namespace bd
