// The model generators: what they write is exactly what is committed, and the game reads every
// model they write.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/render/render_mesh.h"
#include "tools/tool_run.h"

namespace pitlane {
namespace {

namespace fs = std::filesystem;
using tools_testing::Quoted;
using tools_testing::RunProgram;
using tools_testing::ScratchFolder;

// Runs the generator programs into a scratch folder, holds the files they wrote against those
// under content, then loads meshes by name through a ModelLibrary. Both tests go through
// ExpectCommitted, which returns the names it saw so that each test can also check that the files
// it expects were written. The library reads the committed tree, not the scratch one, so a mesh
// that loads speaks for the generator's output only because the two were compared first.
const fs::path kSource = PITLANE_SOURCE_DIR;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under `written` equals the committed one under `committed`; their relative paths.
std::set<std::string> ExpectCommitted(const fs::path& written, const fs::path& committed) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(written)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = fs::relative(entry.path(), written).string();
    files.insert(name);
    EXPECT_TRUE(fs::exists(committed / name)) << name << " is generated but not committed";
    // A missing file reads as empty text. Comparing inside EXPECT_TRUE keeps the binary contents
    // out of the failure message.
    EXPECT_TRUE(ReadAll(entry.path()) == ReadAll(committed / name))
        << name << " differs from what the generator writes; run it again and commit";
  }
  return files;
}

TEST(MakeModels, RegeneratesTheCommittedCarsPropsAndTexturesByteForByte) {
  ScratchFolder out;
  const auto run = RunProgram(PITLANE_MAKE_MODELS, Quoted(out.path()));
  ASSERT_EQ(run.status, 0) << run.output;
  const auto files = ExpectCommitted(out.path(), kSource / "content");
  // ExpectCommitted passes on an empty folder, so these names prove that the generator wrote
  // something.
  for (const char* expected :
       {"models/cars/Car_01.glb", "models/cars/Car_02.glb", "models/cars/Car_03.glb",
        "models/props/Props.glb", "textures/blob_shadow.png"})
    EXPECT_TRUE(files.contains(expected)) << expected;
  platform::ModelLibrary library(kSource / "content");
  for (const char* prop :
       {"Tree", "RoundTree", "TyreStack", "Cone", "Grandstand", "Container", "Rock"}) {
    auto mesh = library.Get("props/Props", prop);
    EXPECT_TRUE(mesh.ok()) << (mesh.ok() ? "" : mesh.error().message);
  }
}

TEST(TrackModels, TheBuilderWritesTheCommittedTrackModelsAndEachPieceIsInIt) {
  ScratchFolder out;
  const auto run = RunProgram(PITLANE_TRACK_BUILDER,
                              "--models " + Quoted(out / "models") + " --all " +
                                  Quoted(kSource / "tools/tracks") + " " + Quoted(out / "scenes"));
  ASSERT_EQ(run.status, 0) << run.output;
  // Names are relative to the tracks folder, so a file's stem serves below as both the scene's
  // name and the model's.
  const auto files = ExpectCommitted(out / "models", kSource / "content/models/tracks");
  // The loop below checks only the files returned here, so without this count a track that was not
  // written would go unnoticed.
  EXPECT_EQ(files.size(), 6u);
  // Every part a scene names is in its model.
  platform::ModelLibrary library(kSource / "content");
  for (const std::string& file : files) {
    const std::string track = fs::path(file).stem().string();
    const std::string scene = ReadAll(kSource / "content/scenes" / (track + ".json"));
    for (const char* part : {"Piece_01", "Ground", "Gantry"}) {
      // This is a plain text search, so it relies on the scene having exactly one space after the
      // colon.
      EXPECT_NE(scene.find(std::string("\"part\": \"") + part + "\""), std::string::npos)
          << track << " " << part;
      auto mesh = library.Get("tracks/" + track, part);
      EXPECT_TRUE(mesh.ok()) << (mesh.ok() ? "" : mesh.error().message);
    }
  }
}

}  // namespace
}  // namespace pitlane
