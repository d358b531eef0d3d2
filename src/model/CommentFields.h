#pragma once
// The song fields in a Vorbis comment list, alike in FLAC, Ogg Vorbis and Opus files.
// Several comments of one name are the values of one field, shown as its lines as the
// values of an ID3v2 text frame are. A field written replaces every comment of its name,
// each of its lines becoming one comment again, so that a field kept as it was read keeps
// its values and one value set stands alone.

#include "formats/TagFrames.h"
#include "model/SongFormats.h"

#include <string>
#include <vector>

namespace bd {

// Comments and lyrics are texts of several lines, kept in one comment.
inline bool LinesAreValues(const TCommentField& field) {
  return field.Field != &TSong::Comment && field.Field != &TSong::Lyrics;
}

template <typename TFrame>
void ReadCommentField(const TTagFrameList<TFrame>& comments, const TCommentField& field, TSong& song) {
  song.*field.Field = comments.ValuesOf(field.Name);
}

// An empty field is one empty value: FLAC writes no empty comment, Ogg keeps it as NAME=.
template <typename TFrame>
void WriteCommentField(TTagFrameList<TFrame>& comments, const TCommentField& field, const TSong& song) {
  const std::string& text = song.*field.Field;
  comments.SetValues(field.Name, LinesAreValues(field) ? ValueLines(text) : std::vector{text});
}

}  // namespace bd
