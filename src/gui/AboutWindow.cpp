/*
 * Builds the about dialog: a header, a two-button switch and a stacked widget whose first panel
 * shows the version and project links and whose second lists the third-party programs with their
 * home pages. The button group's ids are the panel indices, so the group's click signal drives the
 * stack directly. The window deletes itself when closed and closes itself when it loses
 * activation, so each showing builds a new one.
 */
#include "gui/AboutWindow.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The fixed client size; also halved to centre the window, so 525 by 321 gives an offset of 262 by
// 160 in integer division.
constexpr int kClientWidth = 525;
constexpr int kClientHeight = 321;
constexpr const char* kProjectPage = "https://github.com/brevantdurova/brevant-durova";
constexpr const char* kIssuesPage = "https://github.com/brevantdurova/brevant-durova/issues";

struct TThirdParty {
  const char* Name;
  const char* HomePage;
};

// What this build runs or links for conversion, CD, fingerprints, iPods and its window.
constexpr TThirdParty kThirdParty[] = {
    {"FFmpeg (ffmpeg, ffprobe)", "https://ffmpeg.org/"},
    {"LAME (mp3 encoder & decoder)", "https://lame.sourceforge.io/"},
    {"FLAC (flac, metaflac)", "https://xiph.org/flac/"},
    {"vorbis-tools (oggenc, oggdec)", "https://github.com/xiph/vorbis-tools"},
    {"opus-tools (opusenc, opusdec)", "https://opus-codec.org/"},
    {"SoX", "https://sourceforge.net/projects/sox/"},
    {"shntool", "http://shnutils.freeshell.org/shntool/"},
    {"faad2 (AAC decoder)", "https://github.com/knik0/faad2"},
    {"Chromaprint fpcalc (AcoustID)", "https://acoustid.org/chromaprint"},
    {"libcdio", "https://www.gnu.org/software/libcdio/"},
    {"libgpod", "https://sourceforge.net/projects/gtkpod/"},
    {"Qt", "https://www.qt.io/"},
};

// The escaped address serves both as the href and as the visible text, so quotes or ampersands in
// it become entities and cannot break the attribute.
QString Link(const QString& address) { return QStringLiteral("<a href=\"%1\">%1</a>").arg(address.toHtmlEscaped()); }

// Each program's name, its home page as a link, and an empty line.
QString ThirdPartyHtml() {
  // Names are escaped too, and every entry ends with two breaks, leaving an empty line between
  // programs.
  QString html;
  for (const TThirdParty& program : kThirdParty)
    html += QString::fromUtf8(program.Name).toHtmlEscaped() + "<br>" + Link(QString::fromUtf8(program.HomePage)) +
            "<br><br>";
  return html;
}

}  // namespace

// panels_ is made in the initializer list because CreateSwitch, called from this body, connects
// the button group to it.
AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent, Qt::Dialog), panels_(new QStackedWidget) {
  // With this attribute close() also frees the window; event() relies on it to discard the dialog
  // once it is deactivated.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("О программе"));
  setFixedSize(kClientWidth, kClientHeight);
  auto* header = new QLabel(QStringLiteral("О программе"));
  QFont font = header->font();
  // The header is five points larger than the label's default font, whatever that default is.
  font.setPointSize(font.pointSize() + 5);
  header->setFont(font);
  // The program panel is added first and becomes index 0, the third-party list index 1; these
  // match the button ids given in CreateSwitch.
  panels_->addWidget(CreateProgramPanel());
  panels_->addWidget(CreateThirdPartyPanel());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header);
  layout->addWidget(CreateSwitch(), 0, Qt::AlignHCenter);
  layout->addWidget(panels_, 1);
  // primaryScreen() can be null, for example without a display; the window is then left where the
  // system places it. On a 1920x1080 available area it moves to (960-262, 540-160) = (698, 380).
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}

QWidget* AboutWindow::CreateSwitch() {
  auto* bar = new QWidget;
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* group = new QButtonGroup(bar);
  // Each button's id is the list size before its append, so the captions get ids 0 and 1 in this
  // order.
  for (const QString& caption : {QStringLiteral("Brevant"), QStringLiteral("ПО 3-й стороны")}) {
    auto* button = new QToolButton;
    button->setText(caption);
    button->setCheckable(true);
    button->setMinimumWidth(120);
    group->addButton(button, static_cast<int>(switchButtons_.size()));
    switchButtons_.append(button);
    layout->addWidget(button);
  }
  // The stack shows its first widget at start, so the first button starts checked; the group is
  // exclusive by default, so checking one unchecks the other.
  switchButtons_.first()->setChecked(true);
  // idClicked fires only on user clicks, not on setChecked, so the start state above does not go
  // through this connection.
  connect(group, &QButtonGroup::idClicked, panels_, &QStackedWidget::setCurrentIndex);
  return bar;
}

QWidget* AboutWindow::CreateProgramPanel() {
  auto* version = new QLabel(QStringLiteral("Версия: %1").arg(BD_VERSION_TEXT));
  auto* links = new QLabel(
      QStringLiteral("Страница программы: %1<br>Ошибки и пожелания: %2").arg(Link(kProjectPage), Link(kIssuesPage)));
  // Rich text makes the links render, and setOpenExternalLinks opens them in the desktop browser
  // rather than only emitting a signal.
  links->setTextFormat(Qt::RichText);
  links->setOpenExternalLinks(true);
  auto* panel = new QWidget;
  auto* layout = new QVBoxLayout(panel);
  layout->addWidget(new QLabel(QStringLiteral("Brevant Durova")));
  layout->addWidget(version);
  layout->addSpacing(12);
  layout->addWidget(links);
  layout->addStretch();
  return panel;
}

QWidget* AboutWindow::CreateThirdPartyPanel() {
  // Kept in a member so ThirdPartyText can hand the browser out.
  thirdParty_ = new QTextBrowser;
  thirdParty_->setOpenExternalLinks(true);
  thirdParty_->setHtml(ThirdPartyHtml());
  return thirdParty_;
}

QToolButton* AboutWindow::SwitchButton(int index) const { return switchButtons_.at(index); }

int AboutWindow::ShownPanel() const { return panels_->currentIndex(); }

// Losing activation closes the window, and because of delete-on-close this discards it; the event
// still passes on to the base handler.
bool AboutWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) close();
  return QWidget::event(event);
}
