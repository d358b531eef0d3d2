#pragma once
// An INI document held in memory: named sections of "key=value" lines, in the order
// they were read or written. Files are UTF-8; they are written with a byte-order mark
// and CR LF line ends, through a temporary file so that a failed write keeps the old one.

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace bd {

// Days since 1899-12-30; the fraction is the time of day.
using TDateTime = double;

enum class TNameCase {
  Insensitive,  // "Main" and "MAIN" name the same section, likewise keys
  Sensitive,
};

class TIniFile {
 public:
  explicit TIniFile(TNameCase nameCase = TNameCase::Insensitive);

  // A missing or unreadable file gives an empty document and false.
  bool LoadFromFile(const std::string& path);
  // Replaces the document. Lines before the first section, lines without "=" and
  // comments (";") are skipped; of repeated keys the first counts.
  void LoadFromText(std::string_view text);
  // The document as "[section]" and "key=value" lines ending in CR LF, without a
  // byte-order mark.
  std::string ToText() const;
  bool SaveToFile(const std::string& path) const;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue) const;
  // Decimal, or hexadecimal as "$1F" or "0x1F"; anything else gives the default.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  // An integer other than 0 is true.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  // The serial as a number with "." or "," before the fraction.
  TDateTime ReadDate(std::string_view section, std::string_view key, TDateTime defaultValue) const;

  // Names and values are kept as a file gives them back: on one line, without blanks
  // at either end.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void WriteDate(std::string_view section, std::string_view key, TDateTime value);
  // A section without keys, unless one of that name exists.
  void AddSection(std::string_view section);

  // Keys of a section, in order; empty for a missing section.
  std::vector<std::string> ReadSection(std::string_view section) const;
  std::vector<std::string> ReadSections() const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

 private:
  // Items in the order they were added, found by name through a hash of the name
  // (case-folded unless names are case-sensitive).
  template <typename TItem>
  class TNamedList {
   public:
    explicit TNamedList(TNameCase nameCase) : nameCase_(nameCase) {}
    const TItem* Find(std::string_view name) const;
    TItem* Find(std::string_view name);
    // The item of that name; a new one, `item`, is appended when there is none.
    TItem& FindOrAdd(std::string_view name, TItem item);
    void Erase(std::string_view name);
    void Clear();
    std::vector<std::string> Names() const;
    const std::vector<std::pair<std::string, TItem>>& Items() const { return items_; }

   private:
    std::string IndexKey(std::string_view name) const;

    TNameCase nameCase_;
    std::vector<std::pair<std::string, TItem>> items_;
    std::unordered_map<std::string, size_t> positions_;  // index key -> place in items_
  };
  using TSection = TNamedList<std::string>;

  TSection& FindOrAddSection(std::string_view name);
  const std::string* FindValue(std::string_view section, std::string_view key) const;

  TNameCase nameCase_;
  TNamedList<TSection> sections_;
};

}  // namespace bd
