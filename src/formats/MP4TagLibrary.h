#pragma once
// The iTunes-style metadata of MP4 files (.mp4, .m4a, .m4b): the item list "ilst" in
// moov/udta/meta, held as a flat list of items, each with its data atoms. Saving keeps
// every other atom of the file and corrects the chunk offsets of every track when the
// media data moves.

#include "formats/MP4Stream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Results of TMP4Tag::LoadFromFile and TMP4Tag::SaveToFile.
enum TMP4Result : int {
  mp4OK = 0,               // an item list was read; the file was written
  mp4NoItemList = 1,       // an MP4 file without items
  mp4NothingToWrite = 2,   // every item is empty; the file is not touched
  mp4CannotOpen = 4,       // missing, unreadable, or (saving) not writable or busy
  mp4ReadError = 5,        // the item list is damaged or cut off
  mp4NotMP4 = 9,           // the file does not start with "ftyp"
  mp4OffsetsNotCorrected = 11,  // the media data would move but its offsets cannot follow
  mp4OtherError = 65535,   // a structure the save must not touch, or a failed write
};

// Data types of data atoms; others are kept as they are.
inline constexpr uint32_t kMP4DataBinary = 0;  // also unsigned integers
inline constexpr uint32_t kMP4DataText = 1;    // UTF-8
inline constexpr uint32_t kMP4DataJPEG = 13;
inline constexpr uint32_t kMP4DataPNG = 14;
inline constexpr uint32_t kMP4DataInteger = 21;  // signed, big-endian

class TMP4Atom;
class TMP4Tag;

// One data atom of an item.
class TMP4AtomData {
 public:
  std::string Data;  // the payload
  uint32_t DataType = kMP4DataBinary;
  uint32_t Reserved = 0;  // the 4 bytes after the type, kept raw

  TMP4Atom* Parent() const { return parent_; }
  int32_t Index() const { return index_; }

  // The text when the type is UTF-8 text, else empty.
  std::string GetAsText() const;
  void SetAsText(std::string_view utf8);

  // Big-endian integers from the first bytes of the payload, for data types 0 and 21
  // only: otherwise, or when the payload is shorter, 0 (-1 for the 48- and 64-bit forms).
  uint8_t GetAsInteger8() const;
  uint16_t GetAsInteger16() const;
  uint32_t GetAsInteger32() const;
  int64_t GetAsInteger48() const;
  int64_t GetAsInteger64() const;
  // The width follows the payload size (1, 2, 4, 6 or 8 bytes); 0 for any other size.
  int64_t GetAsInteger() const;
  bool GetAsBool() const { return GetAsInteger8() != 0; }
  // Replace the payload with the value in that many bytes; the type becomes 0.
  void SetAsInteger8(uint8_t value) { SetInteger(value, 1); }
  void SetAsInteger16(uint16_t value) { SetInteger(value, 2); }
  void SetAsInteger32(uint32_t value) { SetInteger(value, 4); }
  void SetAsInteger48(uint64_t value) { SetInteger(value, 6); }
  void SetAsInteger64(uint64_t value) { SetInteger(value, 8); }
  void SetAsBool(bool value) { SetAsInteger8(value ? 1 : 0); }

  // Type 0, empty payload.
  void Clear();
  // Removes this data atom from its item, which destroys it.
  void Delete();
  // Nothing is written for an empty payload.
  uint64_t CalculateAtomSize() const;
  bool Write(TStream& stream) const;
  void Assign(const TMP4AtomData& other);

 private:
  friend class TMP4Atom;
  int64_t GetInteger(size_t width, int64_t missing) const;
  void SetInteger(uint64_t value, size_t width);

  TMP4Atom* parent_ = nullptr;
  int32_t index_ = 0;
};

// A freeform item's "mean" and "name" children: the payload after the 8-byte header,
// version and flags included.
struct TMP4Atommean {
  std::string Data;
};
struct TMP4Atomname {
  std::string Data;
};

// One item of the list; its type is the item's name ("©nam", "trkn", "covr", "----").
class TMP4Atom {
 public:
  TAtomName ID;
  uint32_t Size = 0;  // as read
  TMP4Atommean mean;
  TMP4Atomname name;

  const std::vector<std::unique_ptr<TMP4AtomData>>& Datas() const { return datas_; }
  TMP4Tag* Parent() const { return parent_; }
  int32_t Index() const { return index_; }

  // Appends an empty data atom of type 0.
  TMP4AtomData& AddData();
  int Count() const { return static_cast<int>(datas_.size()); }
  // Removes the data atoms and empties mean and name.
  void Clear();
  bool DeleteData(int index);
  void Deletemean() { mean.Data.clear(); }
  void Deletename() { name.Data.clear(); }
  // Removes this item from its tag, which destroys it.
  void Delete();

  // When the first data atom is text, the texts of every text data atom: several values
  // of a field, as the lines of one text (JoinValueLines). Otherwise the first data
  // atom's integer value in decimal unless that is -1, otherwise empty.
  std::string GetAsText() const;
  // The first data atom's value, 0 (-1 for 48 and 64 bits) without one.
  uint8_t GetAsInteger8() const;
  uint16_t GetAsInteger16() const;
  uint32_t GetAsInteger32() const;
  int64_t GetAsInteger48() const;
  int64_t GetAsInteger64() const;
  int64_t GetAsInteger() const;
  bool GetAsBool() const;
  // The value replaces every value of the item: the first data atom, created when there
  // is none, gets it and the others go.
  void SetAsText(std::string_view utf8) { SoleData().SetAsText(utf8); }
  void SetAsInteger8(uint8_t value) { SoleData().SetAsInteger8(value); }
  void SetAsInteger16(uint16_t value) { SoleData().SetAsInteger16(value); }
  void SetAsInteger32(uint32_t value) { SoleData().SetAsInteger32(value); }
  void SetAsInteger48(uint64_t value) { SoleData().SetAsInteger48(value); }
  void SetAsInteger64(uint64_t value) { SoleData().SetAsInteger64(value); }
  void SetAsBool(bool value) { SoleData().SetAsBool(value); }

  // 0 when mean, name and every data atom are empty: such an item is not written.
  uint64_t CalculateAtomSize() const;
  bool Write(TStream& stream) const;
  void Assign(const TMP4Atom& other);

 private:
  friend class TMP4Tag;
  TMP4AtomData& SoleData();

  std::vector<std::unique_ptr<TMP4AtomData>> datas_;
  TMP4Tag* parent_ = nullptr;
  int32_t index_ = 0;
};

class TMP4Tag {
 public:
  static constexpr uint32_t kDefaultPadding = 4088;

  std::string FileName;
  bool Loaded = false;
  // For a reading that shows the texts only (a folder listing): loads step over the
  // pictures of "covr" items, which keep their data atoms empty. A tag so loaded is
  // never saved.
  bool SkipPictureData = false;
  uint32_t Size = 0;  // of the item list as read
  uint8_t Version = 0;  // of the meta atom
  uint32_t Flags = 0;   // of the meta atom, 24 bits
  // Payload of the "free" atom written after an item list that had to be moved.
  uint32_t PaddingToWrite = kDefaultPadding;

  TMP4Tag() = default;
  TMP4Tag(const TMP4Tag&) = delete;
  TMP4Tag& operator=(const TMP4Tag&) = delete;

  const std::vector<std::unique_ptr<TMP4Atom>>& Atoms() const { return atoms_; }
  int Count() const { return static_cast<int>(atoms_.size()); }
  // Removes every item; Version and Flags become 0.
  void Clear();
  // Items read before a damaged part stay when the result is ReadError.
  int LoadFromFile(const std::string& fileName);
  // The same from `file`, already open, so that a reader of the audio track too opens
  // the song once.
  int LoadFromFile(TStream& file, const std::string& fileName);
  // Writes the items, keeping every other atom. When the new list fits where the old one
  // and its padding were, only those bytes change; otherwise a new moov, its chunk
  // offsets following the media data, takes the old one's place: in place when nothing
  // follows it, else in a copy of the file renamed over it. A failure never leaves a
  // damaged file. A missing file is created.
  int SaveToFile(const std::string& fileName);
  // Takes the item list out of the file, an item list having to hold an item: its bytes
  // become free space, so nothing else moves. Ok for a file without one.
  int RemoveFromFile(const std::string& fileName);

  // Names given as text go through TAtomName::FromText.
  TMP4Atom& AddAtom(TAtomName name);
  // The first item of that name, null without one.
  TMP4Atom* FindAtom(TAtomName name) const;
  // The one item of that name a write leaves: the first, created when there is none;
  // the later ones go.
  TMP4Atom& SoleAtom(TAtomName name);
  bool DeleteAtom(int index);
  bool DeleteAtom(TAtomName name);
  // The size of the item list to be written, 0 when every item is empty.
  uint64_t CalculateSize() const;

  // The text of the first item of that name (see TMP4Atom::GetAsText).
  std::string GetText(TAtomName name) const;
  // The text becomes the one value of the field; an empty text removes every item of
  // that name.
  bool SetText(TAtomName name, std::string_view utf8);

  int64_t GetInteger(TAtomName name) const;
  uint8_t GetInteger8(TAtomName name) const;
  uint16_t GetInteger16(TAtomName name) const;
  uint32_t GetInteger32(TAtomName name) const;
  int64_t GetInteger48(TAtomName name) const;
  int64_t GetInteger64(TAtomName name) const;
  bool GetBool(TAtomName name) const;
  bool SetInteger8(TAtomName name, uint8_t value);
  bool SetInteger16(TAtomName name, uint16_t value);
  bool SetInteger32(TAtomName name, uint32_t value);
  bool SetInteger48(TAtomName name, uint64_t value);
  bool SetInteger64(TAtomName name, uint64_t value);
  bool SetBool(TAtomName name, bool value);

  // The texts of every item of that name, in order; true when there is at least one.
  bool GetMultipleValues(TAtomName name, std::vector<std::string>& values) const;
  // Replaces every item of that name by one item per value.
  void SetMultipleValues(TAtomName name, const std::vector<std::string>& values);

  uint16_t GetTrack() const;
  uint16_t GetTotalTracks() const;
  uint16_t GetDisc() const;
  uint16_t GetTotalDiscs() const;
  // Both 0 remove the item.
  bool SetTrack(uint16_t track, uint16_t total);
  bool SetDisc(uint16_t disc, uint16_t total);

  // The name of the "gnre" index, else the text of "©gen".
  std::string GetGenre() const;
  // A name of the genre table (letter case ignored) goes into "gnre", any other text into
  // "©gen"; the other item is removed so that the new genre is the one read back. An
  // empty text removes both.
  bool SetGenre(std::string_view genre);

  // "stik": "Music", "Audiobook", ...; unknown values read as empty, unknown names write nothing.
  std::string GetMediaType() const;
  void SetMediaType(std::string_view name);
  // "sfID": the store's country name, or the code in decimal.
  std::string GetPurchaseCountry() const;
  void SetPurchaseCountry(std::string_view name);

  // Copies file name, version, flags, padding and every item.
  void Assign(const TMP4Tag& other);

 private:
  void StartLoading(const std::string& fileName);
  int LoadFromStream(TStream& stream);
  bool ReadItem(TStream& stream, const TMP4AtomHeader& item);
  std::string BuildItemList() const;
  // Every item of that name but `kept`.
  void DeleteAtoms(TAtomName name, const TMP4Atom* kept = nullptr);
  void Renumber();

  std::vector<std::unique_ptr<TMP4Atom>> atoms_;
};

// The genre of a "gnre" index: 1 to 148, empty otherwise.
std::string_view MP4GenreName(uint16_t index);

}  // namespace bd
