/*
 * Gives tests a folder of their own to fill, and a way to read files back byte for byte. The
 * object owns the folder, so paths taken from it are good only while it lives.
 */
#pragma once
// A fresh folder under the system's temporary folder, removed with the object.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace vh2::test {

class TempDir {
 public:
  explicit TempDir(const std::string& tag = "vh2test") {
    std::random_device rd;
    for (int i = 0; i < 100 && path_.empty(); ++i) {
      auto candidate = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(rd()));
      std::error_code ec;
      // False also when the name already exists, so a folder that was there before is not taken
      // over; the next round draws another number.
      if (std::filesystem::create_directory(candidate, ec)) path_ = candidate;
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  // Writes a file (folders created) and returns its path.
  std::filesystem::path write(const std::string& name, const std::string& text) const {
    auto p = path_ / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

 private:
  std::filesystem::path path_;
};

inline std::string read_file(const std::filesystem::path& p) {
  // A missing file gives an empty string, so callers can poll for one that is yet to appear.
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vh2::test
