#pragma once
// The frame-list shape shared by the Vorbis comment, Opus and APEv2 tags: a tag owns an
// ordered list of frames, each a name, a format and value bytes. Several frames may carry
// one name; look-ups by name ignore the case of ASCII letters and take the first match.
// Each engine names the format of its text frames and reads their text with its own
// GetAsText (which the list's look-ups call); the rest of the text logic is shared here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

template <typename TFormat, TFormat kTextFormat>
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

// Value bytes as core text: UTF-8 as it is, other bytes as text of the 8-bit code page.
std::string FrameText(std::string_view bytes);

// The list form of a value: for each "name=value" line its name, CR LF, its value, CR LF.
std::string EncodeFrameList(const std::vector<std::string>& lines);
std::vector<std::string> DecodeFrameList(std::string_view bytes);

// Splits "NAME=value" at the first "=" before any zero byte; false when there is none.
bool SplitFrame(std::string_view bytes, std::string_view& name, std::string_view& value);

// The values of one field, which several frames of one name hold, shown as the lines of
// one text as an ID3v2 text frame shows its values; empty values are left out.
std::string JoinValueLines(const std::vector<std::string>& values);
// The lines of such a text, empty ones left out; a text without any is one empty value.
std::vector<std::string> ValueLines(std::string_view text);

template <typename TFormat, TFormat kText>
void SetAsText(TTagFrame<TFormat, kText>& frame, std::string_view text) {
  frame.Stream = text;
  frame.Format = kText;
}

// The list form of a text frame, empty for other frames.
template <typename TFormat, TFormat kText>
std::vector<std::string> GetAsList(const TTagFrame<TFormat, kText>& frame) {
  return frame.Format == kText ? DecodeFrameList(frame.Stream) : std::vector<std::string>{};
}

template <typename TFormat, TFormat kText>
void SetAsList(TTagFrame<TFormat, kText>& frame, const std::vector<std::string>& lines) {
  frame.Stream = EncodeFrameList(lines);
  frame.Format = kText;
}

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
  void RemoveEmpty() {
    RemoveIf([](const TFrame& frame) { return frame.Stream.empty(); });
  }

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

  // The first frame of that name, or a new one appended under the name as given.
  TFrame& FirstOrAdd(std::string_view name) {
    const int index = Find(name);
    return index < 0 ? Add(std::string(name)) : frames_[static_cast<size_t>(index)];
  }

  // The text of the first frame of that name; empty without one.
  std::string TextOf(std::string_view name) const {
    const int index = Find(name);
    return index < 0 ? std::string() : GetAsText(frames_[static_cast<size_t>(index)]);
  }

  // The list form of the first frame of that name; false when it holds no line.
  bool ListOf(std::string_view name, std::vector<std::string>& list) const {
    const int index = Find(name);
    list = index < 0 ? std::vector<std::string>{} : GetAsList(frames_[static_cast<size_t>(index)]);
    return !list.empty();
  }

  // The texts of every frame of that name, as the lines of one text (JoinValueLines).
  std::string ValuesOf(std::string_view name) const {
    std::vector<std::string> values;
    for (const TFrame& frame : frames_)
      if (FrameNamesMatch(frame.Name, name)) values.push_back(GetAsText(frame));
    return JoinValueLines(values);
  }

  // Every frame of that name gives way to one text frame per value: the first where the
  // old first stood (keeping its name's spelling), the others after it; without an old
  // one they are appended. No values remove the name.
  void SetValues(std::string_view name, const std::vector<std::string>& values) {
    const int first = Find(name);
    const std::string frameName = first < 0 ? std::string(name) : frames_[static_cast<size_t>(first)].Name;
    std::vector<TFrame> replacement(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      replacement[i].Name = frameName;
      SetAsText(replacement[i], values[i]);
    }
    std::erase_if(frames_, [name](const TFrame& frame) { return FrameNamesMatch(frame.Name, name); });
    // No frame of the name stood before the first, so its position is unchanged.
    frames_.insert(first < 0 ? frames_.end() : frames_.begin() + first, replacement.begin(), replacement.end());
    Reindex();
  }

 private:
  void Reindex() {
    for (int i = 0; i < Count(); ++i) frames_[static_cast<size_t>(i)].Index = i;
  }

  std::vector<TFrame> frames_;
};

}  // namespace bd
