// The download half of the updater: changed members a piece at a time, or the
// whole archive when the server will not serve ranges, staged under the payload.
#include <algorithm>
#include <fstream>
#include <vector>

#include <zip.h>

#include "update/utf8_path.h"
#include "update/member_unpacker.h"
#include "update/safe_path.h"
#include "update/staging.h"
#include "update/updater.h"

namespace vh2::update {

namespace {

// download() gives these texts for failures whose own message is not written for the player; in
// its main part the underlying message goes to the log first. DAMAGED stands for wrong content,
// STOPPED for the remaining errors, disk errors included.
const char* DAMAGED = "the download was damaged on the way. Try again";
const char* STOPPED = "the download stopped before it finished. Check your connection and try again";

// A staged copy of the game's executable, or a member the archive marks as
// executable, keeps its executable bit on systems that have one.
void set_mode(const fs::path& file, const std::string& path, const Entry& entry, const std::string& game_exe) {
  // The error code is filled but not looked at, so a file system that refuses the bit does not
  // fail the download. The bits are added to what the file has: 0644 becomes 0755.
  std::error_code ec;
  if (path == game_exe || (entry.unix_mode & 0111) != 0) {
    fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                    fs::perm_options::add, ec);
  }
}

// Writes one member to path + ".part" through the unpacker, then renames it.
template <typename Feed>
void stage_member(const fs::path& payload, const std::string& path, const Entry& entry, const std::string& game_exe,
                  Feed&& feed) {
  // Nothing here checks the path, so each caller must have passed it through the path rules before
  // this point.
  auto target = payload / path_from_utf8(path);
  fs::create_directories(target.parent_path());
  auto part = target;
  part += ".part";
  {
    // The inner block closes the stream before the rename, because Windows does not rename a file
    // that is open for writing. If feed throws, the ".part" file stays behind and download()
    // removes it with the whole staging folder.
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("could not create", part, std::make_error_code(std::errc::io_error));
    feed(out);
    // Small writes can sit in the stream's buffer; flushing first lets the test below see a full
    // disk.
    out.flush();
    if (!out) throw fs::filesystem_error("could not write", part, std::make_error_code(std::errc::io_error));
  }
  // The mode is set under the ".part" name, so the final name appears only with its content and
  // mode in place.
  set_mode(part, path, entry, game_exe);
  fs::rename(part, target);
}

struct ZipCloser {
  // The archive is only read, so it is closed without writing anything back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The downloaded archive's end record must be the only one that reaches the end
// of the file, as for the ranged path; zip64 is allowed here.
void check_end_record(const fs::path& archive) {
  std::ifstream in(archive, std::ios::binary);
  in.seekg(0, std::ios::end);
  auto size = static_cast<std::uint64_t>(in.tellg());
  // An archive shorter than TAIL is read whole, from offset 0.
  auto length = std::min<std::uint64_t>(TAIL, size);
  std::string tail(length, '\0');
  in.seekg(static_cast<std::streamoff>(size - length));
  in.read(tail.data(), static_cast<std::streamsize>(length));
  if (!in) throw RemoteZipError("the archive could not be read back");
  try {
    // The second argument is the tail's offset in the file: with 1000 bytes and a tail of 200 it
    // is 800. The answer is not used; only a throw matters here.
    find_end_record(tail, size - length);
  } catch (const RemoteZipError& e) {
    // The message text is the only thing that tells the zip64 case apart, so the word must stay in
    // what find_end_record throws.
    if (std::string(e.what()).find("zip64") == std::string::npos) throw;
  }
}

}  // namespace

// Empties the staging folder, fills it by one of two routes and turns every failure into an
// UpdateError after removing the folder. When there is nothing to do the folder is removed as
// well, so a caller has to ask plan.nothing_to_do() before using the returned path.
fs::path Updater::download(Plan& plan, const Progress& progress, const Cancelled& cancelled) const {
  auto staging = setup_.staging_dir(plan.release.tag);
  std::error_code ec;
  try {
    // Files left from an earlier try at the same tag must go, or payload_files would list them as
    // part of this update.
    fs::remove_all(staging);
    fs::create_directories(payload_dir(staging));
  } catch (const std::exception&) {
    fs::remove_all(staging, ec);
    throw UpdateError(STOPPED);
  }
  // Both routes read plan.staging, so it is set before either starts.
  plan.staging = staging;
  try {
    // No fetch list means the whole archive is needed. That route fills plan.fetch and plan.remove
    // itself, so the test below works for both.
    if (!plan.fetch) {
      download_whole(plan, progress, cancelled);
    } else {
      download_members(plan, progress, cancelled);
    }
    if (!plan.nothing_to_do()) {
      // The marker is written last, once every member has its final name, so a download that
      // breaks off leaves no marker.
      write_ready_marker(staging, plan.release.tag, plan.remove, payload_files(payload_dir(staging)));
    } else {
      fs::remove_all(staging, ec);
    }
  } catch (const UpdateError&) {
    fs::remove_all(staging, ec);
    throw;
  } catch (const AmbiguousArchive& e) {
    fs::remove_all(staging, ec);
    log(std::string("download refused: ") + e.what());
    throw UpdateError(untrusted_archive(plan.release.tag));
  } catch (const RemoteZipError& e) {
    fs::remove_all(staging, ec);
    // A cancel can also arrive as a RemoteZipError with exactly this text; it is passed on as a
    // cancel and not logged as damage.
    if (std::string(e.what()) == "cancelled") throw UpdateError("cancelled");
    log(std::string("download failed: ") + e.what());
    throw UpdateError(DAMAGED);
  } catch (const TransferCancelled&) {
    fs::remove_all(staging, ec);
    throw UpdateError("cancelled");
  } catch (const std::exception& e) {
    fs::remove_all(staging, ec);
    log(std::string("download failed: ") + e.what());
    throw UpdateError(STOPPED);
  }
  log("downloaded " + plan.release.tag + " into " + utf8_native(staging));
  return staging;
}

void Updater::download_members(Plan& plan, const Progress& progress, const Cancelled& cancelled) const {
  if (!plan.archive) throw RemoteZipError("the archive's index was not read");
  auto payload = payload_dir(plan.staging);
  // At least 1, so that a progress callback can divide by it.
  auto total = std::max<std::uint64_t>(plan.download_size(), 1);
  plan.downloaded = 0;
  for (const auto& item : *plan.fetch) {
    if (cancelled && cancelled()) throw UpdateError("cancelled");
    // The plan may have been made elsewhere; its paths are checked where they are written.
    if (!is_safe_path(item.path)) throw RemoteZipError(item.path + " is not a file an update may write");
    stage_member(payload, item.path, item.entry, setup_.game_exe, [&](std::ostream& out) {
      plan.archive->read_into(
          item.entry, out,
          [&](std::uint64_t n) {
            // Counts across all members, so progress runs once from 0 to the total and does not
            // restart for each file.
            plan.downloaded += n;
            if (progress) progress(plan.downloaded, total);
          },
          cancelled);
    });
  }
}

// Saves the archive to disk first, then walks its entries and stages those whose checksum differs
// from the installed file. It ends by filling in the plan's remove and fetch lists, which
// download() and the marker rely on.
void Updater::download_whole(Plan& plan, const Progress& progress, const Cancelled& cancelled) const {
  auto archive_path = plan.staging / "release.zip";
  {
    std::ofstream out(archive_path, std::ios::binary | std::ios::trunc);
    if (!out) throw fs::filesystem_error("could not create", archive_path, std::make_error_code(std::errc::io_error));
    std::vector<char> block;
    block.reserve(CHUNK);
    std::uint64_t total = plan.release.asset_size;
    // No more than the release said it holds, or than the server announced:
    // an endless body must not fill the disk.
    std::uint64_t limit = plan.release.asset_size ? plan.release.asset_size : (std::uint64_t{1} << 32) * 2;
    plan.downloaded = 0;
    Request r;
    r.url = plan.release.asset_url;
    r.limits = setup_.service_limits;
    r.cancelled = cancelled;
    r.on_head = [&](const Response& head) {
      if (head.status >= 400) throw HttpStatusError(head.status);
      // Only a plain 200 carries the whole file; a 206, for example, would be just a part of it.
      if (head.status != 200) throw TransferRefused("the server answered with status " + std::to_string(head.status));
      // An unknown or zero length leaves the release's own size as the total.
      if (head.content_length > 0) {
        total = static_cast<std::uint64_t>(head.content_length);
        if (total > limit) throw RemoteZipError("the server offers more bytes than the release holds");
      }
    };
    auto flush = [&] {
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
      if (!out) throw fs::filesystem_error("could not write", archive_path, std::make_error_code(std::errc::io_error));
      block.clear();
    };
    r.on_body = [&](const char* d, std::size_t n) {
      // Tested before anything is stored: with a limit of 1000, 900 bytes received and 200
      // arriving, 1100 is refused and none of the 200 are written.
      if (plan.downloaded + n > limit) throw RemoteZipError("the server sent more bytes than the release holds");
      while (n > 0) {
        // Fills the block only up to CHUNK: with 10 bytes free and 25 arriving it takes 10,
        // flushes, then takes 15. The reserved block therefore never has to grow.
        auto take = std::min(n, CHUNK - block.size());
        block.insert(block.end(), d, d + take);
        d += take;
        n -= take;
        plan.downloaded += take;
        if (block.size() == CHUNK) {
          if (cancelled && cancelled()) throw TransferCancelled();
          flush();
        }
      }
      // The total is raised to the bytes received if it was too low, so progress cannot pass the
      // end.
      if (progress) progress(plan.downloaded, std::max<std::uint64_t>({total, plan.downloaded, 1}));
    };
    try {
      http_get(r);
    } catch (const TransferRefused& e) {
      throw NetworkError(e.what());
    }
    // The last block is rarely full, so the loop above has not written it.
    if (!block.empty()) flush();
  }

  check_end_record(archive_path);
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> za(zip_open(utf8_native(archive_path).c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err));
  if (!za) throw RemoteZipError("the downloaded file is not a zip");
  auto count = zip_get_num_entries(za.get(), 0);
  std::vector<std::string> names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* n = zip_get_name(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    // A missing name still takes a slot, because names and archive entries share one index. The
    // loop below skips empty names.
    names.push_back(n ? decode_name(n) : std::string());
  }
  auto prefix = folder_prefix(names);
  auto payload = payload_dir(plan.staging);
  std::vector<std::string> wanted;
  std::vector<FetchItem> fetched;
  for (zip_int64_t i = 0; i < count; ++i) {
    if (cancelled && cancelled()) throw UpdateError("cancelled");
    const auto& raw = names[static_cast<std::size_t>(i)];
    if (raw.empty() || raw.back() == '/') continue;
    if (raw.compare(0, prefix.size(), prefix) != 0) continue;
    // With a prefix of "Game/", "Game/data/a.bin" is checked as "data/a.bin".
    auto path = safe_member_path(raw.substr(prefix.size()));
    if (!path) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) throw RemoteZipError(raw + " cannot be read");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      throw RemoteZipError(raw + " is encrypted");
    }
    // Entry holds 32-bit sizes; 4294967296 would become 0 in the casts below.
    if (st.size > 0xFFFFFFFFu || st.comp_size > 0xFFFFFFFFu) throw RemoteZipError(raw + " is too large");
    Entry entry;
    entry.name = raw;
    entry.crc = st.crc;
    entry.size = static_cast<std::uint32_t>(st.size);
    entry.compressed_size = static_cast<std::uint32_t>(st.comp_size);
    entry.method = static_cast<std::uint16_t>(st.comp_method);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX) {
      // The Unix mode is in the upper 16 bits: 0100755 there gives 0755 once the file type is
      // masked off.
      entry.unix_mode = (attributes >> 16) & 07777;
    }
    // Noted before the checksum test, since unchanged files must count as wanted too; otherwise
    // stale_files would be given a list without them.
    wanted.push_back(*path);
    if (installed_crc(setup_.install_dir / path_from_utf8(*path)) == entry.crc) {
      ++plan.unchanged;
      continue;
    }
    // The stored bytes go through the same bounded unpacker as the ranged path:
    // libzip would hand back all of a bomb's output before it noticed.
    stage_member(payload, *path, entry, setup_.game_exe, [&](std::ostream& out) {
      // ZIP_FL_COMPRESSED asks for the bytes as stored. The handle lives inside this lambda, so it
      // closes before the archive does.
      std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED));
      if (!f) throw RemoteZipError(raw + " cannot be read");
      MemberUnpacker unpacker(entry, [&](const char* d, std::size_t n) {
        out.write(d, static_cast<std::streamsize>(n));
        if (!out) throw fs::filesystem_error("could not write", *path, std::make_error_code(std::errc::io_error));
      });
      std::vector<char> buf(CHUNK);
      std::uint64_t read = 0;
      while (read < entry.compressed_size) {
        auto n = zip_fread(f.get(), buf.data(), buf.size());
        if (n < 0) throw RemoteZipError(raw + " cannot be read");
        // A stream that ends early still reaches finish() below, with fewer bytes than the entry
        // declares.
        if (n == 0) break;
        read += static_cast<std::uint64_t>(n);
        unpacker.feed(buf.data(), static_cast<std::size_t>(n));
      }
      unpacker.finish();
    });
    fetched.push_back({*path, entry});
  }
  if (std::find(wanted.begin(), wanted.end(), setup_.game_exe) == wanted.end()) {
    throw UpdateError("the download does not hold the game");
  }
  plan.remove = stale_files(setup_.install_dir, wanted);
  plan.fetch = std::move(fetched);
  // The archive must be closed before its file is deleted, which Windows would otherwise refuse.
  za.reset();
  fs::remove(archive_path);
}

}  // namespace vh2::update
