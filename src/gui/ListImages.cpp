/*
 * Draws each list-row picture in code and hands it out as a cached icon. ListImageIcon looks the
 * index up in a cache, and on a miss MakeIcon picks a drawing. The folder and CUE-sheet indexes
 * have their own painters, and indexes found in the badge table get a rounded label. Any other
 * index falls back to a theme or style icon. Each drawn picture is rendered at pixel ratios 1 and
 * 2 and registered for both the normal and the selected mode.
 */
#include "gui/ListImages.h"

#include "model/MetaData.h"
#include "model/SongListView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <vector>

namespace {

// Logical size every picture is drawn in. Render scales the pixmap by the pixel ratio and then
// sets that ratio on it, so painting coordinates stay in these units.
constexpr QSize kImageSize(30, 16);
constexpr QRgb kWhite = 0xffffff;
constexpr QRgb kSlate = 0x37474f;

// One badge: the core's image index it answers, the text written on it and its fill colour.
struct TBadge {
  int ImageIndex;
  QString Label;
  QRgb Fill;
};

// Dark fills of distinct hues under white letters; a white rim sets a badge off from a
// selection highlight of its own hue.
const std::vector<TBadge>& Badges() {
  // Built once, on the first call. BadgeOf searches it in order, so if an index appeared twice the
  // first entry would win.
  static const std::vector<TBadge> badges{
      {bd::ListImageOf(bd::TSongFormat::Mp3), "MP3", 0x1565c0},
      {bd::ListImageOf(bd::TSongFormat::Flac), "FLAC", 0xbf360c},
      {bd::ListImageOf(bd::TSongFormat::Ogg), "OGG", 0x6a1b9a},
      {bd::ListImageOf(bd::TSongFormat::Mp4), "MP4", 0x00695c},
      {bd::ListImageOf(bd::TSongFormat::Ape), "APE", 0x5d4037},
      {bd::ListImageOf(bd::TSongFormat::Wma), "WMA", 0x2e7d32},
      {bd::ListImageOf(bd::TSongFormat::Wav), "WAV", 0xc62828},
      {bd::liCueTrack, "CUE", kSlate},
      {bd::liIPodTrack, "iPod", 0x616161},
      {bd::liAudioCDTrack, "CD", 0xad1457},
  };
  return badges;
}

const TBadge* BadgeOf(int imageIndex) {
  for (const TBadge& badge : Badges())
    if (badge.ImageIndex == imageIndex) return &badge;
  // Null for an index with no badge. MakeIcon checks this before Render dereferences the result.
  return nullptr;
}

// Bold, and as large as fits the width.
QFont LabelFont(const QString& label, qreal width) {
  QFont font = QApplication::font();
  font.setBold(true);
  // Tries 10, 9, 8 and 7 pixels and stops at the first that fits. If none fits, the loop ends with
  // 7 set.
  for (int pixels = 10; pixels > 6; --pixels) {
    font.setPixelSize(pixels);
    if (QFontMetricsF(font).horizontalAdvance(label) <= width) break;
  }
  return font;
}

void PaintBadge(QPainter& painter, const QRectF& area, const TBadge& badge) {
  // Insets by half a pixel sideways and 1.5 vertically so the 1-pixel rim falls on pixel centres.
  // On 30x16 this gives a 29x13 shape and a label width of 25.
  const QRectF shape = area.adjusted(0.5, 1.5, -0.5, -1.5);
  painter.setPen(QPen(QColor(kWhite), 1));
  painter.setBrush(QColor(badge.Fill));
  painter.drawRoundedRect(shape, 3, 3);
  painter.setFont(LabelFont(badge.Label, shape.width() - 4));
  painter.drawText(shape, Qt::AlignCenter, badge.Label);
}

void PaintFolder(QPainter& painter, const QRectF& area) {
  // A 20x11 body centred horizontally. The 8x4 tab is drawn first, starting 2 above the body, so
  // the body paints over the tab's lower half.
  const QRectF body(area.center().x() - 10, area.top() + 3.5, 20, 11);
  painter.setPen(QPen(QColor(0x8a6d00), 1));
  painter.setBrush(QColor(0xf5c02c));
  painter.drawRoundedRect(QRectF(body.left(), body.top() - 2, 8, 4), 1, 1);
  painter.drawRoundedRect(body, 1.5, 1.5);
}

// A page with a folded corner and lines of text.
void PaintSheet(QPainter& painter, const QRectF& area) {
  // A 12-wide page centred in the area and inset 1.5 at top and bottom. At a height of 16 it is 13
  // tall.
  const QRectF page(area.center().x() - 6, area.top() + 1.5, 12, area.height() - 3);
  constexpr qreal kFold = 4;
  QPainterPath outline(page.topLeft());
  outline.lineTo(page.right() - kFold, page.top());
  outline.lineTo(page.right(), page.top() + kFold);
  outline.lineTo(page.bottomRight());
  outline.lineTo(page.bottomLeft());
  outline.closeSubpath();
  painter.setPen(QPen(QColor(kSlate), 1));
  painter.setBrush(QColor(kWhite));
  painter.drawPath(outline);
  // The fold's two inner edges, from the cut point down and then across to the right side.
  painter.drawPolyline(QPolygonF{{page.right() - kFold, page.top()},
                                 {page.right() - kFold, page.top() + kFold},
                                 {page.right(), page.top() + kFold}});
  // Three text lines at fixed offsets from the page top, each 2.5 in from both sides.
  for (const qreal y : {6.0, 8.5, 11.0})
    painter.drawLine(QPointF(page.left() + 2.5, page.top() + y), QPointF(page.right() - 2.5, page.top() + y));
}

QPixmap Render(int imageIndex, qreal pixelRatio) {
  // At ratio 2 the pixmap is 60x32 device pixels but paints as 30x16.
  QPixmap pixmap(kImageSize * pixelRatio);
  pixmap.setDevicePixelRatio(pixelRatio);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
  const QRectF area(QPointF(0, 0), QSizeF(kImageSize));
  if (imageIndex == bd::liFolder)
    PaintFolder(painter, area);
  else if (imageIndex == bd::liCueSheet)
    PaintSheet(painter, area);
  else
    PaintBadge(painter, area, *BadgeOf(imageIndex));
  return pixmap;
}

QIcon MakeIcon(int imageIndex) {
  // An index with no drawing gets the theme's audio icon, or the style's volume icon where the
  // theme lacks one. No selected-mode pixmap is added for it.
  if (imageIndex != bd::liFolder && imageIndex != bd::liCueSheet && !BadgeOf(imageIndex))
    return QIcon::fromTheme("audio-x-generic", QApplication::style()->standardIcon(QStyle::SP_MediaVolume));
  QIcon icon;
  for (const qreal pixelRatio : {1.0, 2.0}) {
    const QPixmap pixmap = Render(imageIndex, pixelRatio);
    // The same picture on a selected row: a style's tint would dim it.
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Selected}) icon.addPixmap(pixmap, mode);
  }
  return icon;
}

}  // namespace

QSize ListImageSize() { return kImageSize; }

QIcon ListImageIcon(int imageIndex) {
  // Function-local cache kept for the whole run, so each index, fallbacks included, is built once.
  static QHash<int, QIcon> cache;
  auto cached = cache.find(imageIndex);
  if (cached == cache.end()) cached = cache.insert(imageIndex, MakeIcon(imageIndex));
  return *cached;
}
