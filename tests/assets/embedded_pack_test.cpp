// The embedded data pack: linked into this test program and into a copy of the
// game executable, both built with the test bundle packed by vh2tool.
#include "assets/embedded_pack.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "assets/data_pack.h"
#include "assets/pack.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(EmbeddedPack, IsReadWhereTheLoaderMappedTheExecutable) {
  auto bytes = embedded_pack();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.size(), fs::file_size(TEST_PAK));
  // The view lies in a read-only mapping of this executable's own file: no copy.
  auto exe = fs::read_symlink("/proc/self/exe");
  auto at = reinterpret_cast<std::uintptr_t>(bytes.data());
  bool inside = false;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    std::istringstream in(line);
    std::string range, perms, offset, dev, inode, file;
    in >> range >> perms >> offset >> dev >> inode >> file;
    auto dash = range.find('-');
    auto lo = std::stoull(range.substr(0, dash), nullptr, 16), hi = std::stoull(range.substr(dash + 1), nullptr, 16);
    if (at >= lo && at + bytes.size() <= hi && perms[1] == '-' && file == exe.string()) inside = true;
  }
  EXPECT_TRUE(inside) << "the embedded pack is not in a read-only mapping of " << exe;

  auto pack = Pack::over(bytes);
  EXPECT_TRUE(pack.has("levels/vesperhollow2/vh2_Packed.json"));
}

TEST(EmbeddedPack, AutoMountPrefersItToAPakFile) {
  TempDir dir;
  dir.write("gamedata.pak", "not a pack: must not be read while one is embedded");
  datapack::unmount();
  ASSERT_TRUE(datapack::auto_mount(dir / "gamedata"));
  EXPECT_TRUE(datapack::isfile(dir / "gamedata" / "levels" / "vesperhollow2" / "vh2_Packed.json"));
  datapack::unmount();
}

// The game executable in an installed layout of its own (no loose data beside
// it), speaking through the screen reader stand-in so that no system speech
// library takes part.
class InstalledGame : public ::testing::Test {
 protected:
  test::ProcessResult play(const fs::path& exe, const std::string& level) {
    fs::create_directories(game / "nvda");
    fs::copy_file(exe, game / "play", fs::copy_options::overwrite_existing);
    fs::copy_file(NVDA_DOUBLE_LIB, game / "nvda" / "libnvdaControllerClient.so", fs::copy_options::overwrite_existing);
    // The game opens its audio before it reads a level: an installed copy
    // carries its HRTF data set.
    fs::copy(HRTF_DIR, game / "hrtf", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    test::ProcessOptions o;
    o.env = {{"XDG_DATA_HOME", (dir / "data").string()},
             {"VH2_SILENT", "1"},
             {"VH2_NVDA_RUNNING", "1"},
             {"VH2_NVDA_LOG", (dir / "speech.log").string()},
             // No display and no sound card needed: SDL's dummy video driver, OpenAL Soft's null output.
             {"SDL_VIDEODRIVER", "dummy"},
             {"VH2_AUDIO_OUTPUT", "null"}};
    // A level that was found plays until the player leaves; closing the game
    // from outside ends it as a player would.
    o.terminate_after = 3;
    return test::run_process({(game / "play").string(), level}, o);
  }
  TempDir dir{"vh2-embedded"};
  fs::path game = dir / "game";
};

TEST_F(InstalledGame, ReadsItsLevelsFromTheEmbeddedPack) {
  auto r = play(PLAY_PACKED_EXE, "vh2_Packed");
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("vh2_Packed"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("There is no level named"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(game / "gamedata"));

  auto missing = play(PLAY_PACKED_EXE, "vh2_Elsewhere");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.out.find("There is no level named vh2_Elsewhere."), std::string::npos) << missing.out;
}

TEST_F(InstalledGame, WithoutAnEmbeddedPackUsesGamedataPakBesideIt) {
  auto none = play(PLAY_EXE, "vh2_Packed");
  EXPECT_EQ(none.exit_code, 1) << none.out;
  EXPECT_NE(none.out.find("There is no level named vh2_Packed."), std::string::npos) << none.out;

  fs::copy_file(TEST_PAK, game / "gamedata.pak");
  auto beside = play(PLAY_EXE, "vh2_Packed");
  EXPECT_EQ(beside.exit_code, 0) << beside.out << beside.err;
}

TEST_F(InstalledGame, WithoutAnyPackReadsLooseFilesUnderGamedata) {
  fs::create_directories(game / "gamedata" / "levels" / "vesperhollow2");
  fs::copy_file(fs::path(TEST_BUNDLE) / "levels" / "vesperhollow2" / "vh2_Packed.json",
                game / "gamedata" / "levels" / "vesperhollow2" / "vh2_Loose.json");
  auto loose = play(PLAY_EXE, "vh2_Loose");
  EXPECT_EQ(loose.exit_code, 0) << loose.out << loose.err;
  // The embedded pack, once mounted at gamedata, hides the loose files there.
  auto hidden = play(PLAY_PACKED_EXE, "vh2_Loose");
  EXPECT_EQ(hidden.exit_code, 1) << hidden.out;
}

}  // namespace
}  // namespace vh2
