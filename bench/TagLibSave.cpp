// The peer of `bdtag set --title`: TagLib changes the title of one file in place.

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bd-taglib-save FILE TITLE\n";
    return 2;
  }
  TagLib::FileRef file(argv[1]);
  if (file.isNull()) {
    std::cerr << argv[1] << ": TagLib cannot read it\n";
    return 1;
  }
  file.tag()->setTitle(TagLib::String(argv[2], TagLib::String::UTF8));
  if (file.save()) return 0;
  std::cerr << argv[1] << ": TagLib could not save it\n";
  return 1;
}
