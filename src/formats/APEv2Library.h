#pragma once
// The APEv2 tag at the end of a file: an ordered list of named items (UTF-8 text, binary
// data or an external link), with a 32-byte header and footer. It sits directly in front
// of an ID3v1 tag, or in front of the Lyrics3 v2 block that precedes one. A save rewrites
// only the end of the file from the old tag's start on; the bytes after the tag are
// written back unchanged.

#include "base/Stream.h"
#include "formats/TagFrames.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// Results of TAPEv2Tag::LoadFromFile, LoadFromStream and SaveToFile.
enum TAPEv2Result : int {
  apeOK = 0,
  apeNoTag = 1,          // no footer where a tag may end (loading only)
  apeNothingToSave = 2,  // every item is empty; the file is not touched
  apeCannotOpen = 4,
  apeBadStructure = 7,   // footer flags, or a size that runs outside the tag or the file
  apeBadVersion = 8,     // neither 2000 (APEv2) nor 1000 (APEv1)
  apeBadFooter = 9,      // a footer cut short, or (saving) with reserved bytes set
  apeFailed = 65535,     // the file is busy, cannot be written, or the write failed
};

// Link items (an external locator in their value) are kept so that a save never drops them.
enum TAPEv2FrameFormat { ffUnknown, ffText, ffBinary, ffLink };
enum TAPEv2PictureFormat { pfUnknown, pfJPEG, pfPNG, pfBMP, pfGIF };

using TAPEv2Frame = TTagFrame<TAPEv2FrameFormat, ffText>;

// The value of a text item as UTF-8 (zero bytes between values stay), else empty. A value
// that is not UTF-8 is read as text of the 8-bit code page.
std::string GetAsText(const TAPEv2Frame& frame);
// A binary item holding a description, a zero byte and a picture of a known kind.
bool IsCoverArt(const TAPEv2Frame& frame);

class TAPEv2Tag {
 public:
  TAPEv2Tag() = default;

  void Clear();
  int LoadFromFile(const std::string& FileName);
  // Reads the tag at the end of the stream; the stream's position is restored.
  int LoadFromStream(TStream& TagStream);
  // Writes the non-empty items where the file's tag starts, or in front of its ID3v1 tag
  // and Lyrics3 block when it has none. A failed write leaves the file as it was.
  int SaveToFile(const std::string& FileName);
  // Takes the file's tag out, keeping what follows it; 0 also when the file has none.
  int RemoveFromFile(const std::string& FileName);

  int FrameCount() const { return Frames.Count(); }
  TAPEv2Frame& AddFrame(std::string Name) { return Frames.Add(std::move(Name)); }
  bool DeleteFrame(int FrameIndex) { return Frames.Delete(FrameIndex); }
  void DeleteAllFrames() { Frames.Clear(); }
  bool DeleteFrameByName(std::string_view Name) { return Frames.Delete(Frames.Find(Name)); }
  // Look-ups by name ignore case and take the first match; -1 when none.
  int FrameExists(std::string_view Name) const { return Frames.Find(Name); }
  int FrameTypeCount(std::string_view Name) const { return Frames.CountNamed(Name); }
  // Appends a text item even when one of that name exists.
  void AddTextFrame(std::string Name, std::string_view Text) { SetAsText(AddFrame(std::move(Name)), Text); }
  // The first match gets the value; without one an item is appended.
  void SetTextFrameText(std::string_view Name, std::string_view Text) { SetAsText(Frames.FirstOrAdd(Name), Text); }
  void SetListFrameText(std::string_view Name, const std::vector<std::string>& List) {
    SetAsList(Frames.FirstOrAdd(Name), List);
  }
  std::string ReadFrameByNameAsText(std::string_view Name) const { return Frames.TextOf(Name); }
  bool ReadFrameByNameAsList(std::string_view Name, std::vector<std::string>& List) const {
    return Frames.ListOf(Name, List);
  }
  void RemoveEmptyFrames() { Frames.RemoveEmpty(); }

  // Picture items: the UTF-8 description, a zero byte, the picture file's bytes. The
  // picture is the whole of `PictureStream`, which is left at its start.
  bool AddPictureFrame(std::string Name, TStream& PictureStream, std::string_view Description);
  bool SetPictureFrame(int Index, TStream& PictureStream, std::string_view Description);
  // Appends the picture found after the description to `PictureStream` and rewinds it.
  bool GetPictureFromFrame(int Index, TStream& PictureStream, TAPEv2PictureFormat& PictureFormat,
                           std::string& Description) const;

  // Bytes of the items as written, and of the items with the footer (the tag size field).
  int64_t CalculateTotalFramesSize() const;
  int64_t CalculateTagSize() const;

  std::string FileName;  // set when loading gives 0 or 8
  bool Loaded = false;   // at least one item was read
  // The fields of the footer read last.
  uint32_t Version = 0;
  uint32_t Flags = 0;
  uint32_t Size = 0;  // items and footer, the header not counted
  TTagFrameList<TAPEv2Frame> Frames;

 private:
  int ReadItems(TStream& stream, int64_t start, int64_t end, uint32_t count);
  std::string Render() const;
  // Puts `tag` in place of the file's tag, or in front of its ID3v1 tag and Lyrics3 block.
  int ReplaceTag(const std::string& fileName, const std::string& tag);
};

}  // namespace bd
