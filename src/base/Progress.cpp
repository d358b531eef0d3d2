/*
 * Keeps the progress dialog's state and texts and calls the front end's hooks after each change.
 * Init resets everything for a new operation, and Progress() hands out whichever dialog
 * SetProgress installed.
 */
#include "base/Progress.h"

namespace bd {

namespace {
constexpr std::string_view kDialogCaption = "Загрузка";
constexpr std::string_view kProcessingPrefix = "Обрабатываю: ";
constexpr std::string_view kStoppingCaption = "Завершение обработки";

// Null until SetProgress installs a front end's dialog, and again after SetProgress(nullptr).
TProgress*& InstalledProgress() {
  static TProgress* progress = nullptr;
  return progress;
}
}  // namespace

void TProgress::Init() {
  running_ = true;
  stop_ = false;
  unvisable_ = false;
  marquee_ = false;
  maximum_ = 100;
  position_ = 0;
  handle_.clear();
  caption_ = kDialogCaption;
  OnInit();
}

void TProgress::SetMaximum(int maximum) {
  maximum_ = maximum;
  OnChanged();
}

void TProgress::SetPosition(int position) {
  position_ = position;
  OnChanged();
}

void TProgress::SetMarquee(bool marquee) {
  marquee_ = marquee;
  OnChanged();
}

void TProgress::SetHandle(std::string_view item) {
  // Once Cancel has set the stopping caption, later items must not overwrite it.
  if (stop_) return;
  handle_ = item;
  // Assigned in place: a listing sets a handle for every file.
  caption_.assign(kProcessingPrefix).append(handle_);
  OnChanged();
}

void TProgress::SetUnvisable(bool unvisable) {
  unvisable_ = unvisable;
  OnChanged();
}

void TProgress::Cancel() {
  stop_ = true;
  caption_ = kStoppingCaption;
  OnChanged();
}

void TProgress::Close() {
  running_ = false;
  OnClose();
}

TProgress& Progress() {
  // Keeps state for callers while no front end is installed; its hooks do nothing.
  static TProgress silent;
  TProgress* progress = InstalledProgress();
  return progress ? *progress : silent;
}

void SetProgress(TProgress* progress) { InstalledProgress() = progress; }

}  // namespace bd
