#pragma once
// A system library opened at its first use instead of at start. The libraries of the
// rarely used subsystems (HTTP, CD drives, iPods) pull in some fifty more, whose
// loading and set-up would otherwise cost every start of every program, a listing of
// one folder included.

#include <string>

namespace bd {

class TSharedLibrary {
 public:
  // `soname` is the library's file name as the loader finds it ("libcurl.so.4");
  // `package` the Debian package that installs it, named when it is missing.
  // The library stays loaded until the program ends: its functions may run on any
  // thread until then.
  TSharedLibrary(std::string soname, std::string package);
  TSharedLibrary(const TSharedLibrary&) = delete;
  TSharedLibrary& operator=(const TSharedLibrary&) = delete;

  // The function `name` of the library (or of a library it depends on) as type `F`;
  // null when the library or the function is missing, and Error() says which.
  template <class F>
  F Function(const char* name) {
    return reinterpret_cast<F>(Symbol(name));
  }

  bool Ok() const { return error_.empty(); }
  // The first failure, in Russian, naming the package; empty while there was none.
  const std::string& Error() const { return error_; }

 private:
  void* Symbol(const char* name);

  std::string soname_;
  std::string package_;
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace bd

// Declares the member `name` of a table of a library's functions: a pointer to the C
// function of that name, found in `library`, a member declared before it.
#define BD_LIBRARY_FUNCTION(library, name) decltype(&::name) name = library.Function<decltype(&::name)>(#name)
