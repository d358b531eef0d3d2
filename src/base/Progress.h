#pragma once
// The one progress dialog of long operations. The core keeps its state and texts;
// a front end shows it by overriding the hooks.

#include <string>
#include <string_view>

namespace bd {

class TProgress {
 public:
  virtual ~TProgress() = default;

  // Starts an operation: clears the stop and hidden flags; the front end disables
  // the window that started it.
  void Init();
  void SetMaximum(int maximum);
  void SetPosition(int position);
  // The endless style, for work without an item count.
  void SetMarquee(bool marquee);
  // Names the item being processed, unless the user has already stopped.
  void SetHandle(std::string_view item);
  // Hides the dialog while another window is on top, and shows it again.
  void SetUnvisable(bool unvisable);
  // The cancel button.
  void Cancel();
  // Ends the operation: the window is enabled again.
  void Close();

  bool Stop() const { return stop_; }
  bool Running() const { return running_; }
  bool Unvisable() const { return unvisable_; }
  const std::string& Handle() const { return handle_; }
  const std::string& Caption() const { return caption_; }
  int Maximum() const { return maximum_; }
  int Position() const { return position_; }
  bool Marquee() const { return marquee_; }

 protected:
  virtual void OnInit() {}
  virtual void OnChanged() {}
  virtual void OnClose() {}

 private:
  bool running_ = false;
  bool stop_ = false;
  bool unvisable_ = false;
  bool marquee_ = false;
  int maximum_ = 100;
  int position_ = 0;
  std::string handle_;
  std::string caption_;
};

// The process-wide dialog: the front end's, or a silent one that only keeps state.
TProgress& Progress();
void SetProgress(TProgress* progress);

}  // namespace bd
