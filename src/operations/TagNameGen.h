#pragma once
// The mask language: tokens in angle brackets ("<artist>", "<track 2d>") stand for a
// song's data. Expanding a mask builds file names, report lines and addresses; a mask
// counter numbers the songs of one operation.

#include "model/MetaData.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bd {

// The 0-based place of the song being processed in one operation over songs, which
// "<num>" and "<track |N>" number from. Each operation counts with its own, so that
// two operations (one of them on a worker thread, say) never number each other's songs.
class TMaskCounter {
 public:
  int Value() const { return value_; }
  void Next() { ++value_; }

 private:
  int value_ = 0;
};

// A field of a song row, by the name of its token.
struct TRowField {
  std::string_view Token;
  TCompactText TSong::*Field;
};

// The fields a song row shows, in the order of its sub-items.
inline constexpr TRowField kRowFields[] = {
    {"track", &TSong::Track}, {"title", &TSong::Title}, {"artist", &TSong::Artist},
    {"album", &TSong::Album}, {"year", &TSong::Year},   {"genre", &TSong::Genre},
};

// "<track |N>" numbers from N up to this; a larger N ends the numbering pass.
inline constexpr int kMaxNumberingStart = 9999;

// The mask with every known token replaced by its value for the song at the counter's
// place (the first, for a single song). Values are never scanned again, and an
// unmatched "<" stays literal with the rest.
std::string MaskToText(std::string_view mask, const TSong& song, const TMaskCounter& counter = {});
// The same with every known token's value passed through `escape` (a report's markup);
// the rest of the mask, unknown tokens included, stays as written.
std::string MaskToText(std::string_view mask, const TSong& song, const TMaskCounter& counter,
                       const std::function<std::string(std::string_view)>& escape);

// A token as written between "<" and ">", lower-cased and split at blanks: its name
// and the modifiers that follow it ("track 2d" gives "track" and {"2d"}).
struct TMaskToken {
  std::string Name;
  std::vector<std::string> Modifiers;
};
TMaskToken ParseMaskToken(std::string_view written);

// The value of one token, given as the text between "<" and ">"; an unknown token
// gives itself back as written, brackets included.
std::string EvalToken(std::string_view token, const TSong& song, const TMaskCounter& counter = {});

// Mode 1 lower case, 2 upper case, 3 sentence case, 4 every word capitalised; any
// other mode leaves the text as it is.
std::string ChangeCase(std::string_view text, int mode);

// Gives every token that mentions "track" the width modifier ("<track>" with 2 gives
// "<track 2d>").
std::string AddTrackWidth(std::string_view mask, int width);

// Whether the word's first occurrence in the lower-cased mask lies inside a token.
bool IsInsideToken(std::string_view mask, std::string_view word);

// The text without any of the characters.
std::string DeleteChars(std::string_view characters, std::string_view text);

}  // namespace bd
