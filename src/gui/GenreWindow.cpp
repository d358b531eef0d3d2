/*
 * Edits the user's genres in a plain text memo, one genre per line, with a check box for adding
 * genres on save. Every way of closing the window passes through done, which writes both back to
 * TfGenreCtr and closes it before the dialog finishes.
 */
#include "gui/GenreWindow.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

GenreWindow::GenreWindow(bd::TfGenreCtr& genres, QWidget* parent)
    : QDialog(parent),
      genres_(genres),
      memo_(new QPlainTextEdit),
      genreSave_(new QCheckBox(QStringLiteral("Добавлять жанр при сохранение тега"))) {
  setWindowTitle(QStringLiteral("Свои жанры"));
  setModal(true);
  resize(300, 360);
  QStringList lines;
  for (const std::string& genre : genres_.MemoLines()) lines << QString::fromStdString(genre);
  // Joined with '\n' so that splitting on '\n' in done gives the same lines back.
  memo_->setPlainText(lines.join(QLatin1Char('\n')));
  genreSave_->setChecked(genres_.GenreSaveChecked());
  // The only button is Close, in the reject role.
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(memo_, 1);
  layout->addWidget(genreSave_);
  layout->addWidget(buttons);
}

void GenreWindow::done(int result) {
  std::vector<std::string> lines;
  // Empty parts are kept, so a trailing newline yields an empty last line in the list handed to
  // SetMemoLines.
  for (const QString& line : memo_->toPlainText().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  genres_.SetMemoLines(std::move(lines));
  genres_.SetGenreSaveChecked(genreSave_->isChecked());
  genres_.Close();
  QDialog::done(result);
}
