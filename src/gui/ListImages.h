#pragma once
// The pictures of list rows, by the image index the core gives each row: a badge that
// names the song's format, a folder, a CUE sheet. Each brings its own background, so
// it reads the same on a selected row as on a plain one.

#include <QIcon>
#include <QSize>

// The size rows show them at, wide enough for a four-letter badge.
QSize ListImageSize();
QIcon ListImageIcon(int imageIndex);
