// make-examples: writes the project's example pieces (examples/*.mid) with the project's own writer,
// or the large generated piece the speed and memory measurements load.
#include <cstdio>
#include <cstring>
#include <string>

#include "ExamplePieces.h"
#include "LargePiece.h"

namespace {

int Usage() {
  std::fprintf(
      stderr,
      "usage: make-examples DIR           write the example pieces into DIR (the repository's examples/)\n"
      "       make-examples --large FILE  write the large generated piece (about a million events)\n");
  return 1;
}

bool Write(const SmfFile& file, const std::string& path) {
  std::string error;
  if (!WriteStandardMidiFile(file, path, error)) {
    std::fprintf(stderr, "make-examples: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  std::printf("%s\n", path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--large") == 0)
    return Write(examples::LargePiece(), argv[2]) ? 0 : 2;
  if (argc != 2 || argv[1][0] == '-') return Usage();
  const std::string dir = argv[1];
  bool ok = true;
  for (const examples::ExampleFile& example : examples::ExamplePieces())
    ok = Write(example.file, dir + "/" + example.name) && ok;
  return ok ? 0 : 2;
}
