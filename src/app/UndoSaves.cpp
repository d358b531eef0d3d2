#include "app/UndoSaves.h"

#include "base/UserInterface.h"
#include "operations/UndoRestore.h"

#include <utility>

namespace bd {

TUndoSaves::TUndoSaves(std::string folder) : folder_(std::move(folder)) { Refresh(); }

void TUndoSaves::Refresh() {
  batches_ = ListUndoBatches(folder_);
  if (batches_.size() > static_cast<size_t>(kRecentCount)) batches_.resize(kRecentCount);
}

std::string TUndoSaves::ActionCaption() const {
  return batches_.empty() ? "Отменить сохранение" : "Отменить: " + UndoBatchCaption(batches_.front());
}

std::vector<std::string> TUndoSaves::RecentCaptions() const {
  std::vector<std::string> captions;
  for (const TUndoBatchInfo& batch : batches_)
    captions.push_back(UndoBatchCaption(batch) + (batch.Problem.empty() ? "" : " (" + batch.Problem + ")"));
  return captions;
}

bool TUndoSaves::Undo(int index) {
  Refresh();
  if (index < 0 || index >= static_cast<int>(batches_.size())) return false;
  const std::string question =
      index == 0 ? "Отменить " + UndoBatchCaption(batches_.front()) + "?"
                 : "Отменить " + UndoBatchCaption(batches_[static_cast<size_t>(index)]) + " и " +
                       std::to_string(index) + " более поздних?";
  if (!UI().Ask(question + "\r\nФайлы получат прежнее содержимое и имена.", "Отменить сохранение")) return false;
  const std::vector<TUndoneBatch> undone = UndoRecentBatches(index + 1, false, folder_);
  TBatchResult failures;
  for (const TUndoneBatch& batch : undone)
    for (const TFileFailure& failure : batch.Outcome.Failures.Failures()) failures.Fail(failure.Name, failure.Reason);
  if (!failures.Empty())
    UI().ShowMessage("Не удалось отменить:" + failures.Text("\r\n"), "Ошибка", TMessageKind::Warning);
  Refresh();
  return !undone.empty();
}

}  // namespace bd
