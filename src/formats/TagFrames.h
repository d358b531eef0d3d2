#pragma once
// The frame-list shape shared by the Vorbis comment, Opus and APEv2 tags: a tag owns an
// ordered list of frames, each a name, a format and value bytes. Several frames may carry
// one name; look-ups by name ignore the case of ASCII letters and take the first match.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

template <typename TFormat>
struct TTagFrame {
  std::string Name;
  TFormat Format{};    // the format enumerations start with their "unknown" value
  std::string Stream;  // the value bytes
  int32_t Index = 0;   // position in the owning list

  // NAME=value, as the frame takes it in a comment.
  int64_t CalculateTotalFrameSize() const { return static_cast<int64_t>(Name.size() + 1 + Stream.size()); }
};

// Names compared with ASCII letters in upper case, as tag field names are.
bool FrameNamesMatch(std::string_view a, std::string_view b);
std::string UpperFrameName(std::string_view name);

// Value bytes as core text: UTF-8 as it is, malformed sequences replaced.
std::string FrameText(std::string_view bytes);

// The list form of a value: for each "name=value" line its name, CR LF, its value, CR LF.
std::string EncodeFrameList(const std::vector<std::string>& lines);
std::vector<std::string> DecodeFrameList(std::string_view bytes);

// Splits "NAME=value" at the first "=" before any zero byte; false when there is none.
bool SplitFrame(std::string_view bytes, std::string_view& name, std::string_view& value);

template <typename TFrame>
class TTagFrameList {
 public:
  int Count() const { return static_cast<int>(frames_.size()); }
  bool Contains(int index) const { return index >= 0 && index < Count(); }
  // References stay valid until the list changes.
  TFrame& operator[](int index) { return frames_[static_cast<size_t>(index)]; }
  const TFrame& operator[](int index) const { return frames_[static_cast<size_t>(index)]; }
  auto begin() const { return frames_.begin(); }
  auto end() const { return frames_.end(); }

  TFrame& Add(std::string name) {
    TFrame& frame = frames_.emplace_back();
    frame.Name = std::move(name);
    frame.Index = Count() - 1;
    return frame;
  }

  // The frames after a removed one move up, each Index following its position.
  bool Delete(int index) {
    if (!Contains(index)) return false;
    frames_.erase(frames_.begin() + index);
    Reindex();
    return true;
  }

  template <typename Predicate>
  void RemoveIf(Predicate predicate) {
    std::erase_if(frames_, predicate);
    Reindex();
  }

  void Clear() { frames_.clear(); }

  // First frame whose name matches ignoring case, or -1.
  int Find(std::string_view name) const {
    for (const TFrame& frame : frames_)
      if (FrameNamesMatch(frame.Name, name)) return frame.Index;
    return -1;
  }

  // First frame named exactly so, or -1.
  int FindExact(std::string_view name) const {
    for (const TFrame& frame : frames_)
      if (frame.Name == name) return frame.Index;
    return -1;
  }

  int CountNamed(std::string_view name) const {
    int count = 0;
    for (const TFrame& frame : frames_) count += FrameNamesMatch(frame.Name, name) ? 1 : 0;
    return count;
  }

 private:
  void Reindex() {
    for (int i = 0; i < Count(); ++i) frames_[static_cast<size_t>(i)].Index = i;
  }

  std::vector<TFrame> frames_;
};

}  // namespace bd
