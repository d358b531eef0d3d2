#pragma once
// A private folder for the temporary WAV files of a job (and the iPod export): made
// with mkdtemp under $XDG_RUNTIME_DIR, or the system's temporary folder when that is
// not usable, readable by this user only, and removed with everything in it.

#include <string>

namespace bd {

class TWorkFolder {
 public:
  TWorkFolder();
  ~TWorkFolder();
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;

  // Empty when no folder could be made; Error then says why.
  const std::string& Path() const { return path_; }
  const std::string& Error() const { return error_; }
  // A path for `name` inside the folder.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  std::string error_;
};

}  // namespace bd
