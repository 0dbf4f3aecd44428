#pragma once
// Turns a member's stored bytes, fed in pieces, into its contents: raw inflate for
// deflated members, a copy for stored ones. Output is counted as it is produced
// and refused the moment it passes the member's declared size, so a member that
// inflates far beyond what it claims (an inflate bomb) cannot fill the disk; the
// length and CRC-32 are checked at the end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "update/zip_directory.h"

namespace vh2::update {

class MemberUnpacker {
 public:
  using Sink = std::function<void(const char* data, std::size_t size)>;
  // Throws RemoteZipError for a compression method other than stored or deflated.
  MemberUnpacker(const Entry& entry, Sink sink);
  ~MemberUnpacker();
  MemberUnpacker(const MemberUnpacker&) = delete;
  MemberUnpacker& operator=(const MemberUnpacker&) = delete;

  // Takes the next stored bytes. Throws RemoteZipError when the output runs past
  // the declared size or the deflate stream is broken.
  void feed(const char* data, std::size_t size);
  // Flushes the inflater and checks length and CRC-32.
  void finish();

  std::uint64_t produced() const { return produced_; }

 private:
  void emit(const char* data, std::size_t size);

  Entry entry_;
  Sink sink_;
  struct Inflater;
  std::unique_ptr<Inflater> inflater_;
  std::uint64_t produced_ = 0;
  unsigned long crc_ = 0;
  bool ended_ = false;
};

}  // namespace vh2::update
