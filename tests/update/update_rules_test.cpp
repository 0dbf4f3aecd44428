// The updater's rules that need no network: safe paths, the release object,
// the zip index, the bounded unpacker, staging, the log and the script texts.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/update/zip_maker.h"
#include "update/handoff.h"
#include "update/handoff_script.h"
#include "update/member_unpacker.h"
#include "update/release.h"
#include "update/safe_path.h"
#include "update/staging.h"
#include "update/update_log.h"
#include "update/updater.h"
#include "update/zip_directory.h"

namespace vh2::update {
namespace {

using test::TempDir;

// Each name goes through safe_member_path, which answers the cleaned relative path, or no value
// when the member must not be written. A refusal is an expected answer here and not an exception,
// so both outcomes fit in one table.
TEST(SafePath, NamesAreNormalisedBeforeTheRule) {
  struct Case {
    const char* name;
    const char* result;  // nullptr: never written
  };
  // Cleaning has to come before the config rule: backslashes become slashes, and "." parts and
  // doubled slashes drop out, so ".//config/x" is judged as "config/x" and refused. The folder's
  // name is compared without regard to case and with a trailing dot ignored, but as a whole part,
  // which is why "configs/x" passes. A colon, a leading slash, a ".." part, a line feed or nothing
  // left after cleaning also refuse the name.
  const Case cases[] = {
      {"play", "play"},
      {"_internal/lib/x.so", "_internal/lib/x.so"},
      {"./play", "play"},
      {"hrtf//a.mhr", "hrtf/a.mhr"},
      {"a\\b.txt", "a/b.txt"},
      {"config/settings.json", nullptr},
      {"./config/settings.json", nullptr},
      {"Config/keys.json", nullptr},
      {"CONFIG\\progress.json", nullptr},
      {".//config/x", nullptr},
      {"config./x", nullptr},
      {"config", nullptr},  // a file standing where the player's folder is
      {"configs/x", "configs/x"},
      {"/etc/passwd", nullptr},
      {"\\etc\\passwd", nullptr},
      {"../outside", nullptr},
      {"a/../../outside", nullptr},
      {"a/..", nullptr},
      {"C:/Windows/x", nullptr},
      {"c:x", nullptr},
      {"file.txt:stream", nullptr},
      {"bad\nname", nullptr},
      {"", nullptr},
      {"./", nullptr},
  };
  for (const auto& c : cases) {
    auto got = safe_member_path(c.name);
    if (c.result) {
      // An ASSERT and not an EXPECT, because the next line dereferences the optional.
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(*got, c.result);
    } else {
      // value_or keeps the failure message printable and shows which path a name that should have
      // been refused turned into.
      EXPECT_FALSE(got.has_value()) << c.name << " became " << got.value_or("");
    }
  }
}

// Removal is stricter than unpacking: the path is not cleaned first but refused as it stands.
// "_internal/./x" would clean up to a file inside the folder and is still refused, and
// "_internal/" names no file.
TEST(SafePath, OnlyFilesInsideTheOwnedFolderMayBeRemoved) {
  EXPECT_TRUE(is_removable_path("_internal/old.so"));
  EXPECT_FALSE(is_removable_path("_internal/"));
  EXPECT_FALSE(is_removable_path("_internal/../play"));
  EXPECT_FALSE(is_removable_path("_internal/./x"));
  EXPECT_FALSE(is_removable_path("play"));
  EXPECT_FALSE(is_removable_path("config/settings.json"));
  EXPECT_FALSE(is_removable_path("/_internal/x"));
}

// The notes come back from changes() as their first paragraph, trimmed, with CR LF turned into a
// plain line feed; the thanks after the blank line are left out.
TEST(ReleaseObject, ChoosesTheAssetAndReadsTheNotes) {
  auto json = nlohmann::json::parse(R"({
    "tag_name": "2026-10-01", "body": "  Faster doors.\r\nQuieter rain.\r\n\r\nThanks to everyone.  ",
    "assets": [
      {"name": "notes.txt", "browser_download_url": "https://x/notes", "size": 3},
      {"name": "VesperHollowII-Linux-2026-10-01.ZIP", "browser_download_url": "https://x/pre", "size": 5},
      {"name": "vesperhollowii-linux.zip", "browser_download_url": "https://x/exact", "size": 7}
    ]})");
  // The exact name wins although it stands last in the list and differs in case; the dated .ZIP
  // before it would match only by prefix. Size 7 shows that URL and size were read from the same
  // asset.
  auto r = release_from_json(json, "VesperHollowII-Linux.zip", "VesperHollowII-Linux-");
  EXPECT_EQ(r.tag, "2026-10-01");
  EXPECT_EQ(r.asset_url, "https://x/exact");
  EXPECT_EQ(r.asset_size, 7u);
  EXPECT_EQ(r.changes(), "Faster doors.\nQuieter rain.");

  // With the exact match gone, the prefix decides: the dated name starts with
  // "VesperHollowII-Linux-" and ends in .ZIP, again whatever the case. notes.txt is no zip and
  // does not count.
  json["assets"].erase(2);
  EXPECT_EQ(release_from_json(json, "VesperHollowII-Linux.zip", "VesperHollowII-Linux-").asset_url, "https://x/pre");
  // Only one zip, whatever its name: that one.
  EXPECT_EQ(release_from_json(json, "VesperHollowII-Windows.zip", "VesperHollowII-Windows-").asset_url,
            "https://x/pre");
  // Two zips now, and neither fits the Windows name or prefix. The lone-zip rule no longer
  // applies, so the URL stays empty instead of one of them being guessed.
  json["assets"].push_back({{"name", "other.zip"}, {"browser_download_url", "https://x/o"}});
  EXPECT_EQ(release_from_json(json, "VesperHollowII-Windows.zip", "VesperHollowII-Windows-").asset_url, "");
}

// The values are valid JSON of the wrong type: a number as the tag, null as the body, a bare
// string among the assets. They must read as empty and not throw, since reading a number as a
// string would otherwise raise nlohmann's type error.
TEST(ReleaseObject, WronglyTypedMembersCountAsMissing) {
  auto json = nlohmann::json::parse(
      R"({"tag_name": 20261001, "body": null, "assets": [{"name": 5, "size": "big"}, "x"]})");
  auto r = release_from_json(json, "VesperHollowII-Linux.zip", "VesperHollowII-Linux-");
  EXPECT_EQ(r.tag, "");
  EXPECT_EQ(r.notes, "");
  EXPECT_EQ(r.asset_url, "");
  json = nlohmann::json::parse(R"({"tag_name": "2026-10-01", "assets": [{"name": "a.zip", "size": -4}]})");
  // The size is unsigned, so a plain conversion of -4 would wrap round to a huge number; a
  // negative size has to count as 0.
  EXPECT_EQ(release_from_json(json, "b.zip", "b-").asset_size, 0u);
}

// The prefix is the one top folder that holds the whole list, with its slash. A single member
// outside it, such as "play" beside "Game/play", means nothing may be cut, or the two would land
// on the same path.
TEST(ZipIndex, FolderPrefixIsCutOnlyWhenEveryMemberSharesIt) {
  EXPECT_EQ(folder_prefix({"Game/", "Game/play", "Game/_internal/a"}), "Game/");
  EXPECT_EQ(folder_prefix({"Game/play", "play"}), "");
  EXPECT_EQ(folder_prefix({"Game/play", "Other/x"}), "");
  EXPECT_EQ(folder_prefix({}), "");
}

TEST(ZipIndex, TheLastEndRecordIsTakenAndMustReachTheEnd) {
  // The comment is five bytes: the end record's signature and an "x". A search that runs backwards
  // from the end meets this signature before the real one, and one byte after it is too little for
  // a record.
  auto zip = test::make_zip({{.name = "play", .data = "exe"}}, {.comment = std::string("PK\x05\x06", 4) + "x"});
  // The signature inside the comment does not reach the end: the real record is used.
  auto end = find_end_record(zip, 0);
  EXPECT_EQ(end.entries, 1);
  // The record still declares five bytes of comment while four are left, so it no longer ends
  // exactly where the data ends.
  auto cut = zip.substr(0, zip.size() - 1);  // the comment is one byte short
  EXPECT_THROW(find_end_record(cut, 0), RemoteZipError);
  EXPECT_THROW(find_end_record("not a zip at all, not even close", 0), RemoteZipError);
}

TEST(ZipIndex, AFakeEndRecordHiddenInTheCommentIsRefused) {
  // The comment holds a directory of its own listing only the executable, and an
  // end record pointing at it, placed so that it reaches the end of the file.
  auto honest = test::make_zip({{.name = "play", .data = "exe"}, {.name = "_internal/a", .data = "aaa"}});
  // An end record without a comment is 22 bytes long, so it begins that far from the end. This
  // holds only because make_zip was given no comment here.
  auto eocd = honest.size() - 22;
  // Bytes 16 to 19 of the end record hold the offset of the central directory, lowest byte first.
  auto dir_offset = le32(honest, eocd + 16);
  // A central directory entry is 46 fixed bytes and then the name. Cutting after the first entry
  // leaves "_internal/a" out of the copied directory.
  auto first_entry_len = 46 + 4;  // "play"
  std::string fake_dir = honest.substr(dir_offset, first_entry_len);
  std::string fake_end = honest.substr(eocd, 22);
  // The comment will start where the untouched file ended, and the copied directory stands first
  // in it, so this is its offset in the finished file.
  auto fake_dir_at = static_cast<std::uint32_t>(honest.size());
  // Bytes 8-9 and 10-11 are the entry counts for this disk and in total. Both become 1, low byte
  // first, to agree with the single copied entry.
  fake_end[8] = fake_end[10] = 1;
  fake_end[9] = fake_end[11] = 0;
  // Writes the directory's size at 12 and its offset at 16, lowest byte first. The size is 50, so
  // bytes 12 to 15 become 50, 0, 0, 0.
  for (int i = 0; i < 4; ++i) {
    fake_end[12 + i] = static_cast<char>((fake_dir.size() >> (8 * i)) & 0xFF);
    fake_end[16 + i] = static_cast<char>((fake_dir_at >> (8 * i)) & 0xFF);
  }
  std::string comment = fake_dir + fake_end;
  std::string hostile = honest;
  // The last two bytes of the real record are its comment length. The comment is 50 + 22 = 72
  // bytes, so they become 72 and 0, and the real record reaches the end of the file as well.
  hostile[hostile.size() - 2] = static_cast<char>(comment.size() & 0xFF);
  hostile[hostile.size() - 1] = static_cast<char>(comment.size() >> 8);
  hostile += comment;
  // Both records are now consistent and both end with the file, so reaching the end cannot tell
  // them apart. Two readers could list different members for one archive, hence the refusal
  // instead of a choice.
  EXPECT_THROW(find_end_record(hostile, 0), RemoteZipError);
}

// Refused on either sign: the zip64 locator in the archive, or an entry count of 0xFFFF, which the
// format reserves for "the real count is in the zip64 record". Taking 0xFFFF as a plain count
// would look for 65535 entries.
TEST(ZipIndex, Zip64IsRefused) {
  EXPECT_THROW(find_end_record(test::make_zip({{.name = "a", .data = "b"}}, {.zip64_locator = true}), 0),
               RemoteZipError);
  EXPECT_THROW(find_end_record(test::make_zip({{.name = "a", .data = "b"}}, {.declared_entries = 0xFFFF}), 0),
               RemoteZipError);
}

TEST(ZipIndex, NamesAreUtf8OrCodePage437) {
  // A name that is valid UTF-8 is kept byte for byte. The next case has a lone 0x94, which is not
  // valid UTF-8, and so falls back to the code page.
  EXPECT_EQ(decode_name("h\xC3\xB6hle"), "h\xC3\xB6hle");
  EXPECT_EQ(decode_name("h\x94hle"), "h\xC3\xB6hle");  // 0x94 is o-umlaut in code page 437
  EXPECT_EQ(decode_name("a\\b"), "a/b");
}

TEST(ZipIndex, DirectoryEntriesAreParsedInOrderAndDuplicatesReplaced) {
  auto zip = test::make_zip({{.name = "b", .data = "1"}, {.name = "a/", .data = ""}, {.name = "b", .data = "22"}});
  auto end = find_end_record(zip, 0);
  auto d = parse_directory(std::string_view(zip).substr(end.directory_offset, end.directory_size), end.entries);
  // The second "b" takes no new place in the order but replaces the entry: the size below is 2,
  // from "22", and not 1. The order and the map therefore name the same members, each once.
  EXPECT_EQ(d.order, (std::vector<std::string>{"b", "a/"}));
  EXPECT_EQ(d.entries.at("b").size, 2u);
  EXPECT_TRUE(d.entries.at("a/").is_directory());
  // Ten bytes are less than one entry's fixed 46, while the count still asks for entries. The
  // parser has to stop with an error and not read past the view.
  EXPECT_THROW(parse_directory(std::string_view(zip).substr(end.directory_offset, 10), end.entries), RemoteZipError);
}

// Feeds a member's stored bytes (from a made zip) through the unpacker.
std::string unpack(const test::ZipMember& m, std::size_t piece = 7) {
  auto zip = test::make_zip({m});
  auto end = find_end_record(zip, 0);
  auto d = parse_directory(std::string_view(zip).substr(end.directory_offset, end.directory_size), end.entries);
  auto e = d.entries.at(m.name);
  std::string out;
  MemberUnpacker u(e, [&](const char* p, std::size_t n) { out.append(p, n); });
  // The archive has a single member, so its local header starts at 0: 30 fixed bytes, the name and
  // the extra field, then the data. The local extra is added from the ZipMember because the
  // directory entry need not describe it.
  auto stored = zip.substr(30 + m.name.size() + m.local_extra.size(), e.compressed_size);
  // Seven bytes at a time by default, so deflate codes are split across calls and the unpacker has
  // to carry its state from one feed to the next. std::min shortens the last piece.
  for (std::size_t i = 0; i < stored.size(); i += piece) u.feed(stored.data() + i, std::min(piece, stored.size() - i));
  // Without this call a member that stops early would look like one whose next piece is still to
  // come.
  u.finish();
  return out;
}

TEST(Unpacker, StoredAndDeflatedMembersComeOutWhole) {
  // Runs of six "x" with a changing letter between them: "a" at 0, "h" at 7, "o" at 14. The data
  // shrinks well but is not uniform, so lost or swapped pieces would show in the comparison.
  std::string data(100000, 'x');
  for (std::size_t i = 0; i < data.size(); i += 7) data[i] = static_cast<char>('a' + i % 26);
  EXPECT_EQ(unpack({.name = "s", .data = data, .deflate = false}), data);
  EXPECT_EQ(unpack({.name = "d", .data = data}), data);
  // An empty member may hand nothing to the sink and still has to pass finish().
  EXPECT_EQ(unpack({.name = "e", .data = ""}), "");
}

TEST(Unpacker, ABombIsStoppedAtItsDeclaredSize) {
  // 16 MiB of zeros that claim to be 1000 bytes: output must stop right there.
  std::string zeros(16 << 20, '\0');
  // The sink only counts, so the test shows how much got through without holding the output.
  std::uint64_t produced = 0;
  auto zip = test::make_zip({{.name = "bomb", .data = zeros, .declared_size = 1000}});
  auto end = find_end_record(zip, 0);
  auto d = parse_directory(std::string_view(zip).substr(end.directory_offset, end.directory_size), end.entries);
  MemberUnpacker u(d.entries.at("bomb"), [&](const char*, std::size_t n) { produced += n; });
  // 30 bytes of local header and 4 of the name "bomb"; the member has no extra field.
  auto stored = zip.substr(30 + 4, d.entries.at("bomb").compressed_size);
  // The whole compressed stream goes in with one call, so the limit must hold inside feed and not
  // just between calls or in finish().
  EXPECT_THROW(u.feed(stored.data(), stored.size()), RemoteZipError);
  EXPECT_LE(produced, 1000u);
}

// A wrong checksum is refused for deflated and for stored data alike. The last member declares 9
// bytes and delivers 5, the opposite of the bomb above, which delivers too many.
TEST(Unpacker, WrongLengthOrCrcIsRefused) {
  EXPECT_THROW(unpack({.name = "c", .data = "hello", .declared_crc = 1234}), RemoteZipError);
  EXPECT_THROW(unpack({.name = "s", .data = "hello", .deflate = false, .declared_crc = 1}), RemoteZipError);
  EXPECT_THROW(unpack({.name = "l", .data = "hello", .declared_size = 9}), RemoteZipError);
}

// Creates the install folder and nothing in it: "play" is named but does not exist until a test
// writes it, which the restart-target test depends on. The version is the date that staged tags
// are measured against.
UpdateSetup setup_in(const TempDir& t) {
  UpdateSetup s;
  s.install_dir = t / "install";
  s.user_dir = t / "user";
  s.running_exe = s.install_dir / "play";
  s.game_exe = "play";
  s.version = "2026-09-29";
  fs::create_directories(s.install_dir);
  return s;
}

// Writes an update folder as a finished download would leave it. `files` is what lies on disk and
// `listed` what the marker claims, so a test can make the two disagree; each file's content is its
// own path.
void stage(const UpdateSetup& s, const std::string& tag, const std::vector<std::string>& files,
           const std::vector<std::string>& remove, const std::vector<std::string>& listed) {
  auto dir = s.staging_dir(tag);
  fs::create_directories(payload_dir(dir));
  for (const auto& f : files) {
    fs::create_directories((payload_dir(dir) / f).parent_path());
    std::ofstream(payload_dir(dir) / f) << f;
  }
  // The marker goes in last, after the payload it vouches for; a folder without one counts as
  // unfinished.
  write_ready_marker(dir, tag, remove, listed);
}

TEST(Staging, TheNewestCompleteUpdateIsOfferedAndTheRestCleanedUp) {
  TempDir t;
  auto s = setup_in(t);
  stage(s, "2026-10-01", {"play"}, {}, {"play"});
  stage(s, "2026-10-02", {"play", "_internal/a"}, {"_internal/old"}, {"_internal/a", "play"});
  // This tag is newer than the one expected below, so picking by tag alone would choose it. The
  // marker lists "_internal/a", which is not on disk, and that rules the folder out.
  stage(s, "2026-10-03", {"play"}, {}, {"_internal/a", "play"});  // lost a file
  stage(s, "2026-10-04", {"play"}, {"../../home/x"}, {"play"});   // altered removals
  stage(s, "2026-09-01", {"play"}, {}, {"play"});                 // older than this build
  // A payload folder without a marker, as an interrupted download leaves it.
  fs::create_directories(s.updates_dir() / "half-done" / "payload");
  std::ofstream(s.updates_dir() / "2026-10-05" / "ready.json") << "{";  // no payload, broken marker
  std::ofstream(s.log_path()) << "a line\n";

  auto p = pending_update(s);
  // ASSERT, because the following lines dereference the folder.
  ASSERT_TRUE(p.folder.has_value());
  EXPECT_EQ(p.folder->filename(), "2026-10-02");
  EXPECT_EQ(p.tag, "2026-10-02");
  EXPECT_EQ(p.remove, std::vector<std::string>{"_internal/old"});

  // Cleaning keeps the folder that pending_update offers and the log, which shares the folder with
  // the staged updates; the rest goes.
  clean_up_staging(s);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(s.updates_dir())) left.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"2026-10-02", "update.log"}));
}

// A missing updates folder is the normal state before a first download: no error, and the clean-up
// must not create the folder either.
TEST(Staging, NothingWaitingWithoutAnUpdatesFolder) {
  TempDir t;
  auto s = setup_in(t);
  EXPECT_FALSE(pending_update(s).folder.has_value());
  clean_up_staging(s);
  EXPECT_FALSE(fs::exists(s.updates_dir()));
}

TEST(UpdateLog, LinesAreStampedAndTheLogRotates) {
  TempDir t;
  auto log = t / "updates" / "update.log";
  append_log(log, "first");
  auto text = test::read_file(log);
  // 19 characters of date and time and one space make 20, then "first" and the line feed: 26 in
  // all. The log's folder did not exist before, so append_log had to create it.
  ASSERT_EQ(text.size(), 20u + 5 + 1);
  EXPECT_EQ(text.substr(19), " first\n");
  EXPECT_EQ(text[4], '-');
  EXPECT_EQ(text[13], ':');
  // Brings the file to 26 + LOG_LIMIT bytes, so the next append finds it over the limit and moves
  // it aside before writing.
  std::ofstream(log, std::ios::app) << std::string(LOG_LIMIT, 'x');
  append_log(log, "second");
  // The comparison covers the whole rest of the file, so it also shows that nothing of the old log
  // stayed in the new one.
  EXPECT_EQ(test::read_file(log).substr(19), " second\n");
  EXPECT_GT(fs::file_size(t / "updates" / "update.log.old"), LOG_LIMIT);
}

// A name from a release (a member's, a tag) cannot end its line early and
// write one of its own, such as a forged "hand-off: installed".
TEST(UpdateLog, ControlCharactersAndLineEndsInAMessageAreEscaped) {
  struct Case {
    const char* name;
    std::string message;
    std::string logged;
  };
  // Escaping goes by whole characters, not by single bytes: the dash in the last case shares its
  // first two bytes with the line separator and is kept, while the separator is written out byte
  // by byte. A tab is a control character too and becomes \x09.
  const Case cases[] = {
      {"line feed", "skipping a\n2026-10-01 12:00:00 hand-off: installed: no",
       "skipping a\\x0a2026-10-01 12:00:00 hand-off: installed: no"},
      {"carriage return", "skipping a\rb", "skipping a\\x0db"},
      {"escape and delete", "skipping \x1b[2Jx\x7f", "skipping \\x1b[2Jx\\x7f"},
      {"next line", "skipping a\xc2\x85" "b", "skipping a\\xc2\\x85b"},
      {"line separator", "skipping a\xe2\x80\xa8" "b\xe2\x80\xa9", "skipping a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},
      {"letters kept", "skipping caf\xc3\xa9 \xe2\x80\x94 tab\tend", "skipping caf\xc3\xa9 \xe2\x80\x94 tab\\x09end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so the log holds one line and the count of line feeds below must
    // be 1.
    TempDir t;
    auto log = t / "update.log";
    append_log(log, c.message);
    const auto text = test::read_file(log);
    EXPECT_EQ(text.substr(19), " " + c.logged + "\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  }
}

TEST(HandoffScript, PowerShellQuotingKeepsEveryFolderNameIntact) {
  // Inside single quotes PowerShell takes everything literally except a quote, which is doubled.
  // Backslashes, "$env:x" and backticks therefore stay as they are; in double quotes the last two
  // would be expanded.
  EXPECT_EQ(powershell_quote("C:\\Games\\Vesper"), "'C:\\Games\\Vesper'");
  EXPECT_EQ(powershell_quote("O'Brien's"), "'O''Brien''s'");
  // Typographic quotes end a PowerShell string too, so they are doubled as well.
  EXPECT_EQ(powershell_quote("it\xE2\x80\x99s"), "'it\xE2\x80\x99\xE2\x80\x99s'");
  EXPECT_EQ(powershell_quote("Spiele f\xC3\xBCr alle $env:x `n"), "'Spiele f\xC3\xBCr alle $env:x `n'");
  EXPECT_EQ(powershell_array({}), "@()");
  EXPECT_EQ(powershell_array({"a\\b", "c'd"}), "@('a\\b', 'c''d')");
}

TEST(HandoffScript, TheWindowsScriptIsWrittenWithAByteOrderMarkAndItsValues) {
  TempDir t;
  auto s = setup_in(t);
  // An umlaut, an apostrophe and a space in one name: the first needs the right encoding, the
  // second the quoting.
  s.install_dir = t / "J\xC3\xBCrgen's Games";
  s.game_exe = "Play Vesper Hollow II.exe";
  s.handoff = HandoffKind::PowerShell;
  s.pid = 4242;
  fs::create_directories(s.install_dir);
  std::ofstream(s.install_dir / s.game_exe) << "old";
  auto staging = s.staging_dir("2026-10-01");
  fs::create_directories(payload_dir(staging) / "_internal");
  std::ofstream(payload_dir(staging) / "Play Vesper Hollow II.exe") << "new";
  std::ofstream(payload_dir(staging) / "_internal" / "a.dll") << "new";
  // Only the removals are handed in; the files to copy are found by walking the payload folder,
  // which is why the two files were written first.
  auto script = write_handoff(s, staging, {"_internal/gone.dll"});
  EXPECT_EQ(script.filename(), "apply.ps1");
  auto text = test::read_file(script);
  // Windows PowerShell reads a script without this mark in the system's code page, which would
  // garble the umlaut in the folder's name.
  EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_NE(text.find("$gamePid = 4242\r\n"), std::string::npos);
  EXPECT_NE(text.find("$install = " + powershell_quote(s.install_dir.string()) + "\r\n"), std::string::npos);
  EXPECT_NE(text.find("J\xC3\xBCrgen''s Games"), std::string::npos);
  EXPECT_NE(text.find("$exe = " + powershell_quote((s.install_dir / s.game_exe).string())), std::string::npos);
  // Relative paths with forward slashes, sorted by byte value: "P" (0x50) comes before "_" (0x5F).
  EXPECT_NE(text.find("$files = @('Play Vesper Hollow II.exe', '_internal/a.dll')"), std::string::npos);
  EXPECT_NE(text.find("$removals = @('_internal/gone.dll')"), std::string::npos);
  EXPECT_NE(text.find("$attempts = 20"), std::string::npos);
  // Checks that the second line ends in CR LF: from its start, the next line feed must stand one
  // place after the next "\r\n". If there were no such line the two sides would differ as well.
  EXPECT_EQ(text.find("\n", text.find("\n") + 1) - 1, text.find("\r\n", text.find("\n") + 1));
}

// Lets a real sh undo the quoting instead of comparing with an expected text. printf '%s' adds no
// line feed, so the output must equal the input exactly. The paths in the command are not quoted,
// so the temporary folder's own path must hold no spaces or shell characters.
TEST(HandoffScript, ShellQuotingSurvivesTheShell) {
  for (std::string s : {"plain", "it's", "a b", "$HOME `x` \"q\" \\", "f\xC3\xBCr"}) {
    TempDir t;
    auto script = t.write("echo.sh", "printf '%s' " + shell_quote(s) + "\n");
    std::string cmd = "sh " + script.string() + " > " + (t / "out").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(test::read_file(t / "out"), s);
  }
}

TEST(Apply, RefusesAnEmptyOrAlteredStagedUpdate) {
  TempDir t;
  auto s = setup_in(t);
  auto staging = s.staging_dir("2026-10-01");
  fs::create_directories(payload_dir(staging));
  // try and catch instead of EXPECT_THROW, because the sentence itself is checked: it is what an
  // UpdateError carries as its text.
  try {
    apply(s, staging, {});
    FAIL() << "an empty update was applied";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "the downloaded update is empty. Check for updates again");
  }
  // With a file in the payload the update is no longer empty, so the next two refusals can come
  // only from the removal lists.
  std::ofstream(payload_dir(staging) / "play") << "new";
  EXPECT_THROW(apply(s, staging, {"config/settings.json"}), UpdateError);
  EXPECT_THROW(apply(s, staging, {"_internal/../play"}), UpdateError);
  // The removals are judged before the script is written, so a refused update leaves nothing that
  // could be run.
  EXPECT_FALSE(fs::exists(staging / "apply.sh"));
}

TEST(Apply, TheRestartTargetIsTheGameElseTheRunningProgram) {
  TempDir t;
  auto s = setup_in(t);
  s.running_exe = s.install_dir / "renamed-by-the-player";
  // Nothing has been written to the install folder yet, so the answer falls back to the running
  // program, without a check that this file exists. Once "play" is there, it wins.
  EXPECT_EQ(restart_target(s), s.running_exe);
  std::ofstream(s.install_dir / "play") << "game";
  EXPECT_EQ(restart_target(s), s.install_dir / "play");
}

TEST(CanUpdate, RulesInOrder) {
  TempDir t;
  auto s = setup_in(t);
  // Both reasons to refuse apply here, since the folder is a temporary one too; the development
  // run has to be the one reported.
  s.development_run = true;
  EXPECT_EQ(can_update(s).second, "this is the source version, which updates with git");
  s.development_run = false;
  // The test folder lies inside the temporary folder: a throwaway place.
  EXPECT_FALSE(can_update(s).first);
  EXPECT_NE(can_update(s).second.find("temporary folder"), std::string::npos);
  // Asking must leave no probe file in the install folder.
  EXPECT_FALSE(fs::exists(s.install_dir / ".update-probe"));
}

}  // namespace
}  // namespace vh2::update
