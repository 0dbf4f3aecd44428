#pragma once
// A view of a zip archive that lies on a web server: its index is fetched with
// byte ranges, and single members are read a piece at a time. Nothing is cached.
// A RemoteZipError always means "download this archive whole instead", except
// the one with the text "cancelled". Network failures pass through as NetworkError.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "update/http.h"
#include "update/zip_directory.h"

namespace vh2::update {

inline constexpr const char* USER_AGENT = "VesperHollowII-Updater";
// Largest range fetched at once while reading a member.
inline constexpr std::uint64_t PIECE = 4194304;

// The bytes from start to start + length - 1. Throws RemoteZipError for 416, for
// a server that answers with anything but 206, and for a body of another length.
std::string get_range(const std::string& url, std::uint64_t start, std::int64_t length,
                      const NetLimits& limits = {}, const std::function<bool()>& cancelled = nullptr);
// The remote file's length, from the Content-Range of a one-byte range request.
std::uint64_t content_length(const std::string& url, const NetLimits& limits = {});

class RemoteZip {
 public:
  // The size is asked from the server when absent or zero; the directory is read at once.
  explicit RemoteZip(std::string url, std::optional<std::uint64_t> size = std::nullopt,
                     const NetLimits& limits = {});

  const std::string& url() const { return url_; }
  std::uint64_t size() const { return size_; }
  const std::map<std::string, Entry>& entries() const { return entries_; }
  // Names in directory order.
  const std::vector<std::string>& order() const { return order_; }
  // The entries that are not directories, in directory order.
  std::vector<Entry> files() const;

  using Progress = std::function<void(std::uint64_t compressed_bytes)>;
  using Cancelled = std::function<bool()>;
  // Writes the member's contents to out, checking size and CRC-32. progress is
  // told each piece's compressed length; cancelled is asked before each piece.
  void read_into(const Entry& entry, std::ostream& out, const Progress& progress = nullptr,
                 const Cancelled& cancelled = nullptr) const;
  void read_into(const std::string& name, std::ostream& out, const Progress& progress = nullptr,
                 const Cancelled& cancelled = nullptr) const;

 private:
  std::string url_;
  std::uint64_t size_ = 0;
  NetLimits limits_;
  std::map<std::string, Entry> entries_;
  std::vector<std::string> order_;
};

}  // namespace vh2::update
