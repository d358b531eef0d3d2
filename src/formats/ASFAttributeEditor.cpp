/*
 * Edits the attributes of an ASF file's Header Object. Open reads the whole header into header_
 * and parses its child objects, including those nested in the Header Extension. It gathers the
 * values of four places (Content Description, Extended Content Description, Metadata, Metadata
 * Library) into attributes_, sorted by place. Each edit marks the places it touches in changed_.
 * Flush rebuilds only the objects of changed places and copies every other object byte for byte.
 * It replaces just the header region of the file and then reopens the file, so indices start
 * afresh.
 */
#include "formats/ASFAttributeEditor.h"

#include "base/Bytes.h"
#include "base/SafeFile.h"
#include "base/Text.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace bd {
namespace {

using namespace asf;

// These are the limits of the 16-bit and 32-bit length fields that Fits checks names and values
// against.
constexpr uint64_t kMax16 = std::numeric_limits<uint16_t>::max();
constexpr uint64_t kMax32 = std::numeric_limits<uint32_t>::max();

// The match is exact in letter case, so only the stored spelling of a name qualifies for the
// Content Description.
bool IsContentDescriptionName(std::string_view name) {
  return std::find(std::begin(kContentDescriptionNames), std::end(kContentDescriptionNames), name) !=
         std::end(kContentDescriptionNames);
}

// The Content Description's own spelling of a name in any letter case; empty for a name
// of no text there.
std::string_view ContentDescriptionSpelling(std::string_view name) {
  for (std::string_view own : kContentDescriptionNames)
    if (text::EqualsNoCase(own, name)) return own;
  return {};
}

// The size field counts the object header as well: a 10-byte payload gives a size of
// kObjectHeaderSize + 10.
std::string ObjectBytes(const TGuid& id, std::string_view payload) {
  std::string object(id.View());
  bytes::AppendU64LE(object, static_cast<uint64_t>(kObjectHeaderSize) + payload.size());
  object += payload;
  return object;
}

// The caller must pass at least an id's worth of bytes. ParseChildren and ObjectBytes only produce
// objects of at least an object header's size.
TGuid ObjectId(std::string_view object) {
  TGuid id;
  std::copy_n(object.data(), id.Bytes.size(), id.Bytes.begin());
  return id;
}

}  // namespace

// The Header Object is read whole and must be followed directly by the Data Object's id. A header
// too short for its own fields fails the open.
uint32_t TASFAttributeEditor::Open(const std::string& fileName) {
  Close();
  const auto file = TFileStream::Open(fileName, TOpenMode::Read);
  TObjectHeader header;
  TGuid next;
  const bool read = file && ReadObjectHeader(*file, file->Size(), header) && header.Id == kHeaderObject &&
                    header.Size >= kObjectHeaderSize + kHeaderObjectFieldsSize && file->Seek(0) &&
                    file->ReadBytes(header_, static_cast<size_t>(header.Size)) &&
                    file->ReadExact(next.Bytes.data(), next.Bytes.size()) && next == kDataObject;
  // Closing again drops anything half parsed, so a failed open leaves no attributes behind.
  if (!read || !ParseHeader(header_)) {
    Close();
    return asfresult::OpenFailed;
  }
  fileName_ = fileName;
  return asfresult::Ok;
}

void TASFAttributeEditor::Close() {
  fileName_.clear();
  header_.clear();
  children_.clear();
  childrenRest_.clear();
  extensionFields_.clear();
  extensionChildren_.clear();
  extensionRest_.clear();
  hasExtension_ = false;
  attributes_.clear();
  std::fill(std::begin(changed_), std::end(changed_), false);
}

// --- Reading the header ---

bool TASFAttributeEditor::ParseHeader(const std::string& header) {
  // The first four field bytes are the child count. The next two bytes are kept so that
  // BuildHeader writes them back unchanged.
  const std::string_view fields = std::string_view(header).substr(kObjectHeaderSize, kHeaderObjectFieldsSize);
  reserved_[0] = static_cast<uint8_t>(fields[4]);
  reserved_[1] = static_cast<uint8_t>(fields[5]);
  const std::string_view body = std::string_view(header).substr(kObjectHeaderSize + kHeaderObjectFieldsSize);
  if (!ParseChildren(body, bytes::U32LE(fields.data()), children_, childrenRest_)) return false;
  // A second Content Description or Extended Content Description object fails the open. So does a
  // second Header Extension.
  int seen[kPlaceCount] = {};
  for (const TObject& child : children_) {
    if (child.Id == kContentDescriptionObject || child.Id == kExtendedContentDescriptionObject) {
      if (++seen[child.Id == kContentDescriptionObject ? ContentDescription : ExtendedContentDescription] > 1 ||
          !ParseAttributes(child))
        return false;
    } else if (child.Id == kHeaderExtensionObject) {
      // Two of a kind would leave it open which one readers take.
      if (hasExtension_ || !ParseHeaderExtension(child)) return false;
      hasExtension_ = true;
    }
  }
  // Attributes of the same name are found in this order, the Content Description first.
  std::stable_sort(attributes_.begin(), attributes_.end(),
                   [](const TStoredAttribute& a, const TStoredAttribute& b) { return a.Place < b.Place; });
  return true;
}

// Objects one after the other, `count` of them at most; the bytes after the last one,
// too few for another object or beyond the count, are kept in `rest`.
bool TASFAttributeEditor::ParseChildren(std::string_view bytes, int64_t count, std::vector<TObject>& children,
                                        std::string& rest) {
  // A size below an object header would never advance the loop, and a size beyond the remaining
  // bytes would read past the header. Either one fails the parse.
  for (int64_t i = 0; i < count && bytes.size() >= static_cast<size_t>(kObjectHeaderSize); ++i) {
    const uint64_t size = bytes::U64LE(bytes.data() + 16);
    if (size < static_cast<uint64_t>(kObjectHeaderSize) || size > bytes.size()) return false;
    children.push_back({ObjectId(bytes), std::string(bytes.substr(0, size))});
    bytes.remove_prefix(size);
  }
  // BuildHeader appends these leftover bytes back unchanged, after the objects.
  rest = bytes;
  return true;
}

bool TASFAttributeEditor::ParseHeaderExtension(const TObject& object) {
  const std::string_view bytes(object.Bytes);
  // The object must have room for the extension's own fields before its nested objects.
  if (bytes.size() < static_cast<size_t>(kObjectHeaderSize + kHeaderExtensionFieldsSize)) return false;
  extensionFields_ = bytes.substr(kObjectHeaderSize, kHeaderExtensionFieldsSize);
  const std::string_view nested = bytes.substr(kObjectHeaderSize + kHeaderExtensionFieldsSize);
  // Nested objects carry no count, so they run until too few bytes remain.
  if (!ParseChildren(nested, std::numeric_limits<int64_t>::max(), extensionChildren_, extensionRest_)) return false;
  bool seenMetadata = false;
  bool seenLibrary = false;
  for (const TObject& child : extensionChildren_) {
    // For ids other than the two metadata objects, the reference is chosen but never used, because
    // the next line skips them.
    bool& seen = child.Id == kMetadataObject ? seenMetadata : seenLibrary;
    if (child.Id != kMetadataObject && child.Id != kMetadataLibraryObject) continue;
    if (seen || !ParseAttributes(child)) return false;
    seen = true;
  }
  return true;
}

bool TASFAttributeEditor::ParseAttributes(const TObject& object) {
  TMemoryStream stream(object.Bytes);
  stream.Seek(kObjectHeaderSize);
  if (object.Id == kContentDescriptionObject) {
    // All lengths come first, then the texts in the same order. An empty text is not stored, and
    // BuildPlace writes a zero length for any name without an attribute, so empty texts stay empty
    // on a round trip.
    uint16_t lengths[std::size(kContentDescriptionNames)] = {};
    for (uint16_t& length : lengths)
      if (!stream.ReadU16LE(length)) return false;
    for (size_t i = 0; i < std::size(lengths); ++i) {
      TStoredAttribute stored{{std::string(kContentDescriptionNames[i]), dtText, {}, 0, 0}, ContentDescription};
      if (!stream.ReadBytes(stored.Attribute.Value, lengths[i])) return false;
      if (lengths[i] > 0) attributes_.push_back(std::move(stored));
    }
    return true;
  }
  const bool descriptors = object.Id == kExtendedContentDescriptionObject;
  const TPlace place = descriptors ? ExtendedContentDescription
                       : object.Id == kMetadataObject ? Metadata
                                                      : MetadataLibrary;
  // The other three places hold a 16-bit record count. Descriptors and metadata records have
  // different head layouts.
  uint16_t count = 0;
  if (!stream.ReadU16LE(count)) return false;
  for (uint16_t i = 0; i < count; ++i) {
    TRecordHead head;
    TStoredAttribute stored;
    if (!(descriptors ? ReadDescriptorHead(stream, head) : ReadMetadataRecordHead(stream, head)) ||
        !stream.ReadBytes(stored.Attribute.Value, head.ValueLength))
      return false;
    stored.Attribute.Name = std::move(head.Name);
    stored.Attribute.Type = head.Type;
    stored.Attribute.Stream = head.Stream;
    stored.Attribute.Language = head.Language;
    stored.Place = place;
    attributes_.push_back(std::move(stored));
  }
  return true;
}

// --- Attributes ---

std::vector<int> TASFAttributeEditor::GetAttributeIndices(std::string_view name) const {
  std::vector<int> indices;
  for (size_t i = 0; i < attributes_.size(); ++i)
    if (text::EqualsNoCase(attributes_[i].Attribute.Name, name)) indices.push_back(static_cast<int>(i));
  return indices;
}

uint32_t TASFAttributeEditor::GetAttributeByIndex(int index, TASFAttribute& attribute) const {
  if (!IsOpen()) return asfresult::NoFileOpened;
  if (index < 0 || index >= AttributeCount()) return asfresult::NoAttributeAtIndex;
  attribute = attributes_[static_cast<size_t>(index)].Attribute;
  return asfresult::Ok;
}

// The Content Description takes only file-level text under its exact name, up to 65535 bytes. The
// Extended Content Description takes file-level values of types below dtGuid with 16-bit name and
// value sizes. Metadata allows a stream but no language. The Metadata Library takes anything with
// a 16-bit name and a 32-bit value.
bool TASFAttributeEditor::Fits(const TASFAttribute& attribute, TPlace place) {
  const uint64_t nameSize = EncodeText(attribute.Name).size();
  const uint64_t valueSize = attribute.Value.size();
  const bool fileLevel = attribute.Stream == 0 && attribute.Language == 0;
  switch (place) {
    case ContentDescription:
      return fileLevel && attribute.Type == dtText && valueSize <= kMax16 &&
             IsContentDescriptionName(attribute.Name);
    case ExtendedContentDescription:
      return fileLevel && attribute.Type < dtGuid && nameSize <= kMax16 && valueSize <= kMax16;
    case Metadata:
      return attribute.Language == 0 && attribute.Type < dtGuid && nameSize <= kMax16 && valueSize <= kMax16;
    default:
      return nameSize <= kMax16 && valueSize <= kMax32;
  }
}

// The exact-case match mirrors how BuildPlace looks each text up.
bool TASFAttributeEditor::HoldsContentDescriptionText(std::string_view name) const {
  return std::any_of(attributes_.begin(), attributes_.end(), [&](const TStoredAttribute& stored) {
    return stored.Place == ContentDescription && stored.Attribute.Name == name;
  });
}

// Where readers look for a new attribute: the Content Description for its five texts,
// the Extended Content Description for what fits there, else the Metadata Library.
TASFAttributeEditor::TPlace TASFAttributeEditor::PlaceFor(const TASFAttribute& attribute) const {
  // The Content Description holds one value per name, so a second one of a name goes elsewhere.
  if (!HoldsContentDescriptionText(attribute.Name) && Fits(attribute, ContentDescription)) return ContentDescription;
  return Fits(attribute, ExtendedContentDescription) ? ExtendedContentDescription : MetadataLibrary;
}

// Where a changed attribute goes, under its own spelling there; none when it fits nowhere.
// A text of the Content Description stored elsewhere, as some writers leave the
// description, is seen by some readers only: it moves into the Content Description when
// that has no text of the name. A value grown too large for its object moves to the
// Metadata Library, but the five texts stay where every reader looks for them.
std::optional<TASFAttributeEditor::TPlace> TASFAttributeEditor::PlaceForChange(TPlace current,
                                                                               TASFAttribute& changed) const {
  // A name that matches a Content Description name in another letter case is renamed to that
  // spelling before it moves.
  if (const std::string_view own = ContentDescriptionSpelling(changed.Name);
      current != ContentDescription && !own.empty() && !HoldsContentDescriptionText(own)) {
    TASFAttribute moved = changed;
    moved.Name = own;
    if (Fits(moved, ContentDescription)) {
      changed = std::move(moved);
      return ContentDescription;
    }
  }
  if (Fits(changed, current)) return current;
  // An attribute already in the Content Description that no longer fits gets no place, so the
  // change is refused.
  if (current != ContentDescription && Fits(changed, MetadataLibrary)) return MetadataLibrary;
  return std::nullopt;
}

// The attribute is inserted before the first attribute of a later place, which keeps attributes_
// sorted by place.
void TASFAttributeEditor::Insert(TStoredAttribute stored) {
  const auto after = std::find_if(attributes_.begin(), attributes_.end(),
                                  [&](const TStoredAttribute& other) { return other.Place > stored.Place; });
  MarkChanged(stored.Place);
  attributes_.insert(after, std::move(stored));
}

uint32_t TASFAttributeEditor::ModifyAttribute(int index, uint16_t type, std::string_view value) {
  if (!IsOpen()) return asfresult::NoFileOpened;
  if (index < 0 || index >= AttributeCount()) return asfresult::NoAttributeAtIndex;
  TStoredAttribute& stored = attributes_[static_cast<size_t>(index)];
  TASFAttribute changed = stored.Attribute;
  changed.Type = type;
  changed.Value = value;
  // An unchanged value marks nothing, so Flush then leaves the file untouched.
  if (changed.Type == stored.Attribute.Type && changed.Value == stored.Attribute.Value) return asfresult::Ok;
  const std::optional<TPlace> place = PlaceForChange(stored.Place, changed);
  if (!place) return asfresult::InvalidArgument;
  // The old place is marked here, and Insert marks the new one, so both objects are rebuilt.
  MarkChanged(stored.Place);
  if (*place == stored.Place) {
    stored.Attribute = std::move(changed);
    return asfresult::Ok;
  }
  // After the erase and insert, the indices of the attributes that followed may shift.
  attributes_.erase(attributes_.begin() + index);
  Insert({std::move(changed), *place});
  return asfresult::Ok;
}

uint32_t TASFAttributeEditor::AddAttribute(std::string_view name, uint16_t type, std::string_view value,
                                           int* index) {
  if (!IsOpen()) return asfresult::NoFileOpened;
  TASFAttribute attribute{std::string(name), type, std::string(value), 0, 0};
  // Every attribute must fit at least the Metadata Library, the most permissive place.
  if (name.empty() || type > dtGuid || !Fits(attribute, MetadataLibrary)) return asfresult::InvalidArgument;
  const TPlace place = PlaceFor(attribute);
  Insert({std::move(attribute), place});
  // The search runs from the end for the last match in the chosen place. Insert put the new
  // attribute after every other attribute of that place.
  if (index) {
    // The last of that name in its place is the one just inserted.
    const std::vector<int> indices = GetAttributeIndices(name);
    *index = *std::find_if(indices.rbegin(), indices.rend(),
                           [&](int i) { return attributes_[static_cast<size_t>(i)].Place == place; });
  }
  return asfresult::Ok;
}

uint32_t TASFAttributeEditor::DeleteAttribute(int index) { return DeleteAttributes({index}); }

// In one pass: a header may hold tens of thousands of values of one name.
uint32_t TASFAttributeEditor::DeleteAttributes(const std::vector<int>& indices) {
  if (!IsOpen()) return asfresult::NoFileOpened;
  // Every index is checked before anything is removed, so a bad index deletes nothing.
  std::vector<bool> doomed(attributes_.size());
  for (int index : indices) {
    if (index < 0 || index >= AttributeCount()) return asfresult::NoAttributeAtIndex;
    doomed[static_cast<size_t>(index)] = true;
  }
  std::vector<TStoredAttribute> kept;
  kept.reserve(attributes_.size());
  // Copying the kept attributes once costs linear time, where erasing them one by one would be
  // quadratic.
  for (size_t i = 0; i < attributes_.size(); ++i) {
    if (doomed[i])
      MarkChanged(attributes_[i].Place);
    else
      kept.push_back(std::move(attributes_[i]));
  }
  attributes_ = std::move(kept);
  return asfresult::Ok;
}

// --- Writing the header ---

std::string TASFAttributeEditor::BuildPlace(TPlace place) const {
  // The lengths all come first, then the texts, the same layout ParseAttributes reads. When every
  // text is empty, no object is written.
  std::string payload;
  if (place == ContentDescription) {
    std::string texts;
    for (std::string_view name : kContentDescriptionNames) {
      const auto found = std::find_if(attributes_.begin(), attributes_.end(), [&](const TStoredAttribute& stored) {
        return stored.Place == ContentDescription && stored.Attribute.Name == name;
      });
      const std::string_view value = found == attributes_.end() ? std::string_view() : found->Attribute.Value;
      bytes::AppendU16LE(payload, static_cast<uint16_t>(value.size()));
      texts += value;
    }
    return texts.empty() ? std::string() : ObjectBytes(kContentDescriptionObject, payload + texts);
  }
  uint16_t count = 0;
  std::string records;
  for (const TStoredAttribute& stored : attributes_) {
    if (stored.Place != place) continue;
    const TASFAttribute& attribute = stored.Attribute;
    const std::string name = EncodeText(attribute.Name);
    // A descriptor holds the name length, name, type and a 16-bit value length. A metadata record
    // holds language, stream, name length, type and a 32-bit value length, with the name after the
    // lengths. Fits keeps the casts from truncating.
    if (place == ExtendedContentDescription) {
      bytes::AppendU16LE(records, static_cast<uint16_t>(name.size()));
      records += name;
      bytes::AppendU16LE(records, attribute.Type);
      bytes::AppendU16LE(records, static_cast<uint16_t>(attribute.Value.size()));
    } else {
      bytes::AppendU16LE(records, attribute.Language);
      bytes::AppendU16LE(records, attribute.Stream);
      bytes::AppendU16LE(records, static_cast<uint16_t>(name.size()));
      bytes::AppendU16LE(records, attribute.Type);
      bytes::AppendU32LE(records, static_cast<uint32_t>(attribute.Value.size()));
      records += name;
    }
    records += attribute.Value;
    ++count;
  }
  // An empty string drops the object: BuildHeader's append skips it and BuildHeaderExtension adds
  // nothing.
  if (count == 0) return {};
  bytes::AppendU16LE(payload, count);
  const TGuid& id = place == ExtendedContentDescription ? kExtendedContentDescriptionObject
                    : place == Metadata                 ? kMetadataObject
                                                        : kMetadataLibraryObject;
  return ObjectBytes(id, payload + records);
}

// An object of an unchanged place goes out exactly as it was read.
std::string TASFAttributeEditor::BuildObject(const TObject& object) const {
  if (object.Id == kContentDescriptionObject && changed_[ContentDescription]) return BuildPlace(ContentDescription);
  if (object.Id == kExtendedContentDescriptionObject && changed_[ExtendedContentDescription])
    return BuildPlace(ExtendedContentDescription);
  if (object.Id == kMetadataObject && changed_[Metadata]) return BuildPlace(Metadata);
  if (object.Id == kMetadataLibraryObject && changed_[MetadataLibrary]) return BuildPlace(MetadataLibrary);
  // The extension is rebuilt when either of its nested places changed.
  if (object.Id == kHeaderExtensionObject && (changed_[Metadata] || changed_[MetadataLibrary]))
    return BuildHeaderExtension(&object);
  return object.Bytes;
}

std::string TASFAttributeEditor::BuildHeaderExtension(const TObject* original) const {
  std::string nested;
  bool present[kPlaceCount] = {};
  // A null original means a new extension with no nested objects of its own.
  for (const TObject& child : original ? extensionChildren_ : std::vector<TObject>()) {
    present[Metadata] |= child.Id == kMetadataObject;
    present[MetadataLibrary] |= child.Id == kMetadataLibraryObject;
    nested += BuildObject(child);
  }
  // Places missing from the extension are added after its existing objects.
  for (TPlace place : {Metadata, MetadataLibrary})
    if (!present[place] && changed_[place]) nested += BuildPlace(place);
  if (original) nested += extensionRest_;
  std::string fields;
  // An existing extension keeps its first 18 field bytes, and only the trailing data size is
  // recomputed.
  if (original) {
    fields = extensionFields_.substr(0, 18);
  } else {
    fields = kHeaderExtensionReserved.View();
    bytes::AppendU16LE(fields, 6);
  }
  bytes::AppendU32LE(fields, static_cast<uint32_t>(nested.size()));
  return ObjectBytes(kHeaderExtensionObject, fields + nested);
}

std::string TASFAttributeEditor::BuildHeader() const {
  std::string body;
  uint32_t count = 0;
  // This is the offset within body of the first File Properties object, if there is one.
  size_t fileProperties = std::string::npos;
  bool present[kPlaceCount] = {};
  // Empty objects are dropped and only the objects written are counted, so the count field matches
  // the body.
  const auto append = [&](const std::string& object) {
    if (object.empty()) return;
    if (ObjectId(object) == kFilePropertiesObject && fileProperties == std::string::npos) fileProperties = body.size();
    body += object;
    ++count;
  };
  for (const TObject& child : children_) {
    present[ContentDescription] |= child.Id == kContentDescriptionObject;
    present[ExtendedContentDescription] |= child.Id == kExtendedContentDescriptionObject;
    append(BuildObject(child));
  }
  // New top-level objects follow the existing children.
  for (TPlace place : {ContentDescription, ExtendedContentDescription})
    if (!present[place] && changed_[place]) append(BuildPlace(place));
  if (!hasExtension_ && (changed_[Metadata] || changed_[MetadataLibrary])) append(BuildHeaderExtension(nullptr));
  // The leftover bytes are written back but not counted as objects.
  body += childrenRest_;

  const uint64_t headerSize = static_cast<uint64_t>(kObjectHeaderSize + kHeaderObjectFieldsSize) + body.size();
  // The file size of the File Properties Object grows or shrinks with the header, unless
  // the file says that field is not valid. A file cut short keeps the size it claimed.
  if (fileProperties != std::string::npos &&
      body.size() - fileProperties >= static_cast<size_t>(kFilePropertiesFlagsOffset + 4) &&
      (bytes::U32LE(body.data() + fileProperties + kFilePropertiesFlagsOffset) & kBroadcastFlag) == 0) {
    std::string fileSize;
    const uint64_t oldFileSize = bytes::U64LE(body.data() + fileProperties + kFileSizeOffset);
    // If the header grows from 5000 to 5200 bytes, the claimed file size rises by 200. When the
    // header shrinks, the unsigned sum wraps to the right smaller value.
    bytes::AppendU64LE(fileSize, oldFileSize + headerSize - header_.size());
    body.replace(fileProperties + kFileSizeOffset, fileSize.size(), fileSize);
  }
  // The id, the 64-bit size, the 32-bit object count and the two kept reserved bytes come before
  // the body.
  std::string header(kHeaderObject.View());
  bytes::AppendU64LE(header, headerSize);
  bytes::AppendU32LE(header, count);
  header += static_cast<char>(reserved_[0]);
  header += static_cast<char>(reserved_[1]);
  return header + body;
}

uint32_t TASFAttributeEditor::Flush() {
  if (!IsOpen()) return asfresult::NoFileOpened;
  // With nothing changed, the file is not opened for writing at all.
  if (std::none_of(std::begin(changed_), std::end(changed_), [](bool changed) { return changed; }))
    return asfresult::Ok;
  // Each place writes a 16-bit record count, so more than 65535 attributes in one place cannot be
  // written.
  for (int place = ContentDescription; place < kPlaceCount; ++place) {
    const auto inPlace = std::count_if(attributes_.begin(), attributes_.end(),
                                       [&](const TStoredAttribute& stored) { return stored.Place == place; });
    if (static_cast<uint64_t>(inPlace) > kMax16) return asfresult::InvalidArgument;
  }
  int error = 0;
  const auto original = TFileStream::Open(fileName_, TOpenMode::Read, &error);
  std::string header;
  if (!original) {
    errno = error;
    return asfresult::WriteFailed;
  }
  // Another program may have changed the file since it was read.
  if (!original->ReadBytes(header, header_.size()) || header != header_) {
    // EBUSY reports that the file's header no longer matches what was read.
    errno = EBUSY;
    return asfresult::WriteFailed;
  }
  const std::string newHeader = BuildHeader();
  const auto headerEnd = static_cast<int64_t>(header_.size());
  // Only the header region is replaced, and the Data Object and everything after it stay as they
  // are.
  if (!ReplaceFileRegions(fileName_, {{0, headerEnd, newHeader}}).Ok()) return asfresult::WriteFailed;
  // The editor goes on from what is now in the file.
  const std::string fileName = fileName_;
  // Reopening reparses the new header and clears changed_, so attribute indices refer to what is
  // now in the file.
  return Open(fileName) == asfresult::Ok ? asfresult::Ok : asfresult::WriteFailed;
}

}  // namespace bd
