/*
 * Decodes one zip member piece by piece and passes the result to a sink. Feeding sends stored
 * bytes straight on and deflated bytes through zlib, and both ways meet in one place that counts,
 * checksums and delivers the output. The caller feeds the pieces in archive order and then
 * finishes once, since only that last step compares length and CRC-32 with the entry.
 */
#include "update/member_unpacker.h"

#include <vector>

#include <zlib.h>

namespace vh2::update {

struct MemberUnpacker::Inflater {
  z_stream z{};
  bool open = false;
  // inflateEnd may run only on a stream that inflateInit2 set up, which is what open records.
  ~Inflater() {
    if (open) inflateEnd(&z);
  }
};

MemberUnpacker::MemberUnpacker(const Entry& entry, Sink sink) : entry_(entry), sink_(std::move(sink)) {
  crc_ = crc32(0L, Z_NULL, 0);
  if (entry.method == DEFLATED) {
    inflater_ = std::make_unique<Inflater>();
    // Negative window bits select raw deflate: zip members carry no zlib header or trailer.
    if (inflateInit2(&inflater_->z, -MAX_WBITS) != Z_OK) {
      throw RemoteZipError(entry.name + " could not be unpacked");
    }
    inflater_->open = true;
  } else if (entry.method != STORED) {
    throw RemoteZipError(entry.name + " uses compression method " + std::to_string(entry.method));
  }
}

// Defined here because destroying the unique_ptr needs the complete Inflater type, which the
// header only declares.
MemberUnpacker::~MemberUnpacker() = default;

void MemberUnpacker::emit(const char* data, std::size_t size) {
  if (size == 0) return;
  // Tested before delivery, so the sink never gets a byte too many: with 8 of 10 bytes produced, a
  // block of 4 is refused whole.
  if (produced_ + size > entry_.size) {
    throw RemoteZipError(entry_.name + " unpacked to more than its " + std::to_string(entry_.size) + " bytes");
  }
  produced_ += size;
  crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size));
  sink_(data, size);
}

void MemberUnpacker::feed(const char* data, std::size_t size) {
  if (!inflater_) {
    emit(data, size);
    return;
  }
  if (ended_) {
    // Bytes after the end of the deflate stream are not part of the member.
    if (size > 0) throw RemoteZipError(entry_.name + " has bytes after its end");
    return;
  }
  // Every unpacker on this thread shares the buffer, so a sink must use its bytes before it
  // returns.
  static thread_local std::vector<char> out(256 * 1024);
  auto& z = inflater_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  z.avail_in = static_cast<uInt>(size);
  while (z.avail_in > 0 && !ended_) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      throw RemoteZipError(entry_.name + " did not survive the download intact");
    }
    emit(out.data(), out.size() - z.avail_out);
    if (rc == Z_STREAM_END) ended_ = true;
    if (rc == Z_BUF_ERROR && z.avail_out != 0) break;
  }
}

void MemberUnpacker::finish() {
  if (inflater_ && !ended_) {
    static thread_local std::vector<char> out(256 * 1024);
    auto& z = inflater_->z;
    // Output may still wait inside zlib after the last input, so this drains it one buffer at a
    // time.
    for (;;) {
      z.next_in = nullptr;
      z.avail_in = 0;
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      int rc = inflate(&z, Z_FINISH);
      emit(out.data(), out.size() - z.avail_out);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (z.avail_out != 0) break;  // no more output: the stream is cut short
    }
  }
  if (produced_ != entry_.size) {
    throw RemoteZipError(entry_.name + " unpacked to " + std::to_string(produced_) + " bytes, not " +
                         std::to_string(entry_.size));
  }
  if (static_cast<std::uint32_t>(crc_) != entry_.crc) {
    throw RemoteZipError(entry_.name + " did not survive the download intact");
  }
}

}  // namespace vh2::update
