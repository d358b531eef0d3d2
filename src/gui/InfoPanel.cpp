/*
 * Shows name and value pairs as read-only, unwrapped rich text, escaping both parts so markup in a
 * value prints as written.
 */
#include "gui/InfoPanel.h"

#include <QWheelEvent>

InfoPanel::InfoPanel(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setLineWrapMode(NoWrap);
  setUndoRedoEnabled(false);
}

void InfoPanel::ShowLines(const std::vector<bd::TSongsInfoLine>& lines) {
  QStringList html;
  for (const bd::TSongsInfoLine& line : lines)
    html << QStringLiteral("<b>%1: </b>%2").arg(QString::fromStdString(line.Name).toHtmlEscaped(),
                                                 QString::fromStdString(line.Value).toHtmlEscaped());
  // Lines are joined by line breaks, and an empty list leaves the panel blank.
  setHtml(html.join(QStringLiteral("<br>")));
}

void InfoPanel::wheelEvent(QWheelEvent* event) {
  // Selecting text with the left button held must not scroll it away.
  if ((event->buttons() & Qt::LeftButton) && event->modifiers() == Qt::NoModifier) {
    event->accept();
    return;
  }
  QTextEdit::wheelEvent(event);
}
