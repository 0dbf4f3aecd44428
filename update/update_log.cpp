#include "update/update_log.h"

#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

#include "update/update_setup.h"

namespace vh2::update {

void append_log(const std::filesystem::path& log_file, const std::string& message) {
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  try {
    std::error_code ec;
    std::filesystem::create_directories(log_file.parent_path(), ec);
    auto size = std::filesystem::file_size(log_file, ec);
    if (!ec && size > LOG_LIMIT) {
      auto old = log_file;
      old += ".old";
      std::filesystem::rename(log_file, old, ec);
    }
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::ofstream out(log_file, std::ios::binary | std::ios::app);
    out << stamp << ' ' << message << '\n';
  } catch (...) {
  }
}

}  // namespace vh2::update
