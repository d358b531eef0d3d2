#pragma once
// An editor of the attributes in the header of an ASF file (.wma): the texts of the
// Content Description Object, the descriptors of the Extended Content Description
// Object and the records of the Metadata and Metadata Library Objects, seen as one list.
// Changes stay in memory until Flush, which puts a new header in front of the untouched
// Data Object and everything after it: in place when it keeps the old one's size,
// otherwise through a temporary file that replaces the original only once complete.

#include "formats/ASFObjects.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Result codes of the editor, as its callers report them.
namespace asfresult {
inline constexpr uint32_t Ok = 0;
inline constexpr uint32_t NoFileOpened = 0xC00D07F5;
inline constexpr uint32_t NoAttributeAtIndex = 0xC00D07F0;
inline constexpr uint32_t InvalidArgument = 0x80070057;
inline constexpr uint32_t WriteFailed = 0xC00D0018;
inline constexpr uint32_t OpenFailed = 0xC00D001D;
}  // namespace asfresult

struct TASFAttribute {
  std::string Name;  // UTF-8
  uint16_t Type = asf::dtText;
  // As stored in the file: texts in UTF-16LE with their terminating zero character,
  // booleans in 32 bits in the Extended Content Description and 16 bits elsewhere.
  std::string Value;
  uint16_t Stream = 0;  // 0 for the whole file
  uint16_t Language = 0;

  // The value of a text attribute without its terminating zero characters.
  std::string Text() const { return asf::DecodeText(Value); }
};

class TASFAttributeEditor {
 public:
  TASFAttributeEditor() = default;
  TASFAttributeEditor(const TASFAttributeEditor&) = delete;
  TASFAttributeEditor& operator=(const TASFAttributeEditor&) = delete;

  // Reads the header of the file. OpenFailed when it cannot be read or is not a whole,
  // well-formed ASF header: such a file is never rewritten.
  uint32_t Open(const std::string& fileName);
  // Forgets the file and every change not flushed.
  void Close();
  bool IsOpen() const { return !fileName_.empty(); }

  // Indices of every attribute of that name in any letter case, whatever its stream.
  // The texts of the Content Description Object come first.
  std::vector<int> GetAttributeIndices(std::string_view name) const;
  int AttributeCount() const { return static_cast<int>(attributes_.size()); }
  uint32_t GetAttributeByIndex(int index, TASFAttribute& attribute) const;

  // The attribute keeps its name, stream and language and takes the type and value. One of
  // the Content Description's texts stored elsewhere moves into that object, which every
  // reader reads, unless that object holds one of the name already.
  uint32_t ModifyAttribute(int index, uint16_t type, std::string_view value);
  // A new attribute of the whole file, language 0; `index` receives its index.
  uint32_t AddAttribute(std::string_view name, uint16_t type, std::string_view value, int* index = nullptr);
  // Later attributes move down by one index.
  uint32_t DeleteAttribute(int index);
  // The attributes at all those indices at once, or none when one of them is not valid;
  // later attributes move down.
  uint32_t DeleteAttributes(const std::vector<int>& indices);

  // Writes the changes into the file; nothing is written when nothing changed. On any
  // failure the file stays as it was and errno says why.
  uint32_t Flush();

 private:
  // The attribute list is in the order of the places.
  using TPlace = asf::TPlace;
  struct TStoredAttribute {
    TASFAttribute Attribute;
    TPlace Place = asf::ExtendedContentDescription;
  };
  struct TObject {
    asf::TGuid Id;
    std::string Bytes;  // the whole object as read
  };

  bool ParseHeader(const std::string& header);
  bool ParseChildren(std::string_view bytes, int64_t count, std::vector<TObject>& children, std::string& rest);
  bool ParseAttributes(const TObject& object);
  bool ParseHeaderExtension(const TObject& object);
  void Insert(TStoredAttribute stored);
  bool HoldsContentDescriptionText(std::string_view name) const;
  TPlace PlaceFor(const TASFAttribute& attribute) const;
  std::optional<TPlace> PlaceForChange(TPlace current, TASFAttribute& changed) const;
  static bool Fits(const TASFAttribute& attribute, TPlace place);
  void MarkChanged(TPlace place) { changed_[place] = true; }

  std::string BuildHeader() const;
  std::string BuildObject(const TObject& object) const;
  std::string BuildHeaderExtension(const TObject* original) const;
  std::string BuildPlace(TPlace place) const;

  std::string fileName_;
  std::string header_;  // the Header Object as read
  uint8_t reserved_[2] = {};
  std::vector<TObject> children_;
  std::string childrenRest_;  // bytes after the last child object, kept as they are
  std::string extensionFields_;
  std::vector<TObject> extensionChildren_;
  std::string extensionRest_;
  bool hasExtension_ = false;
  std::vector<TStoredAttribute> attributes_;
  bool changed_[asf::kPlaceCount] = {};
};

}  // namespace bd
