// The committed example pieces are exactly what the generator writes: regenerate them into a
// temporary folder and compare byte for byte, and refuse committed .mid files the generator no longer
// makes. After changing the generator, run `make-examples examples` from the repository root.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "../../examples/generator/ExamplePieces.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const fs::path kExamplesDir = fs::path(SONAVERDE_SOURCE_DIR) / "examples";

TEST(ExamplesTest, CommittedFilesEqualWhatTheGeneratorWrites) {
  const fs::path dir = fs::temp_directory_path() / ("sonaverde-examples-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const examples::ExampleFile& example : examples::ExamplePieces()) {
    std::string error;
    ASSERT_TRUE(WriteStandardMidiFile(example.file, (dir / example.name).string(), error)) << error;
    const std::vector<uint8_t> generated = ReadAll(dir / example.name);
    ASSERT_FALSE(generated.empty()) << example.name;
    ASSERT_TRUE(fs::exists(kExamplesDir / example.name))
        << example.name << " is not committed; run make-examples examples";
    EXPECT_TRUE(ReadAll(kExamplesDir / example.name) == generated)
        << "examples/" << example.name << " differs from the generator's output; run make-examples examples";
  }
  fs::remove_all(dir);
}

TEST(ExamplesTest, EveryCommittedPieceComesFromTheGenerator) {
  std::set<std::string> generated;
  for (const examples::ExampleFile& example : examples::ExamplePieces()) generated.insert(example.name);
  for (const auto& entry : fs::directory_iterator(kExamplesDir)) {
    if (entry.path().extension() != ".mid") continue;
    EXPECT_TRUE(generated.count(entry.path().filename().string()))
        << entry.path() << " is not made by the generator";
  }
}

}  // namespace
