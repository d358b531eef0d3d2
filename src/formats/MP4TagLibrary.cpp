/*
 * Keeps the iTunes item list of an MP4 file in memory and writes it back. Loading walks
 * moov/udta/meta/ilst and builds one TMP4Atom per item, each owning TMP4AtomData values plus
 * optional mean and name payloads. Items and values keep a parent pointer and an index that must
 * match their position, so every insert or erase renumbers. Saving serializes the items into a
 * fresh ilst. It then either overwrites the old list and its trailing free atoms in place, or
 * rebuilds the whole moov, adds any missing levels, and moves chunk offsets by the amount the
 * media data shifts.
 */
#include "formats/MP4TagLibrary.h"

#include "base/Bytes.h"
#include "base/SafeFile.h"
#include "base/Text.h"
#include "formats/ID3v1.h"
#include "formats/TagFrames.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

namespace bd {

namespace {

// Sizes that fit 32 bits use the 8-byte header. Larger ones switch to the 16-byte form, whose
// extra 8 bytes are added to a size that was computed for an 8-byte header.
void AppendAtomHeader(std::string& out, TAtomName type, uint64_t size) {
  if (size <= std::numeric_limits<uint32_t>::max()) {
    bytes::AppendU32BE(out, static_cast<uint32_t>(size));
    out += type.Bytes();
  } else {  // the 64-bit form: size 1, the type, then the size
    bytes::AppendU32BE(out, 1);
    out += type.Bytes();
    bytes::AppendU64BE(out, size + 8);
  }
}

// The size passed on counts the payload plus an 8-byte header; AppendAtomHeader adds 8 more if it
// has to widen the header.
std::string MakeAtom(TAtomName type, std::string_view payload) {
  std::string atom;
  AppendAtomHeader(atom, type, payload.size() + 8);
  atom += payload;
  return atom;
}

bool WriteAtomHeader(TStream& stream, TAtomName type, uint64_t size) {
  std::string header;
  AppendAtomHeader(header, type, size);
  return stream.WriteBytes(header);
}

}  // namespace

// --- TMP4AtomData ---

std::string TMP4AtomData::GetAsText() const { return DataType == kMP4DataText ? Data : std::string(); }

void TMP4AtomData::SetAsText(std::string_view utf8) {
  Data = utf8;
  DataType = kMP4DataText;
}

// Reads the first `width` bytes as a big-endian unsigned number; for example, bytes 01 02 with
// width 2 give 258. Only binary or integer values qualify, and a value shorter than `width` yields
// `missing`. Extra bytes beyond `width` are ignored.
int64_t TMP4AtomData::GetInteger(size_t width, int64_t missing) const {
  if ((DataType != kMP4DataBinary && DataType != kMP4DataInteger) || Data.size() < width) return missing;
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(Data[i]);
  return static_cast<int64_t>(value);
}

uint8_t TMP4AtomData::GetAsInteger8() const { return static_cast<uint8_t>(GetInteger(1, 0)); }
uint16_t TMP4AtomData::GetAsInteger16() const { return static_cast<uint16_t>(GetInteger(2, 0)); }
uint32_t TMP4AtomData::GetAsInteger32() const { return static_cast<uint32_t>(GetInteger(4, 0)); }
// The 48- and 64-bit readers report a missing or unsuitable value as -1, while the narrower ones
// report 0; TMP4Atom::GetAsText relies on the -1.
int64_t TMP4AtomData::GetAsInteger48() const { return GetInteger(6, -1); }
int64_t TMP4AtomData::GetAsInteger64() const { return GetInteger(8, -1); }

// The width is chosen from the stored length, so a 3-byte or empty value gives 0.
int64_t TMP4AtomData::GetAsInteger() const {
  switch (Data.size()) {
    case 1: return GetAsInteger8();
    case 2: return GetAsInteger16();
    case 4: return GetAsInteger32();
    case 6: return GetAsInteger48();
    case 8: return GetAsInteger64();
    default: return 0;
  }
}

// Fills the value from its last byte backwards, so higher bytes that do not fit are dropped:
// 0x10203 in width 2 becomes 02 03. Any previous data type is replaced by binary.
void TMP4AtomData::SetInteger(uint64_t value, size_t width) {
  Data.assign(width, '\0');
  for (size_t i = width; i-- > 0; value >>= 8) Data[i] = static_cast<char>(value & 0xFF);
  DataType = kMP4DataBinary;
}

void TMP4AtomData::Clear() {
  Data.clear();
  DataType = kMP4DataBinary;
}

// The parent erases the owning pointer, which destroys this object, so nothing may touch it after
// the call.
void TMP4AtomData::Delete() {
  if (parent_) parent_->DeleteData(index_);
}

// 16 bytes cover the 8-byte header plus the 4-byte type and 4-byte reserved fields. An empty value
// counts as 0 and is not written, so it disappears from the file.
uint64_t TMP4AtomData::CalculateAtomSize() const { return Data.empty() ? 0 : 16 + Data.size(); }

// The fields go out in the same order that ReadItem reads them back.
bool TMP4AtomData::Write(TStream& stream) const {
  if (Data.empty()) return true;
  return WriteAtomHeader(stream, "data", CalculateAtomSize()) && stream.WriteU32BE(DataType) &&
         stream.WriteU32BE(Reserved) && stream.WriteBytes(Data);
}

void TMP4AtomData::Assign(const TMP4AtomData& other) {
  Data = other.Data;
  DataType = other.DataType;
  Reserved = other.Reserved;
}

// --- TMP4Atom ---

TMP4AtomData& TMP4Atom::AddData() {
  // The new value's index is its position, which DeleteData keeps true by renumbering.
  auto& data = *datas_.emplace_back(std::make_unique<TMP4AtomData>());
  data.parent_ = this;
  data.index_ = static_cast<int32_t>(datas_.size() - 1);
  return data;
}

// Keeps the first value and drops the rest; that value stays at index 0.
TMP4AtomData& TMP4Atom::SoleData() {
  if (datas_.empty()) return AddData();
  datas_.erase(datas_.begin() + 1, datas_.end());
  return *datas_.front();
}

void TMP4Atom::Clear() {
  datas_.clear();
  Deletemean();
  Deletename();
}

// After an erase the later values move down, so every index is rewritten to match its new
// position.
bool TMP4Atom::DeleteData(int index) {
  if (index < 0 || index >= Count()) return false;
  datas_.erase(datas_.begin() + index);
  for (size_t i = 0; i < datas_.size(); ++i) datas_[i]->index_ = static_cast<int32_t>(i);
  return true;
}

void TMP4Atom::Delete() {
  if (parent_) parent_->DeleteAtom(index_);
}

// If the first value is not text, the result is that number in decimal; a -1 from a missing wide
// value gives empty text. Otherwise only the text values are joined, and any non-text ones after
// the first are skipped.
std::string TMP4Atom::GetAsText() const {
  if (datas_.empty()) return {};
  const TMP4AtomData& first = *datas_.front();
  if (first.DataType != kMP4DataText) {
    const int64_t value = first.GetAsInteger();
    return value == -1 ? std::string() : std::to_string(value);
  }
  std::vector<std::string> values;
  for (const auto& data : datas_)
    if (data->DataType == kMP4DataText) values.push_back(data->Data);
  return JoinValueLines(values);
}

namespace {
template <typename Value>
Value FirstDataValue(const TMP4Atom& atom, Value (TMP4AtomData::*get)() const, Value missing) {
  // Only the first value is read; an item with no values yields `missing`.
  return atom.Datas().empty() ? missing : (*atom.Datas().front().*get)();
}
}  // namespace

uint8_t TMP4Atom::GetAsInteger8() const { return FirstDataValue(*this, &TMP4AtomData::GetAsInteger8, uint8_t{0}); }
uint16_t TMP4Atom::GetAsInteger16() const { return FirstDataValue(*this, &TMP4AtomData::GetAsInteger16, uint16_t{0}); }
uint32_t TMP4Atom::GetAsInteger32() const { return FirstDataValue(*this, &TMP4AtomData::GetAsInteger32, uint32_t{0}); }
int64_t TMP4Atom::GetAsInteger48() const { return FirstDataValue(*this, &TMP4AtomData::GetAsInteger48, int64_t{-1}); }
int64_t TMP4Atom::GetAsInteger64() const { return FirstDataValue(*this, &TMP4AtomData::GetAsInteger64, int64_t{-1}); }
int64_t TMP4Atom::GetAsInteger() const { return FirstDataValue(*this, &TMP4AtomData::GetAsInteger, int64_t{0}); }
bool TMP4Atom::GetAsBool() const { return FirstDataValue(*this, &TMP4AtomData::GetAsBool, false); }

// Adds the mean and name atoms with their 8-byte headers and the sizes of all values. It returns 0
// when nothing is left, so Write and TMP4Tag::CalculateSize skip the item entirely.
uint64_t TMP4Atom::CalculateAtomSize() const {
  uint64_t size = 0;
  if (!mean.Data.empty()) size += 8 + mean.Data.size();
  if (!name.Data.empty()) size += 8 + name.Data.size();
  for (const auto& data : datas_) size += data->CalculateAtomSize();
  return size == 0 ? 0 : 8 + size;
}

// Mean, then name, then values: the order ReadItem expects. Each write only happens if every
// earlier one succeeded.
bool TMP4Atom::Write(TStream& stream) const {
  const uint64_t size = CalculateAtomSize();
  if (size == 0) return true;
  bool ok = WriteAtomHeader(stream, ID, size);
  if (!mean.Data.empty()) ok = ok && stream.WriteBytes(MakeAtom("mean", mean.Data));
  if (!name.Data.empty()) ok = ok && stream.WriteBytes(MakeAtom("name", name.Data));
  for (const auto& data : datas_) ok = ok && data->Write(stream);
  return ok;
}

// Values are added through AddData so their parent and index point at this atom, not at `other`.
void TMP4Atom::Assign(const TMP4Atom& other) {
  ID = other.ID;
  Size = other.Size;
  mean = other.mean;
  name = other.name;
  datas_.clear();
  for (const auto& data : other.datas_) AddData().Assign(*data);
}

// --- TMP4Tag: items ---

void TMP4Tag::Clear() {
  atoms_.clear();
  Version = 0;
  Flags = 0;
}

// Its index equals its position in atoms_, which Renumber maintains after every erase.
TMP4Atom& TMP4Tag::AddAtom(TAtomName name) {
  auto& atom = *atoms_.emplace_back(std::make_unique<TMP4Atom>());
  atom.ID = name;
  atom.parent_ = this;
  atom.index_ = static_cast<int32_t>(atoms_.size() - 1);
  return atom;
}

TMP4Atom* TMP4Tag::FindAtom(TAtomName name) const {
  const auto found = std::find_if(atoms_.begin(), atoms_.end(), [&](const auto& atom) { return atom->ID == name; });
  return found == atoms_.end() ? nullptr : found->get();
}

// Keeps the first item with this name and erases the others. The kept object is not moved, because
// atoms_ holds owning pointers, so the returned reference stays valid.
TMP4Atom& TMP4Tag::SoleAtom(TAtomName name) {
  TMP4Atom* atom = FindAtom(name);
  if (atom == nullptr) return AddAtom(name);
  DeleteAtoms(name, atom);
  return *atom;
}

// Pass `kept` to spare one item, or leave it null to erase all items of that name.
void TMP4Tag::DeleteAtoms(TAtomName name, const TMP4Atom* kept) {
  std::erase_if(atoms_, [&](const auto& atom) { return atom->ID == name && atom.get() != kept; });
  Renumber();
}

void TMP4Tag::Renumber() {
  for (size_t i = 0; i < atoms_.size(); ++i) atoms_[i]->index_ = static_cast<int32_t>(i);
}

bool TMP4Tag::DeleteAtom(int index) {
  if (index < 0 || index >= Count()) return false;
  atoms_.erase(atoms_.begin() + index);
  Renumber();
  return true;
}

// Only the first item of that name is erased.
bool TMP4Tag::DeleteAtom(TAtomName name) {
  const TMP4Atom* atom = FindAtom(name);
  return atom && DeleteAtom(atom->Index());
}

// 8 bytes for the ilst header around the items; 0 when no item would be written.
uint64_t TMP4Tag::CalculateSize() const {
  uint64_t size = 0;
  for (const auto& atom : atoms_) size += atom->CalculateAtomSize();
  return size == 0 ? 0 : 8 + size;
}

std::string TMP4Tag::GetText(TAtomName name) const {
  const TMP4Atom* atom = FindAtom(name);
  return atom ? atom->GetAsText() : std::string();
}

// Empty text removes every item of that name; otherwise a single item with one text value remains.
bool TMP4Tag::SetText(TAtomName name, std::string_view utf8) {
  if (utf8.empty())
    DeleteAtoms(name);
  else
    SoleAtom(name).SetAsText(utf8);
  return true;
}

namespace {
template <typename Value>
Value ItemValue(const TMP4Atom* atom, Value (TMP4Atom::*get)() const, Value missing) {
  return atom ? (atom->*get)() : missing;
}
}  // namespace

int64_t TMP4Tag::GetInteger(TAtomName name) const { return ItemValue(FindAtom(name), &TMP4Atom::GetAsInteger, int64_t{0}); }
uint8_t TMP4Tag::GetInteger8(TAtomName name) const { return ItemValue(FindAtom(name), &TMP4Atom::GetAsInteger8, uint8_t{0}); }
uint16_t TMP4Tag::GetInteger16(TAtomName name) const {
  return ItemValue(FindAtom(name), &TMP4Atom::GetAsInteger16, uint16_t{0});
}
uint32_t TMP4Tag::GetInteger32(TAtomName name) const {
  return ItemValue(FindAtom(name), &TMP4Atom::GetAsInteger32, uint32_t{0});
}
int64_t TMP4Tag::GetInteger48(TAtomName name) const { return ItemValue(FindAtom(name), &TMP4Atom::GetAsInteger48, int64_t{-1}); }
int64_t TMP4Tag::GetInteger64(TAtomName name) const { return ItemValue(FindAtom(name), &TMP4Atom::GetAsInteger64, int64_t{-1}); }
bool TMP4Tag::GetBool(TAtomName name) const { return ItemValue(FindAtom(name), &TMP4Atom::GetAsBool, false); }

namespace {
template <typename Value>
bool SetItemValue(TMP4Tag& tag, TAtomName name, void (TMP4Atom::*set)(Value), Value value) {
  (tag.SoleAtom(name).*set)(value);
  return true;
}
}  // namespace

bool TMP4Tag::SetInteger8(TAtomName name, uint8_t value) { return SetItemValue(*this, name, &TMP4Atom::SetAsInteger8, value); }
bool TMP4Tag::SetInteger16(TAtomName name, uint16_t value) {
  return SetItemValue(*this, name, &TMP4Atom::SetAsInteger16, value);
}
bool TMP4Tag::SetInteger32(TAtomName name, uint32_t value) {
  return SetItemValue(*this, name, &TMP4Atom::SetAsInteger32, value);
}
bool TMP4Tag::SetInteger48(TAtomName name, uint64_t value) {
  return SetItemValue(*this, name, &TMP4Atom::SetAsInteger48, value);
}
bool TMP4Tag::SetInteger64(TAtomName name, uint64_t value) {
  return SetItemValue(*this, name, &TMP4Atom::SetAsInteger64, value);
}
bool TMP4Tag::SetBool(TAtomName name, bool value) { return SetItemValue(*this, name, &TMP4Atom::SetAsBool, value); }

bool TMP4Tag::GetMultipleValues(TAtomName name, std::vector<std::string>& values) const {
  values.clear();
  for (const auto& atom : atoms_)
    if (atom->ID == name) values.push_back(atom->GetAsText());
  return !values.empty();
}

// Writes one item per value, each holding a single text value, in the given order.
void TMP4Tag::SetMultipleValues(TAtomName name, const std::vector<std::string>& values) {
  DeleteAtoms(name);
  for (const std::string& value : values) AddAtom(name).SetAsText(value);
}

// --- Numbers, genre, media kind, country ---

namespace {

// "trkn" holds 2 zero bytes, number, total, 2 zero bytes; "disk" the same without the last two.
uint16_t NumberPairField(const TMP4Tag& tag, TAtomName name, size_t offset) {
  // A missing item or a payload too short for the field reads as 0.
  const TMP4Atom* atom = tag.FindAtom(name);
  if (!atom || atom->Datas().empty()) return 0;
  const std::string& payload = atom->Datas().front()->Data;
  return payload.size() >= offset + 2 ? bytes::U16BE(payload.data() + offset) : 0;
}

}  // namespace

// Bytes 2–3 hold the number and bytes 4–5 the total.
uint16_t TMP4Tag::GetTrack() const { return NumberPairField(*this, "trkn", 2); }
uint16_t TMP4Tag::GetTotalTracks() const { return NumberPairField(*this, "trkn", 4); }
uint16_t TMP4Tag::GetDisc() const { return NumberPairField(*this, "disk", 2); }
uint16_t TMP4Tag::GetTotalDiscs() const { return NumberPairField(*this, "disk", 4); }

// Track 3 of 12 is stored as the 8 bytes 00 00 00 03 00 0C 00 00. When both numbers are 0 the item
// is removed instead.
bool TMP4Tag::SetTrack(uint16_t track, uint16_t total) {
  if (track == 0 && total == 0) {
    DeleteAtoms("trkn");
    return true;
  }
  return SetInteger64("trkn", uint64_t{track} << 32 | uint64_t{total} << 16);
}

bool TMP4Tag::SetDisc(uint16_t disc, uint16_t total) {
  if (disc == 0 && total == 0) {
    DeleteAtoms("disk");
    return true;
  }
  // Six bytes, 00 00 then disc then total: disc 1 of 2 is stored as 00 00 00 01 00 02.
  return SetInteger48("disk", uint64_t{disc} << 16 | total);
}

// Numbers are 1-based positions in the ID3v1 list, so 1 names ID3v1Genres[0]. Entries in kRenamed
// take precedence, and 0 or anything past the list gives empty.
std::string_view MP4GenreName(uint16_t index) {
  // iTunes spells these differently from the ID3v1 list.
  static constexpr std::pair<uint16_t, std::string_view> kRenamed[] = {
      {41, "AlternRock"}, {60, "Gangsta"},   {68, "Psychedelic"},  {82, "Folk-Rock"},
      {85, "Fast Fusion"}, {124, "A capella"}, {145, "Trash Metal"}, {148, "SynthPop"}};
  if (index == 0 || index > ID3v1Genres.size()) return {};
  for (const auto& [renamed, name] : kRenamed)
    if (renamed == index) return name;
  return ID3v1Genres[index - 1];
}

// A missing "gnre" reads as 0, which names nothing, so the free-text "©gen" is used instead.
std::string TMP4Tag::GetGenre() const {
  const std::string_view name = MP4GenreName(GetInteger16("gnre"));
  return name.empty() ? GetText("©gen") : std::string(name);
}

// Both forms are removed first so only one remains. A name that matches the list, ignoring case,
// is stored as its number; anything else is stored as text.
bool TMP4Tag::SetGenre(std::string_view genre) {
  DeleteAtoms("gnre");
  DeleteAtoms("©gen");
  if (genre.empty()) return true;
  for (uint16_t index = 1; index <= ID3v1Genres.size(); ++index)
    if (text::EqualsNoCase(MP4GenreName(index), genre)) return SetInteger16("gnre", index);
  return SetText("©gen", genre);
}

namespace {

struct TCodeName {
  uint32_t Code;
  std::string_view Name;
};

// 0 and 9 both mean a movie; 9 is written.
constexpr TCodeName kMediaTypes[] = {{9, "Movie"},       {0, "Movie"},    {1, "Music"},    {2, "Audiobook"},
                                     {6, "Music Video"}, {10, "TV Show"}, {11, "Booklet"}, {14, "Ringtone"}};

// Codes and their country names, looked up in both directions.
constexpr TCodeName kStoreCountries[] = {
    {143441, "United States"}, {143442, "France"},     {143443, "Germany"},     {143444, "United Kingdom"},
    {143445, "Austria"},       {143446, "Belgium"},    {143447, "Finland"},     {143448, "Greece"},
    {143449, "Ireland"},       {143450, "Italy"},      {143451, "Luxembourg"},  {143452, "Netherlands"},
    {143453, "Portugal"},      {143454, "Spain"},      {143455, "Canada"},      {143456, "Sweden"},
    {143457, "Norway"},        {143458, "Denmark"},    {143459, "Switzerland"}, {143460, "Australia"},
    {143461, "New Zealand"},   {143462, "Japan"}};

// Returns the first entry with that code, or null.
template <size_t N>
const TCodeName* ByCode(const TCodeName (&table)[N], uint32_t code) {
  const auto found = std::find_if(std::begin(table), std::end(table), [&](const TCodeName& e) { return e.Code == code; });
  return found == std::end(table) ? nullptr : found;
}

// Takes the first match, which is why "Movie" maps to 9 and not 0.
template <size_t N>
const TCodeName* ByName(const TCodeName (&table)[N], std::string_view name) {
  const auto found = std::find_if(std::begin(table), std::end(table), [&](const TCodeName& e) { return e.Name == name; });
  return found == std::end(table) ? nullptr : found;
}

}  // namespace

std::string TMP4Tag::GetMediaType() const {
  const TMP4Atom* atom = FindAtom("stik");
  // The integer width depends on the stored length, so both 1-byte and 2-byte forms are read.
  const TCodeName* type = atom ? ByCode(kMediaTypes, static_cast<uint32_t>(atom->GetAsInteger())) : nullptr;
  return type ? std::string(type->Name) : std::string();
}

// An unknown name leaves the existing item unchanged; a known one is written as 2 bytes.
void TMP4Tag::SetMediaType(std::string_view name) {
  if (const TCodeName* type = ByName(kMediaTypes, name)) SetInteger16("stik", static_cast<uint16_t>(type->Code));
}

// A code that is missing or 0 reads as empty text; a code not in the table is shown as its number.
std::string TMP4Tag::GetPurchaseCountry() const {
  const uint32_t code = GetInteger32("sfID");
  if (code == 0) return {};
  const TCodeName* country = ByCode(kStoreCountries, code);
  return country ? std::string(country->Name) : std::to_string(code);
}

// Text that is neither a known country nor a whole decimal number is stored as 0, which reads back
// as empty.
void TMP4Tag::SetPurchaseCountry(std::string_view name) {
  uint32_t code = 0;
  if (const TCodeName* country = ByName(kStoreCountries, name)) {
    code = country->Code;
  } else {
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), code);
    if (error != std::errc() || end != name.data() + name.size()) code = 0;
  }
  SetInteger32("sfID", code);
}

void TMP4Tag::Assign(const TMP4Tag& other) {
  // Without this check, clearing atoms_ would destroy the items being copied.
  if (&other == this) return;
  FileName = other.FileName;
  Version = other.Version;
  Flags = other.Flags;
  PaddingToWrite = other.PaddingToWrite;
  atoms_.clear();
  for (const auto& atom : other.atoms_) AddAtom(atom->ID).Assign(*atom);
}

// --- Loading ---

int TMP4Tag::LoadFromFile(const std::string& fileName) {
  // On a failed open the tag is still cleared and FileName set, just as on success.
  const auto stream = TFileStream::Open(fileName, TOpenMode::Read);
  if (stream) return LoadFromFile(*stream, fileName);
  StartLoading(fileName);
  return mp4CannotOpen;
}

int TMP4Tag::LoadFromFile(TStream& file, const std::string& fileName) {
  StartLoading(fileName);
  return LoadFromStream(file);
}

void TMP4Tag::StartLoading(const std::string& fileName) {
  Clear();
  Loaded = false;
  FileName = fileName;
}

namespace {

// moov/udta/meta/ilst, each looked for among the children of the one before.
struct TItemListPath {
  std::optional<TMP4AtomHeader> Moov, Udta, Meta, Ilst;
  int64_t MetaChildren = 0;
};

TItemListPath FindItemListPath(TStream& stream) {
  TItemListPath path;
  // "moov" is searched in the top level; each later level is searched inside the one found before.
  path.Moov = FindChildAtom(stream, 0, stream.Size(), "moov");
  if (path.Moov) path.Udta = FindChildAtom(stream, *path.Moov, "udta");
  if (path.Udta) path.Meta = FindChildAtom(stream, *path.Udta, "meta");
  if (path.Meta) {
    // The ilst is searched from where meta's children start, which skips version and flags when
    // meta is a full atom.
    path.MetaChildren = MetaChildrenOffset(stream, *path.Meta);
    path.Ilst = FindChildAtom(stream, path.MetaChildren, path.Meta->End(), "ilst");
  }
  return path;
}

bool StartsWithFileType(TStream& stream) {
  TMP4AtomHeader first;
  // A file whose first atom is not "ftyp" is rejected before any other parsing.
  return ReadAtomHeader(stream, 0, stream.Size(), first) && first.Type == "ftyp";
}

}  // namespace

int TMP4Tag::LoadFromStream(TStream& stream) {
  if (!StartsWithFileType(stream)) return mp4NotMP4;
  const TItemListPath path = FindItemListPath(stream);
  if (!path.Ilst) return mp4NoItemList;
  // The offsets differ only for a full-atom meta, which is the only form that has version and
  // flags to read.
  if (path.MetaChildren != path.Meta->PayloadOffset()) {
    uint32_t versionAndFlags = 0;
    if (!stream.Seek(path.Meta->PayloadOffset()) || !stream.ReadU32BE(versionAndFlags)) return mp4ReadError;
    Version = static_cast<uint8_t>(versionAndFlags >> 24);
    Flags = versionAndFlags & 0xFFFFFF;
  }
  // The recorded size is capped at the 32-bit maximum.
  Size = static_cast<uint32_t>(std::min<int64_t>(path.Ilst->Size, std::numeric_limits<uint32_t>::max()));
  bool intact = true;
  // Stops at the first item that cannot be read. Items already read stay in the tag, even though
  // an error is returned.
  const bool walked = ForEachAtom(stream, path.Ilst->PayloadOffset(), path.Ilst->End(), [&](const TMP4AtomHeader& item) {
    intact = ReadItem(stream, item);
    return intact;
  });
  if (!walked || !intact || path.Ilst->Truncated) return mp4ReadError;
  // An ilst that exists but holds no item is reported the same as a missing one.
  if (atoms_.empty()) return mp4NoItemList;
  Loaded = true;
  return mp4OK;
}

// Returns false for a cut-off item or child. The atom is added before its children are read, so a
// failure leaves a partial item behind.
bool TMP4Tag::ReadItem(TStream& stream, const TMP4AtomHeader& item) {
  if (item.Truncated) return false;
  TMP4Atom& atom = AddAtom(item.Type);
  atom.Size = static_cast<uint32_t>(std::min<int64_t>(item.Size, std::numeric_limits<uint32_t>::max()));
  const bool skipData = SkipPictureData && item.Type == "covr";
  bool intact = true;
  const bool walked = ForEachAtom(stream, item.PayloadOffset(), item.End(), [&](const TMP4AtomHeader& child) {
    const bool isData = child.Type == "data";
    // A data payload starts with 4 bytes of type and 4 of reserved, so anything shorter than 8
    // cannot be read.
    if (child.Truncated || (isData && child.PayloadSize() < 8)) {
      intact = false;
    } else if (isData) {
      TMP4AtomData& data = atom.AddData();
      // The value is what follows those 8 bytes: a data atom of size 24 has a 16-byte payload and
      // an 8-byte value.
      const auto size = static_cast<size_t>(child.PayloadSize() - 8);
      intact = stream.Seek(child.PayloadOffset()) && stream.ReadU32BE(data.DataType) &&
               stream.ReadU32BE(data.Reserved) &&
               (skipData ? stream.Skip(static_cast<int64_t>(size)) : stream.ReadBytes(data.Data, size));
    } else if (child.Type == "mean" || child.Type == "name") {
      std::string& payload = child.Type == "mean" ? atom.mean.Data : atom.name.Data;
      intact = stream.Seek(child.PayloadOffset()) && stream.ReadBytes(payload, static_cast<size_t>(child.PayloadSize()));
    }
    return intact;
  });
  return walked && intact;
}

// The ilst header is written with the size computed up front, and items whose size is 0 add no
// bytes, so the header matches the content.
std::string TMP4Tag::BuildItemList() const {
  TMemoryStream items;
  WriteAtomHeader(items, "ilst", CalculateSize());
  for (const auto& atom : atoms_) atom->Write(items);
  return items.TakeBytes();
}

// --- Saving ---

namespace {

// Where the item list lives in a file, as a save needs it.
struct TItemListPlace {
  // Ancestors are ordered outermost first; front() is the moov whenever the list is not empty.
  std::vector<TMP4AtomHeader> Ancestors;  // moov, udta and meta, as far as they exist
  // The old item list with the free atoms right after it, or the empty spot where a new
  // one goes: after the last child of the deepest ancestor, or at the end of the file.
  int64_t RegionStart = 0;
  int64_t RegionEnd = 0;
  std::optional<TMP4AtomHeader> FreeAfterMoov;
  bool Fragmented = false;  // chunk offsets also live in fragments, which are not corrected

  // Example: a file with moov and udta but no meta lacks 1 level; a file without moov lacks 3.
  int MissingLevels() const { return 3 - static_cast<int>(Ancestors.size()); }
  int64_t RegionSize() const { return RegionEnd - RegionStart; }
};

// The children of a container; none when one of them is malformed or cut off.
std::optional<std::vector<TMP4AtomHeader>> IntactChildren(TStream& stream, int64_t begin, int64_t end) {
  // Any truncated child makes the whole result empty, because the code that follows would patch
  // sizes or offsets inside it.
  std::vector<TMP4AtomHeader> children;
  bool intact = true;
  const bool walked = ForEachAtom(stream, begin, end, [&](const TMP4AtomHeader& child) {
    intact = !child.Truncated;
    if (intact) children.push_back(child);
    return intact;
  });
  if (!walked || !intact) return std::nullopt;
  return children;
}

// The top level only has to be sound up to the moov and the atom after it: the rest is
// copied as it is.
bool LocateMoov(TStream& stream, TItemListPlace& place) {
  std::optional<TMP4AtomHeader> moov;
  int64_t intactEnd = 0;
  bool intact = true;
  bool lastReachesEnd = false;
  // Once moov is found, the walk looks only at the next atom. It records that atom only if it is
  // an intact "free" one, which the rebuilt moov may then absorb.
  const bool walked = ForEachAtom(stream, 0, stream.Size(), [&](const TMP4AtomHeader& atom) {
    if (moov) {
      if (atom.Type == "free" && !atom.Truncated) place.FreeAfterMoov = atom;
      return false;
    }
    intact = !atom.Truncated;
    if (intact) intactEnd = atom.End();
    if (intact && atom.Type == "moov") moov = atom;
    lastReachesEnd = atom.SizeToEnd;
    return intact;
  });
  if (moov) {
    place.Ancestors.push_back(*moov);
    return true;
  }
  // A new moov is appended, which is safe only after atoms that end where the file ends
  // and say so.
  place.RegionStart = place.RegionEnd = intactEnd;
  // False also when the walk stopped early or a truncated atom was met.
  return walked && intact && intactEnd == stream.Size() && !lastReachesEnd;
}

// False for a file whose structure a save must not touch.
bool LocateItemList(TStream& stream, TItemListPlace& place) {
  // On success, either Ancestors is empty and the region is an empty spot at the file's end, or
  // the region lies inside the moov.
  if (!StartsWithFileType(stream) || !LocateMoov(stream, place)) return false;
  if (place.Ancestors.empty()) return true;
  static constexpr TAtomName kLevels[] = {"udta", "meta", "ilst"};
  TMP4AtomHeader parent = place.Ancestors.front();
  int64_t childrenBegin = parent.PayloadOffset();
  for (const TAtomName& level : kLevels) {
    const auto children = IntactChildren(stream, childrenBegin, parent.End());
    if (!children) return false;
    auto found = std::find_if(children->begin(), children->end(), [&](const auto& c) { return c.Type == level; });
    // The level being searched for is udta, so these children are the moov's; an "mvex" there
    // marks a fragmented file.
    if (level == "udta")
      place.Fragmented = std::any_of(children->begin(), children->end(), [](const auto& c) { return c.Type == "mvex"; });
    if (found == children->end()) {
      // A last child whose size is 0 reaches to its parent's end and would swallow a new one.
      if (!children->empty() && children->back().SizeToEnd) return false;
      // With no children, the new atom goes right at the start of the container's children.
      place.RegionStart = place.RegionEnd = children->empty() ? childrenBegin : children->back().End();
      return true;
    }
    if (level == "ilst") {
      place.RegionStart = found->Offset;
      place.RegionEnd = found->End();
      // Free atoms directly after the old list join the region, so their bytes can be reused.
      for (++found; found != children->end() && found->Type == "free"; ++found) place.RegionEnd = found->End();
      return true;
    }
    place.Ancestors.push_back(*found);
    parent = *found;
    // Inside meta, children start after version and flags only in the full-atom form.
    childrenBegin = level == "meta" ? MetaChildrenOffset(stream, parent) : parent.PayloadOffset();
  }
  return true;
}

// The whole atom is payloadSize + 8 bytes, all zeros after the header.
std::string FreeAtom(uint64_t payloadSize) { return MakeAtom("free", std::string(payloadSize, '\0')); }

// The handler that marks the metadata as iTunes item lists; readers ignore a meta without it.
std::string MetadataHandlerAtom() {
  // The payload totals 25 bytes.
  std::string payload(8, '\0');  // version, flags, pre-defined
  payload += "mdirappl";
  payload.append(9, '\0');  // reserved, empty name
  return MakeAtom("hdlr", payload);
}

// Wraps the item list in the meta, udta and moov atoms the file lacks.
std::string NestInMissingLevels(std::string content, int missingLevels, uint8_t version, uint32_t flags) {
  // Built from the inside out. With 1 missing level only meta is added; with 3, moov/udta/meta are
  // all added. Only meta receives version, flags and the handler atom.
  if (missingLevels >= 1) {
    std::string meta;
    bytes::AppendU32BE(meta, uint32_t{version} << 24 | (flags & 0xFFFFFF));
    content = MakeAtom("meta", meta + MetadataHandlerAtom() + content);
  }
  if (missingLevels >= 2) content = MakeAtom("udta", content);
  if (missingLevels >= 3) content = MakeAtom("moov", content);
  return content;
}

bool ShiftChunkOffsetTable(TStream& moov, const TMP4AtomHeader& table, uint64_t from, int64_t shift) {
  const bool wide = table.Type == "co64";
  const uint64_t maximum = wide ? std::numeric_limits<int64_t>::max() : std::numeric_limits<uint32_t>::max();
  uint32_t count = 0;
  // The payload holds 4 bytes of version and flags, a 4-byte count, then the entries. The count
  // must fit inside the payload, or the table is rejected.
  if (table.PayloadSize() < 8 || !moov.Seek(table.PayloadOffset() + 4) || !moov.ReadU32BE(count) ||
      uint64_t{count} * (wide ? 8 : 4) > static_cast<uint64_t>(table.PayloadSize() - 8))
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Each entry is read and then written back at the same position, which leaves the stream at
    // the next entry either way.
    const int64_t at = moov.Position();
    uint32_t narrow = 0;
    uint64_t offset = 0;
    if (!(wide ? moov.ReadU64BE(offset) : moov.ReadU32BE(narrow))) return false;
    if (!wide) offset = narrow;
    if (offset < from) continue;  // a chunk before the moov stays where it is
    // For example, offset 5000 with `from` 4000 and shift +200 becomes 5200. A result below 0, or
    // above what a 32-bit table can hold, fails the save.
    const uint64_t moved = offset + static_cast<uint64_t>(shift);
    if ((shift < 0 && offset < static_cast<uint64_t>(-shift)) || moved > maximum) return false;
    if (!moov.Seek(at) || !(wide ? moov.WriteU64BE(moved) : moov.WriteU32BE(static_cast<uint32_t>(moved))))
      return false;
  }
  return true;
}

// Every "stco" and "co64" table of every track: moov/trak/mdia/minf/stbl.
bool ShiftChunkOffsets(TStream& moov, const TMP4AtomHeader& parent, size_t depth, uint64_t from, int64_t shift) {
  static constexpr TAtomName kPath[] = {"trak", "mdia", "minf", "stbl"};
  const auto children = IntactChildren(moov, parent.PayloadOffset(), parent.End());
  if (!children) return false;
  for (const TMP4AtomHeader& child : *children) {
    // At depth 4 the children are those of stbl, and only their offset tables are changed. Above
    // that, only the next container on the path is entered, and other children are left alone.
    const bool ok = depth == std::size(kPath) ? (child.Type != "stco" && child.Type != "co64") ||
                                                    ShiftChunkOffsetTable(moov, child, from, shift)
                    : child.Type != kPath[depth] || ShiftChunkOffsets(moov, child, depth + 1, from, shift);
    if (!ok) return false;
  }
  return true;
}

// A 16-byte header receives the 64-bit size after the type. An 8-byte header can only take a size
// that fits 32 bits, because widening it would move everything after it.
bool PatchAtomSize(std::string& bytes, int64_t at, const TMP4AtomHeader& header, int64_t size) {
  std::string field;
  if (header.HeaderSize == 16) {
    bytes::AppendU64BE(field, static_cast<uint64_t>(size));
    at += 8;
  } else if (size <= std::numeric_limits<uint32_t>::max()) {
    bytes::AppendU32BE(field, static_cast<uint32_t>(size));
  } else {
    return false;
  }
  bytes.replace(static_cast<size_t>(at), field.size(), field);
  return true;
}

// The moov with the new region in place of the old one, its ancestors resized, and every
// chunk offset behind it moved with the media data.
int BuildMoov(TStream& file, const TItemListPlace& place, const std::string& region, std::string& result) {
  const TMP4AtomHeader& moov = place.Ancestors.front();
  std::string bytes;
  if (!file.Seek(moov.Offset) || !file.ReadBytes(bytes, static_cast<size_t>(moov.Size))) return mp4OtherError;
  // growth is the change in the moov's size. The free atom after the moov is absorbed, so data
  // behind the moov moves by shift: a region 300 bytes larger with a 1000-byte free atom after it
  // gives shift -700.
  const int64_t growth = static_cast<int64_t>(region.size()) - place.RegionSize();
  const int64_t dropped = place.FreeAfterMoov ? place.FreeAfterMoov->Size : 0;
  const int64_t shift = growth - dropped;
  // When nothing follows the moov and its free atom, no chunk can move, so the tables are left
  // alone.
  const bool dataFollows = moov.End() + dropped < file.Size();
  if (shift != 0 && dataFollows) {
    TMemoryStream moovStream(std::move(bytes));
    TMP4AtomHeader root = moov;
    // Table positions are found relative to the copy, which starts at 0. Chunk offsets are still
    // file positions, so they are compared against moov.End() in the file.
    root.Offset = 0;
    if (place.Fragmented || !ShiftChunkOffsets(moovStream, root, 0, static_cast<uint64_t>(moov.End()), shift))
      return mp4OffsetsNotCorrected;
    bytes = moovStream.TakeBytes();
  }
  // Each ancestor grows by growth, not shift. Their headers lie before the region, so their
  // positions in the copy are the same before and after the splice.
  for (const TMP4AtomHeader& ancestor : place.Ancestors)
    if (!PatchAtomSize(bytes, ancestor.Offset - moov.Offset, ancestor, ancestor.Size + growth))
      return mp4OtherError;
  // The region's position is also made relative to the moov's start.
  bytes.replace(static_cast<size_t>(place.RegionStart - moov.Offset), static_cast<size_t>(place.RegionSize()), region);
  result = std::move(bytes);
  return mp4OK;
}

constexpr TReplaceCodes kReplaceCodes{mp4OK, mp4CannotOpen, mp4CannotOpen, mp4CannotOpen, mp4OtherError,
                                      mp4OtherError};

// Replaces bytes [begin, end) of the file with `bytes`; `create` lets a missing file be made.
int ReplaceRegion(const std::string& fileName, int64_t begin, int64_t end, const std::string& bytes,
                  bool create = false) {
  TReplaceOptions options;
  options.CreateMissing = create;
  return ReplaceFileRegions(fileName, {{begin, end, bytes}}, options).CodeIn(kReplaceCodes);
}

// The moov with the new region in place of the old moov and the free atom after it; a
// file without a moov gets one at its end.
int ReplaceMoov(TStream& file, const std::string& fileName, const TItemListPlace& place, const std::string& region) {
  // Without a moov the region is an empty spot at the file's end, and `region` already holds a
  // full moov, so it is appended there.
  if (place.Ancestors.empty()) return ReplaceRegion(fileName, place.RegionStart, place.RegionEnd, region);
  std::string moov;
  const int result = BuildMoov(file, place, region, moov);
  if (result != mp4OK) return result;
  const TMP4AtomHeader& old = place.Ancestors.front();
  // The following free atom is replaced along with the moov, which is where `dropped` in BuildMoov
  // comes from.
  const int64_t end = place.FreeAfterMoov ? place.FreeAfterMoov->End() : old.End();
  return ReplaceRegion(fileName, old.Offset, end, moov);
}

}  // namespace

int TMP4Tag::SaveToFile(const std::string& fileName) {
  // Its covers were read without their pictures: saving would empty them.
  if (SkipPictureData) return mp4OtherError;
  // A tag with no writable item is not saved.
  if (CalculateSize() == 0) return mp4NothingToWrite;
  const std::string itemList = BuildItemList();
  int error = 0;
  const auto file = TFileStream::Open(fileName, TOpenMode::Read, &error);
  if (!file && error == ENOENT) {
    // A missing file is created as an empty 8-byte ftyp followed by moov/udta/meta/ilst and
    // PaddingToWrite bytes of padding.
    const std::string content =
        MakeAtom("ftyp", "") + NestInMissingLevels(itemList + FreeAtom(PaddingToWrite), 3, Version, Flags);
    return ReplaceRegion(fileName, 0, 0, content, true);
  }
  if (!file) return mp4CannotOpen;
  TItemListPlace place;
  if (!LocateItemList(*file, place)) return mp4OtherError;
  // Example: a 1000-byte region with a 900-byte list leaves spare 100, and the list is followed by
  // a free atom with 92 zero bytes, so the region keeps its size.
  const int64_t spare = place.RegionSize() - static_cast<int64_t>(itemList.size());
  // The item list fits where the old one and its padding were: only those bytes change.
  if (!place.FreeAfterMoov && place.MissingLevels() == 0 && spare >= 8) {
    const std::string region = itemList + FreeAtom(static_cast<uint64_t>(spare - 8));
    return ReplaceRegion(fileName, place.RegionStart, place.RegionEnd, region);
  }
  // The rebuilt moov gets a fresh PaddingToWrite of padding after the list.
  const std::string region =
      NestInMissingLevels(itemList + FreeAtom(PaddingToWrite), place.MissingLevels(), Version, Flags);
  return ReplaceMoov(*file, fileName, place, region);
}

int TMP4Tag::RemoveFromFile(const std::string& fileName) {
  const auto file = TFileStream::Open(fileName, TOpenMode::Read);
  if (!file) return mp4CannotOpen;
  TItemListPlace place;
  if (!LocateItemList(*file, place)) return mp4OtherError;
  // Nothing to remove when any level is missing; with the full path present the region is at least
  // the ilst header.
  if (place.MissingLevels() != 0 || place.RegionSize() == 0) return mp4OK;
  // The list and its trailing free atoms become one free atom of the same size, for example a
  // 500-byte region becomes 8 header bytes and 492 zero bytes, so no offset changes.
  const std::string region = FreeAtom(static_cast<uint64_t>(place.RegionSize() - 8));
  return ReplaceRegion(fileName, place.RegionStart, place.RegionEnd, region);
}

}  // namespace bd
