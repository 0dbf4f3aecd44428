/*
 * Checks how the datapack functions choose between a mounted pack and the disk, and what reading,
 * listing and globbing give on each side. The mounted pack is state shared by the whole program:
 * the fixture mounts a small one before each of its tests and unmounts it afterwards, while the
 * auto-mount test does its own unmounting. Paths under the mount root are answered from the pack,
 * others from the disk. The disk glob has rules of its own and is tested apart.
 */
#include "assets/data_pack.h"

#include <gtest/gtest.h>

#include "assets/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

Bytes bytes_of(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text_of(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A pack mounted at <tmp>/game/gamedata, with loose files beside it on the disk.
class MountedPack : public ::testing::Test {
 protected:
  // Nothing is written to the disk under `root` here, so whatever the tests find there must come
  // from the pack. The entries differ in letter case, leading dot, depth and extension to give the
  // glob tests something to sort out.
  void SetUp() override {
    root = dir.path() / "game" / "gamedata";
    datapack::mount(std::make_shared<const Pack>(build_pack({
                        {"levels/vesperhollow2/vh2_1.json", bytes_of("{\"level\":1}")},
                        {"meta/AURPlayListModel/b.AURPlayListModel#0.sexp", bytes_of("(playlist)")},
                        {"meta/AURPlayListModel/A.AURPlayListModel#0.sexp", bytes_of("(playlist)")},
                        {"meta/AURPlayListModel/sub/c.AURPlayListModel#0.sexp", bytes_of("(playlist)")},
                        {"meta/AURPlayListModel/readme.txt", bytes_of("x")},
                        {"meta/AURPlayListModel/.hidden.sexp", bytes_of("x")},
                        {"latin1.txt", bytes_of("caf\xE9 ok")},
                        {"empty.txt", {}},
                    })),
                    root);
    dir.write("outside/note.txt", "from the disk");
  }
  // Runs after a failed assertion as well, so one test's pack does not stay mounted for the next.
  void TearDown() override { datapack::unmount(); }

  TempDir dir{"vh2-datapack"};
  fs::path root;
};

TEST_F(MountedPack, PathsUnderTheRootComeFromThePack) {
  EXPECT_TRUE(datapack::mounted());
  EXPECT_EQ(text_of(datapack::read_bytes(root / "levels/vesperhollow2/vh2_1.json")), "{\"level\":1}");
  // Letter case of the part under the root does not matter.
  EXPECT_EQ(datapack::read_text(root / "Levels" / "VESPERHOLLOW2" / "vh2_1.json"), "{\"level\":1}");
  // A relative path with ".." that lands under the root is the pack's too.
  EXPECT_TRUE(datapack::isfile(root / "meta" / ".." / "empty.txt"));
  // An empty entry reads as no bytes; a missing one throws instead.
  EXPECT_TRUE(datapack::read_bytes(root / "empty.txt").empty());
  // The caller's spelling comes back, not the stored one, which has a small "levels".
  EXPECT_EQ(datapack::pack_relative(root / "Levels/x.json"), "Levels/x.json");
  // The root itself is inside the pack and gives an empty text, whereas a path outside gives
  // nullopt.
  EXPECT_EQ(datapack::pack_relative(root), "");
  // "gamedata2" begins with the root's name but is another folder, so comparing the paths as plain
  // text prefixes would go wrong here.
  EXPECT_EQ(datapack::pack_relative(dir.path() / "game" / "gamedata2" / "x"), std::nullopt);
}

TEST_F(MountedPack, ExistsAndIsfile) {
  // The pack was built from files alone; its folders exist because entries lie below them. "lev"
  // is the start of an entry's path but not a whole folder name, so it does not exist.
  struct Case {
    fs::path path;
    bool exists, isfile;
  } cases[] = {
      {root, true, false},
      {root / "levels", true, false},
      {root / "LEVELS/", true, false},
      {root / "levels/vesperhollow2/vh2_1.json", true, true},
      {root / "levels/vesperhollow2/vh2_2.json", false, false},
      {root / "lev", false, false},
      {dir.path() / "outside" / "note.txt", true, true},
      {dir.path() / "outside", true, false},
      {dir.path() / "outside" / "none.txt", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(datapack::exists(c.path), c.exists) << c.path;
    EXPECT_EQ(datapack::isfile(c.path), c.isfile) << c.path;
  }
}

TEST_F(MountedPack, AMissingFileUnderTheRootNeverFallsBackToTheDisk) {
  // The file really is on the disk at this path, so a fallback would find it and fail the checks
  // below.
  dir.write("game/gamedata/loose.txt", "on the disk");
  EXPECT_FALSE(datapack::exists(root / "loose.txt"));
  EXPECT_THROW(datapack::read_bytes(root / "loose.txt"), FileNotFoundError);
  EXPECT_THROW(datapack::read_text(root / "loose.txt"), FileNotFoundError);
  EXPECT_THROW(datapack::open_binary(root / "loose.txt"), FileNotFoundError);
  // The root exists, but as a folder, and reading it throws the same error as a missing file.
  EXPECT_THROW(datapack::read_bytes(root), FileNotFoundError);
  try {
    // The same call was shown to throw above; this one is made for its message, which must name
    // the full path.
    datapack::read_bytes(root / "loose.txt");
  } catch (const FileNotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find((root / "loose.txt").string()), std::string::npos) << e.what();
  }
}

TEST_F(MountedPack, PathsOutsideTheRootAreTheDisks) {
  EXPECT_EQ(datapack::read_text(dir.path() / "outside" / "note.txt"), "from the disk");
  EXPECT_THROW(datapack::read_bytes(dir.path() / "outside" / "none.txt"), FileNotFoundError);
  auto input = datapack::open_binary(dir.path() / "outside" / "note.txt");
  // The variant tells the source: a path for a file on the disk, a MemoryStream for a pack entry.
  // It is asserted because `std::get` throws on the wrong alternative.
  ASSERT_TRUE(std::holds_alternative<fs::path>(input));
  EXPECT_EQ(std::get<fs::path>(input), dir.path() / "outside" / "note.txt");
}

TEST_F(MountedPack, OpenBinaryGivesAStreamOverThePacksBytes) {
  auto input = datapack::open_binary(root / "levels/vesperhollow2/VH2_1.json");
  ASSERT_TRUE(std::holds_alternative<MemoryStream>(input));
  auto& s = std::get<MemoryStream>(input);
  EXPECT_EQ(s.size(), 11);
  char buf[32] = {};
  EXPECT_EQ(s.read(buf, 3), 3u);
  EXPECT_EQ(std::string(buf, 3), "{\"l");
  // Two back from the end of 11 bytes is 9. The next read asks for 32 bytes and gets the two that
  // are left.
  EXPECT_EQ(s.seek(-2, SEEK_END), 9);
  EXPECT_EQ(s.read(buf, sizeof buf), 2u);
  EXPECT_EQ(std::string(buf, 2), "1}");
  EXPECT_EQ(s.read(buf, sizeof buf), 0u);
  // A seek before the start is refused and leaves the position where it was, at 11.
  EXPECT_EQ(s.seek(-1, SEEK_SET), -1);
  EXPECT_EQ(s.tell(), 11);
  // Seeking past the end is allowed, 11 + 4 = 15, and a read from there gives 0 bytes.
  EXPECT_EQ(s.seek(4, SEEK_CUR), 15);
  EXPECT_EQ(s.read(buf, 1), 0u);
  // 42 is none of the three SEEK_ values used above, so the seek is refused.
  EXPECT_EQ(s.seek(0, 42), -1);
}

TEST_F(MountedPack, ReadTextStrictOrReplacing) {
  // The byte E9 followed by a space is not valid UTF-8. Strict reading throws; Replace puts
  // U+FFFD, the bytes EF BF BD, in its place.
  EXPECT_THROW(datapack::read_text(root / "latin1.txt"), std::runtime_error);
  EXPECT_EQ(datapack::read_text(root / "latin1.txt", TextErrors::Replace), "caf\xEF\xBF\xBD ok");
}

TEST_F(MountedPack, GlobMatchesDirectChildrenOnlySortedInStoredCase) {
  const auto meta = root / "meta" / "AURPlayListModel";
  auto got = datapack::glob(meta / "*.sexp");
  // Stored case; "*" matches a leading dot too; nothing from sub/.
  std::vector<fs::path> want{meta / ".hidden.sexp", meta / "A.AURPlayListModel#0.sexp",
                             meta / "b.AURPlayListModel#0.sexp"};
  EXPECT_EQ(got, want);

  struct Case {
    fs::path pattern;
    std::vector<fs::path> want;
  } cases[] = {
      {root / "META" / "aurplaylistmodel" / "a.AURPlayListModel*.sexp",
       {root / "META" / "aurplaylistmodel" / "A.AURPlayListModel#0.sexp"}},
      {meta / "[ab].*", {meta / "A.AURPlayListModel#0.sexp", meta / "b.AURPlayListModel#0.sexp"}},
      {meta / "[!ab]*", {meta / ".hidden.sexp", meta / "readme.txt"}},
      {meta / "?eadme.txt", {meta / "readme.txt"}},
      {root / "*", {root / "empty.txt", root / "latin1.txt"}},
      {root / "levels" / "*", {}},
      {root / "nowhere" / "*", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(datapack::glob(c.pattern), c.want) << c.pattern;
}

TEST(Glob, OnTheDisk) {
  TempDir dir;
  for (auto name : {"a.sexp", "b.sexp", ".hidden.sexp", "c.txt", "sub/d.sexp", "sub2/e.sexp"}) dir.write(name, "x");
  // Unlike in a pack, "*" on the disk passes over a name with a leading dot; the pattern must
  // spell the dot, as the next check does.
  EXPECT_EQ(datapack::glob(dir / "*.sexp"), (std::vector<fs::path>{dir / "a.sexp", dir / "b.sexp"}));
  EXPECT_EQ(datapack::glob(dir / ".*"), (std::vector<fs::path>{dir / ".hidden.sexp"}));
  // Wildcards work in folder names too, and the matches of both folders come back in one sorted
  // list.
  EXPECT_EQ(datapack::glob(dir / "sub*" / "*.sexp"),
            (std::vector<fs::path>{dir / "sub" / "d.sexp", dir / "sub2" / "e.sexp"}));
  // A pattern without wildcards gives the path itself if it exists.
  EXPECT_EQ(datapack::glob(dir / "c.txt"), (std::vector<fs::path>{dir / "c.txt"}));
  EXPECT_TRUE(datapack::glob(dir / "none" / "*").empty());
  // The folders on the way must be folders, even behind a "..".
  EXPECT_TRUE(datapack::glob(dir / "c.txt" / "*.sexp").empty());
  EXPECT_TRUE(datapack::glob(dir / "sub" / "d.sexp" / "*").empty());
  // The ".." stays in the result as written.
  EXPECT_EQ(datapack::glob(dir / "sub" / ".." / "sub2" / "*.sexp"),
            (std::vector<fs::path>{dir / "sub" / ".." / "sub2" / "e.sexp"}));
  EXPECT_TRUE(datapack::glob(dir / "none" / ".." / "sub2" / "*.sexp").empty());
}

TEST(AutoMount, FindsGamedataPakBesideTheRootAndMountsItOnce) {
  TempDir dir;
  const auto root = dir.path() / "gamedata";
  // A pack left mounted by an earlier test would make the first auto_mount return true. The false
  // expected below also needs a program with no embedded pack, which auto_mount would prefer.
  datapack::unmount();
  EXPECT_FALSE(datapack::auto_mount(root));
  EXPECT_FALSE(datapack::mounted());

  dir.write("src/levels/vesperhollow2/vh2_1.json", "{}");
  // The pack's name is the root's with ".pak" added, in the same folder; the entry paths are
  // relative to "src".
  write_pack(dir / "src", dir / "gamedata.pak");
  ASSERT_TRUE(datapack::auto_mount(root));
  EXPECT_TRUE(datapack::isfile(root / "levels/vesperhollow2/vh2_1.json"));
  EXPECT_EQ(datapack::mount_root(), root);
  // Mounted already: a second call keeps the first pack.
  EXPECT_TRUE(datapack::auto_mount(dir.path() / "elsewhere"));
  EXPECT_EQ(datapack::mount_root(), root);
  datapack::unmount();
  EXPECT_FALSE(datapack::mounted());
  // With no pack mounted the path is looked up on the disk, where the file lies under "src" and
  // not under the root.
  EXPECT_FALSE(datapack::isfile(root / "levels/vesperhollow2/vh2_1.json"));

  // A file of that name that is not a pack stops the start with the pack's error.
  dir.write("gamedata.pak", "this is no pack");
  // The text above has overwritten the good pack. The error must leave nothing mounted.
  EXPECT_THROW(datapack::auto_mount(root), PackError);
  EXPECT_FALSE(datapack::mounted());
}

}  // namespace
}  // namespace vh2
