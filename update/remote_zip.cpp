/*
 * Reads single members out of a zip on a web server without fetching the whole archive. The
 * constructor learns the file's size, fetches its tail, finds the end record there and parses the
 * directory into entries. Reading a member then fetches its local header, works out where its data
 * starts and passes the data in pieces through a MemberUnpacker to the output stream. Every byte
 * comes through one range function that returns exactly the length asked for or throws, and the
 * offset arithmetic relies on that.
 */
#include "update/remote_zip.h"

#include <algorithm>
#include <cctype>

#include "update/member_unpacker.h"

namespace vh2::update {

namespace {

const std::string_view LOCAL_FILE_HEADER("PK\x03\x04", 4);

}  // namespace

std::string get_range(const std::string& url, std::uint64_t start, std::int64_t length, const NetLimits& limits,
                      const std::function<bool()>& cancelled) {
  // Nothing is requested for an empty range, whose inclusive end would lie before its start.
  if (length <= 0) return {};
  // HTTP ranges include their last byte: start 100 and length 50 ask for bytes=100-149.
  std::uint64_t end = start + static_cast<std::uint64_t>(length) - 1;
  std::string body;
  Request r;
  r.url = url;
  r.headers = {"Range: bytes=" + std::to_string(start) + "-" + std::to_string(end)};
  r.limits = limits;
  r.cancelled = cancelled;
  // The status decides before any of the body is read: a server that ignores the
  // range would otherwise send the whole archive here, and again on the fallback.
  r.on_head = [](const Response& head) {
    // 416 is picked out before the general error test, so it counts as a problem with this archive
    // and not as a network failure.
    if (head.status == 416) throw RemoteZipError("asked for bytes the file does not have");
    if (head.status >= 400) throw HttpStatusError(head.status);
    if (head.status != 206) throw RemoteZipError("the server sent the whole file instead of a range");
  };
  r.on_body = [&](const char* d, std::size_t n) {
    // Checked before appending, so body never grows past the requested length.
    if (body.size() + n > static_cast<std::uint64_t>(length)) {
      throw RemoteZipError("the server sent " + std::to_string(body.size() + n) + " bytes, not " +
                           std::to_string(length));
    }
    body.append(d, n);
  };
  try {
    http_get(r);
  } catch (const TransferCancelled&) {
    throw RemoteZipError("cancelled");
  }
  // The upper bound was enforced on arrival, so this catches a body that ended early.
  if (body.size() != static_cast<std::uint64_t>(length)) {
    throw RemoteZipError("the server sent " + std::to_string(body.size()) + " bytes, not " + std::to_string(length));
  }
  return body;
}

std::uint64_t content_length(const std::string& url, const NetLimits& limits) {
  Request r;
  r.url = url;
  r.headers = {"Range: bytes=0-0"};
  r.limits = limits;
  std::string content_range;
  bool partial = false;
  r.on_head = [&](const Response& head) {
    // 416 is let past here and refused below as not partial, so it ends as a RemoteZipError rather
    // than a network failure.
    if (head.status >= 400 && head.status != 416) throw HttpStatusError(head.status);
    partial = head.status == 206;
    auto it = head.headers.find("content-range");
    if (it != head.headers.end()) content_range = it->second;
    // A server that ignores the range would start sending the whole file here.
    if (!partial) throw TransferRefused("not a range");
  };
  r.on_body = [](const char*, std::size_t n) {
    if (n > 1) throw TransferRefused("more than one byte");
  };
  try {
    http_get(r);
  } catch (const TransferRefused&) {
    throw RemoteZipError("the server did not say how big the file is");
  }
  // The total follows the slash: "bytes 0-0/12345" gives 12345. A server that does not know it
  // sends "*", which fails the digit test, and the limit of 18 digits keeps stoull within range.
  auto slash = content_range.rfind('/');
  std::string digits = slash == std::string::npos ? std::string() : content_range.substr(slash + 1);
  if (!partial || digits.empty() || digits.size() > 18 ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    throw RemoteZipError("the server did not say how big the file is");
  }
  return std::stoull(digits);
}

RemoteZip::RemoteZip(std::string url, std::optional<std::uint64_t> size, const NetLimits& limits)
    : url_(std::move(url)), limits_(limits) {
  size_ = size && *size != 0 ? *size : content_length(url_, limits_);
  // An archive shorter than TAIL is fetched whole, with tail_start at 0.
  std::uint64_t tail_length = std::min<std::uint64_t>(TAIL, size_);
  std::uint64_t tail_start = size_ - tail_length;
  auto tail = get_range(url_, tail_start, static_cast<std::int64_t>(tail_length), limits_);
  auto end = find_end_record(tail, tail_start);
  std::string directory;
  if (end.directory_offset >= tail_start) {
    // The whole directory already came with the tail.
    directory = tail.substr(end.directory_offset - tail_start, end.directory_size);
  } else {
    directory = get_range(url_, end.directory_offset, end.directory_size, limits_);
  }
  auto parsed = parse_directory(directory, end.entries);
  entries_ = std::move(parsed.entries);
  order_ = std::move(parsed.order);
}

std::vector<Entry> RemoteZip::files() const {
  std::vector<Entry> out;
  for (const auto& name : order_) {
    const auto& e = entries_.at(name);
    if (!e.is_directory()) out.push_back(e);
  }
  return out;
}

void RemoteZip::read_into(const std::string& name, std::ostream& out, const Progress& progress,
                          const Cancelled& cancelled) const {
  auto it = entries_.find(name);
  if (it == entries_.end()) throw RemoteZipError(name + " is not in the archive");
  read_into(it->second, out, progress, cancelled);
}

void RemoteZip::read_into(const Entry& entry, std::ostream& out, const Progress& progress,
                          const Cancelled& cancelled) const {
  if (entry.is_directory()) return;
  // 30 bytes is the fixed part of a local header; the name and extra field that follow vary in
  // length.
  auto header = get_range(url_, entry.header_offset, 30, limits_, cancelled);
  if (std::string_view(header).substr(0, 4) != LOCAL_FILE_HEADER) {
    throw RemoteZipError(entry.name + " does not start with a local file header");
  }
  // The local header's own lengths place the data; they may differ from the directory's.
  std::uint64_t start = std::uint64_t{entry.header_offset} + 30 + le16(header, 26) + le16(header, 28);
  if (start + entry.compressed_size > size_) {
    throw RemoteZipError("asked for bytes the file does not have");
  }
  MemberUnpacker unpacker(entry, [&](const char* d, std::size_t n) {
    out.write(d, static_cast<std::streamsize>(n));
    // The stream is tested after every write, so a full disk ends the download at once.
    if (!out) throw std::ios_base::failure("could not write " + entry.name);
  });
  std::uint64_t fetched = 0;
  while (fetched < entry.compressed_size) {
    if (cancelled && cancelled()) throw RemoteZipError("cancelled");
    // A member of 10,000,000 compressed bytes comes as two pieces of 4,194,304 and one of
    // 1,611,392.
    auto n = std::min<std::uint64_t>(PIECE, entry.compressed_size - fetched);
    auto piece = get_range(url_, start + fetched, static_cast<std::int64_t>(n), limits_, cancelled);
    fetched += n;
    unpacker.feed(piece.data(), piece.size());
    if (progress) progress(n);
  }
  // This also runs for a member without data. If it throws, out already holds the unpacked bytes,
  // so the caller must discard them.
  unpacker.finish();
}

}  // namespace vh2::update
