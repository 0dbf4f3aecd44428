#pragma once
// What the tests of the player files (the save, the settings, the key and
// controller bindings) share: the ways such a file is found broken, and a
// listener for the sentences the game says about them.
#include <filesystem>
#include <string>
#include <vector>

#include "util/player_notice.h"

namespace vh2::test {

struct BrokenFile {
  const char* name;
  std::string text;
};

// Deep enough that anything walking the value recursively (a copy, a
// comparison, writing it out) runs off the end of its stack.
inline constexpr int DEEP = 300000;

// A file holding `member` (for example "\"turnRateDegreesPerSecond\": 195"),
// broken four ways: cut short by a kill or a full disk; one number out of
// range, which makes the whole file invalid JSON; one Latin-1 byte from a hand
// edit in a text that is otherwise UTF-8; and the value of `deep_key` nested
// DEEP arrays deep.
inline std::vector<BrokenFile> broken_files(const std::string& member, const std::string& deep_key) {
  return {
      {"truncated", "{\n  " + member + ",\n  \"zeta\": tr"},
      {"1e400", "{" + member + ", \"zeta\": 1e400}"},
      {"latin1", "{" + member + ", \"zeta\": \"caf\xe9\"}"},
      {"too deep", "{" + member + ", \"" + deep_key + "\": " + std::string(DEEP, '[') + std::string(DEEP, ']') + "}"},
  };
}

// The files "<name>.unreadable-*" beside the path.
inline std::vector<std::filesystem::path> kept_aside(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> out;
  const std::string prefix = file.filename().string() + ".unreadable-";
  for (const auto& e : std::filesystem::directory_iterator(file.parent_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  return out;
}

// Collects what the game tells the player while it lives.
class HeardNotices {
 public:
  HeardNotices() {
    set_player_notice_sink([this](const std::string& sentence) { said.push_back(sentence); });
  }
  ~HeardNotices() { set_player_notice_sink(nullptr); }
  HeardNotices(const HeardNotices&) = delete;
  HeardNotices& operator=(const HeardNotices&) = delete;

  std::vector<std::string> said;
};

}  // namespace vh2::test
