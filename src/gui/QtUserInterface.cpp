/*
 * Turns the core's messages, yes/no questions, text prompts and file choices into modal Qt
 * dialogs. Each dialog is parented by DialogParent, which prefers the active window, falls back to
 * the main window, and gives no parent when both are disabled. Texts pass through MessageText so
 * the core's carriage-return breaks show as lines. Masks pass through FileDialogFilter so patterns
 * match names in any case. A cancelled dialog comes back as an empty optional or an empty list.
 */
#include "gui/QtUserInterface.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace {

QString FromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QMessageBox::Icon IconOf(bd::TMessageKind kind) {
  switch (kind) {
    case bd::TMessageKind::Information:
      return QMessageBox::Information;
    case bd::TMessageKind::Warning:
      return QMessageBox::Warning;
    case bd::TMessageKind::Error:
      return QMessageBox::Critical;
  }
  // Reached only for a value outside the three listed kinds, which then shows without an icon.
  return QMessageBox::NoIcon;
}

// "*.mp3" as "*.[mM][pP]3": file dialogs match patterns case-sensitively here.
QString AnyCasePattern(const QString& pattern) {
  QString result;
  // Works one QChar at a time: characters whose lower and upper forms are equal, such as '*', '.'
  // and digits, are copied as they are, and each letter becomes a two-letter class.
  for (const QChar c : pattern) {
    const QChar lower = c.toLower();
    const QChar upper = c.toUpper();
    result += lower == upper ? QString(c) : QStringLiteral("[%1%2]").arg(lower, upper);
  }
  return result;
}

}  // namespace

QString MessageText(std::string_view text) {
  QString shown = FromUtf8(text);
  // The pair is replaced before a lone '\r', or "a\r\nb" would become "a\n\nb" with an empty line;
  // in this order "a\r\nb\rc" becomes "a\nb\nc".
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return shown;
}

QString FileDialogFilter(std::string_view mask) {
  QStringList patterns;
  // Parts are split at ';', empty ones dropped and spaces trimmed, so "*.mp3; *.flac;" gives two
  // patterns.
  for (const QString& pattern : FromUtf8(mask).split(QLatin1Char(';'), Qt::SkipEmptyParts))
    patterns << AnyCasePattern(pattern.trimmed());
  // The caption is the mask as given, followed by the any-case patterns in parentheses, e.g.
  // "*.mp3;*.flac (*.[mM][pP]3 *.[fF][lL][aA][cC])"; HideNameFilterDetails keeps the parenthesised
  // part out of sight.
  return QStringLiteral("%1 (%2)").arg(FromUtf8(mask), patterns.join(QLatin1Char(' ')));
}

QWidget* QtUserInterface::DialogParent() const {
  // A disabled window would disable its dialogs too.
  if (QWidget* active = QApplication::activeWindow(); active && active->isEnabled()) return active;
  // With both windows disabled the dialog gets no parent and opens as a window of its own.
  return window_->isEnabled() ? window_ : nullptr;
}

void QtUserInterface::ShowMessage(std::string_view text, std::string_view caption, bd::TMessageKind kind) {
  QMessageBox box(IconOf(kind), FromUtf8(caption), MessageText(text), QMessageBox::Ok, DialogParent());
  // Plain text, so a message holding '<' or tags is never read as rich text.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool QtUserInterface::Ask(std::string_view text, std::string_view caption) {
  QMessageBox box(QMessageBox::Question, FromUtf8(caption), MessageText(text), QMessageBox::Yes | QMessageBox::No,
                  DialogParent());
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtUserInterface::InputBox(std::string_view caption, std::string_view prompt,
                                                     std::string_view initial) {
  bool accepted = false;
  const QString text = QInputDialog::getText(DialogParent(), FromUtf8(caption), MessageText(prompt),
                                             QLineEdit::Normal, FromUtf8(initial), &accepted);
  // Cancelling gives no value; accepting an empty field gives an empty string.
  if (!accepted) return std::nullopt;
  return text.toStdString();
}

std::vector<std::string> QtUserInterface::OpenFiles(std::string_view title, std::string_view mask) {
  // Starts in the process's current directory; cancelling returns no names, so the vector is
  // empty.
  const QStringList chosen = QFileDialog::getOpenFileNames(DialogParent(), FromUtf8(title), QDir::currentPath(),
                                                           FileDialogFilter(mask), nullptr,
                                                           QFileDialog::HideNameFilterDetails);
  std::vector<std::string> files;
  for (const QString& file : chosen) files.push_back(file.toStdString());
  return files;
}

std::optional<std::string> QtUserInterface::SelectFolder(std::string_view title) {
  const QString folder = QFileDialog::getExistingDirectory(DialogParent(), FromUtf8(title), QDir::currentPath());
  if (folder.isEmpty()) return std::nullopt;
  return folder.toStdString();
}

std::optional<std::string> QtUserInterface::SaveFile(std::string_view title, std::string_view mask,
                                                     std::string_view proposedName,
                                                     std::string_view defaultExtension) {
  QFileDialog dialog(DialogParent(), FromUtf8(title), QDir::currentPath(), FileDialogFilter(mask));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  // Qt adds this suffix when the typed name has none.
  dialog.setDefaultSuffix(FromUtf8(defaultExtension));
  if (!proposedName.empty()) dialog.selectFile(FromUtf8(proposedName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}
