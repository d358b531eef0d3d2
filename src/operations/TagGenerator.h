#pragma once
// Tags from texts: a mask read the other way round cuts a text (a file name, a string
// built from a song's tags, a line of a text file) into the fields of a song row
// (kRowFields): track, title, artist, album, year and genre.

#include "model/Song.h"

#include <string>
#include <string_view>
#include <vector>

namespace bd {

// A parse mask read once, to cut any number of texts.
class TParseMask {
 public:
  explicit TParseMask(std::string_view mask);

  // Sets the fields whose tokens the mask names ("<track> - <title>") from the pieces
  // of the text between the mask's literal separators. Each separator is searched from
  // the start of the text, so the leftmost one wins whatever its place in the mask.
  // Tokens that name no field skip their piece; fields without a piece stay as they are.
  void Parse(std::string_view text, TSong& song) const;

 private:
  struct TToken {
    std::string Separator;  // the literal text before the token
    TCompactText TSong::*Field;
    int CaseMode;  // of the first modifier
  };

  void AddToken(std::string_view separator, std::string_view written);
  std::vector<std::string> Values(std::string text) const;

  std::vector<TToken> tokens_;
};

// TParseMask(mask).Parse(text, song).
void ParseByMask(std::string_view mask, std::string_view text, TSong& song);

}  // namespace bd
