// vh2tool tiled-project, and the episode's levels through Debian's Tiled run
// offscreen: every level exported by `tiled --export-map` loads the same as the
// file it came from, and the project's types offer every key and trigger the
// episode's objects use, typed as the engine reads them. (Tiled 1.8 takes no
// project on its command line; one that does is given it.)
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "assets/level_loader.h"
#include "assets/setter_schema.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Everything the game takes from an object, as text.
std::string summary(const LevelObject& o) {
  std::string s = o.type + " " + o.name + " cls=" + o.cls.value_or("-") + " at " + std::to_string(o.x) + "," +
                  std::to_string(o.y) + " z=" + std::to_string(o.z) + " circle=" + std::to_string(o.is_circle);
  if (o.rect) s += " rect=" + std::to_string(o.rect->x) + "," + std::to_string(o.rect->y) + "," +
                   std::to_string(o.rect->width) + "," + std::to_string(o.rect->height);
  for (const Point& p : o.polyline) s += " p" + std::to_string(p.x) + "," + std::to_string(p.y);
  s += " applied=" + o.applied.dump();
  for (const Trigger& t : o.triggers) s += " trigger " + t.key + "=" + t.raw;
  for (const auto& k : o.ignored) s += " ignored " + k;
  return s;
}

std::vector<std::string> summary(const LevelData& level) {
  std::vector<std::string> out;
  for (const LevelObject* o : level.objects()) out.push_back(summary(*o));
  for (const LevelObject& o : level.unbuilt) out.push_back(summary(o));
  return out;
}

std::vector<fs::path> episode_levels() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(LEVELS_DIR))
    if (e.path().extension() == ".json") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

class TiledProject : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto r = test::run_process({VH2TOOL_EXE, "tiled-project", (dir / "vh2.tiled-project").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::ifstream in(dir / "vh2.tiled-project");
    project = Json::parse(in);
    for (const Json& type : project.at("propertyTypes")) {
      ASSERT_EQ(type.at("type"), "class");
      for (const Json& m : type.at("members")) members[type.at("name")][m.at("name")] = m.at("type");
    }
  }
  test::TempDir dir{"tiled-project"};
  Json project;
  std::map<std::string, std::map<std::string, std::string>> members;  // type, key, Tiled type
};

TEST_F(TiledProject, OffersEveryKeyAndTriggerTheEpisodeUsesTypedAsTheEngineReadsIt) {
  const std::map<ArgType, std::string> tiled_type{{ArgType::Float, "float"},   {ArgType::Integer, "int"},
                                                  {ArgType::Boolean, "bool"},  {ArgType::Object, "string"},
                                                  {ArgType::Point, "string"},  {ArgType::Rect, "string"}};
  std::size_t checked = 0;
  for (const fs::path& file : episode_levels()) {
    const LevelData level = load_level(file);
    for (const LevelObject* o : level.objects()) {
      ASSERT_TRUE(members.count(o->type)) << "no type " << o->type << " in the project";
      const auto& offered = members[o->type];
      for (const auto& [key, value] : o->applied.items()) {
        const auto type = setter_type(*o->cls, key);
        if (!type) continue;  // read by the loader itself (positions, names)
        ASSERT_TRUE(offered.count(key)) << file.filename() << " " << o->type << " " << o->name << ": " << key;
        EXPECT_EQ(offered.at(key), tiled_type.at(*type)) << o->type << "." << key;
        ++checked;
      }
      for (const Trigger& t : o->triggers) {
        // A second statement list of a trigger is written under the name with a suffix ("OnActivate_2").
        ASSERT_TRUE(offered.count(t.trigger_type)) << o->type << " " << o->name << ": trigger " << t.trigger_type;
        EXPECT_EQ(offered.at(t.trigger_type), "string");
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 100u);
  // The room's reverb is read by the loader, not a setter: offered all the same.
  EXPECT_EQ(members["Room"]["reverbRoomSize"], "float");
}

TEST_F(TiledProject, EpisodeLevelsExportedByTiledLoadTheSame) {
  test::ProcessOptions options;
  options.env["QT_QPA_PLATFORM"] = "offscreen";
  options.env["XDG_RUNTIME_DIR"] = dir.path().string();
  options.env["HOME"] = dir.path().string();  // Tiled's settings stay in the test's folder
  options.timeout = 60;
  const auto levels = episode_levels();
  ASSERT_GE(levels.size(), 7u);
  for (const fs::path& file : levels) {
    const fs::path out = dir / ("exported-" + file.filename().string());
    const auto r = test::run_process({TILED_EXE, "--export-map", "json", file.string(), out.string()}, options);
    ASSERT_EQ(r.exit_code, 0) << file << ": " << r.out << r.err;
    const LevelData original = load_level(file);
    const LevelData exported = load_level(out, original.name);
    EXPECT_EQ(summary(exported), summary(original)) << file.filename();
    EXPECT_EQ(exported.reverb, original.reverb) << file.filename();
  }
}

}  // namespace
}  // namespace vh2
