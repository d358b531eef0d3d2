#include "gui/ListImages.h"

#include "model/MetaData.h"

#include <QApplication>
#include <QHash>
#include <QStyle>

namespace {

struct TThemedIcon {
  const char* ThemeName;
  QStyle::StandardPixmap Fallback;
};

// The desktop's icon theme where it has the picture, else the style's own.
TThemedIcon IconFor(int imageIndex) {
  switch (imageIndex) {
    case bd::liFolder:
      return {"folder", QStyle::SP_DirIcon};
    case bd::liIPodTrack:
      return {"multimedia-player", QStyle::SP_DriveHDIcon};
    case bd::liCueTrack:
    case bd::liAudioCDTrack:
      return {"media-optical", QStyle::SP_DriveCDIcon};
    default:  // the song formats
      return {"audio-x-generic", QStyle::SP_MediaVolume};
  }
}

}  // namespace

QIcon ListImageIcon(int imageIndex) {
  static QHash<int, QIcon> cache;
  auto cached = cache.find(imageIndex);
  if (cached == cache.end()) {
    const TThemedIcon themed = IconFor(imageIndex);
    cached = cache.insert(imageIndex, QIcon::fromTheme(QString::fromLatin1(themed.ThemeName),
                                                       QApplication::style()->standardIcon(themed.Fallback)));
  }
  return *cached;
}
