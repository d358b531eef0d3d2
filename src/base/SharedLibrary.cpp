#include "base/SharedLibrary.h"

#include <dlfcn.h>

#include <utility>

namespace bd {

TSharedLibrary::TSharedLibrary(std::string soname, std::string package)
    : soname_(std::move(soname)), package_(std::move(package)) {
  // Not RTLD_GLOBAL: the library's symbols stay out of the way of every later load.
  handle_ = dlopen(soname_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) error_ = "Не найдена библиотека " + soname_ + ": установите пакет " + package_;
}

void* TSharedLibrary::Symbol(const char* name) {
  if (!handle_) return nullptr;
  void* symbol = dlsym(handle_, name);
  if (!symbol && error_.empty())
    error_ = "В библиотеке " + soname_ + " нет функции " + name + ": обновите пакет " + package_;
  return symbol;
}

}  // namespace bd
