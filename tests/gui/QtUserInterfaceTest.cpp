/*
 * Checks two free functions of the Qt interface: MessageText, which turns the program's "\r" and
 * "\r\n" breaks into "\n", and FileDialogFilter, which builds "mask (patterns)" for the file
 * dialog.
 */
#include "gui/QtUserInterface.h"

#include "model/MetaData.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

TEST(QtUserInterface, ProgramLineBreaksBecomeLineBreaks) {
  // A "\r\n" pair and a lone "\r" each become exactly one "\n".
  EXPECT_EQ(MessageText("Не удалось открыть:\r/a (Отказано)\r\n/b\r"), "Не удалось открыть:\n/a (Отказано)\n/b\n");
  EXPECT_EQ(MessageText("\r\n\r\n"), "\n\n");
}

TEST(QtUserInterface, FileFilterShowsTheMaskAndMatchesAnyCase) {
  const QString filter = FileDialogFilter(bd::kSongFilesMask);
  ASSERT_TRUE(filter.startsWith(QString::fromUtf8(bd::kSongFilesMask.data(), bd::kSongFilesMask.size()) + " ("));
  ASSERT_TRUE(filter.endsWith(')'));
  // The patterns are the text between the first '(' and the final ')', split on spaces.
  const QStringList patterns = filter.mid(filter.indexOf('(') + 1).chopped(1).split(' ');
  EXPECT_EQ(patterns.size(), 12);

  // The QRegularExpression here is built without a case-insensitive option. So "SONG.MP3" or
  // "a.m4B" match only if the patterns themselves cover each case. The wildcard pattern must match
  // the whole name, so "song.mp3.txt" fails.
  auto matches = [&](const QString& name) {
    for (const QString& pattern : patterns)
      if (QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch())
        return true;
    return false;
  };
  for (const char* name : {"song.mp3", "SONG.MP3", "Song.Flac", "a.m4B", "Кино.wav", "song.opus", "Song.AIF", "x.aiff"})
    EXPECT_TRUE(matches(name)) << name;
  for (const char* name : {"song.mp3.txt", "song.aifc", "cover.jpg"}) EXPECT_FALSE(matches(name)) << name;
}

}  // namespace
