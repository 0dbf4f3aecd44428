/*
 * Follows credits from a nib archive to the rows of the About menu. credit_texts reads the label
 * strings out of the archive, about_rows folds a text into one row per paragraph, and about_menu
 * puts those rows after the version and ahead of the note and the way back. The archives are built
 * in a temporary folder, so the tests need no game data.
 */
#include "shell/about.h"

#include <gtest/gtest.h>

#include "assets/nib_writer.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

using Rows = std::vector<std::string>;

TEST(AboutRows, ParagraphsBecomeRows) {
  // A paragraph's first line becomes a heading, joined to the rest by a colon, and the later lines
  // are joined by commas. Colons already ending the heading are not doubled: "Voices::" gives
  // "Voices: Mara Quill". A line holding only spaces is dropped without ending the paragraph, so
  // "Music" and "by Ilse" stay one row.
  const std::pair<std::string, Rows> cases[] = {
      {"Vesper Hollow II", {"Vesper Hollow II"}},
      {"Sound design:\nAda Moss\nLeo Park", {"Sound design: Ada Moss, Leo Park"}},
      {"Voices::\r\n  Mara Quill  \r\n\r\nThanks for listening.", {"Voices: Mara Quill", "Thanks for listening."}},
      {"\n\nOne\n\n\n\nTwo\n\n", {"One", "Two"}},
      {"Music\n   \nby Ilse", {"Music: by Ilse"}},
      {"", {}},
  };
  for (const auto& [text, rows] : cases) EXPECT_EQ(about_rows(text), rows) << text;
}

std::string write_credits(const test::TempDir& dir, const std::vector<std::string>& texts) {
  nib::ArchiveBuilder b;
  for (const auto& text : texts) {
    // The string goes in first because the label holds only a reference to it, and that reference
    // comes from this add.
    auto inner = b.add("NSString", {{"NS.bytes", nib::Value(text)}});
    b.add("UILabel", {{"UIText", nib::Value(nib::ObjectRef{inner})}});
  }
  auto bytes = nib::encode(b.archive());
  dir.write(CREDITS_ARCHIVE, std::string(bytes.begin(), bytes.end()));
  return dir.path().string();
}

TEST(Credits, ReadInReverseOfTheArchive) {
  test::TempDir dir;
  write_credits(dir, {"Thanks for listening.", "Story:\nMara Quill"});
  // The line break inside a text survives reading; folding it into a row is left to about_rows.
  EXPECT_EQ(credit_texts(dir.path()), (Rows{"Story:\nMara Quill", "Thanks for listening."}));
}

TEST(Credits, AMissingOrBrokenArchiveGivesNone) {
  test::TempDir dir;
  EXPECT_TRUE(credit_texts(dir.path()).empty());
  // The text opens with the word a real archive opens with, so a look at the first bytes alone
  // would not turn it away.
  dir.write(CREDITS_ARCHIVE, "NIBArchive but not really");
  EXPECT_TRUE(credit_texts(dir.path()).empty());
}

TEST(AboutMenu, VersionCreditsNoteThenBack) {
  auto m = about_menu({"Story:\nMara Quill", "Thanks."}, "On this computer:\n walk.", "0.1.0");
  Rows labels;
  for (const auto& i : m.items) labels.push_back(i.label);
  EXPECT_EQ(labels, (Rows{"Version 0.1.0", "Story: Mara Quill", "Thanks.", "On this computer: walk.", "Main Menu"}));
  EXPECT_EQ(m.title, "About");
  EXPECT_EQ(m.items[1].action, "info");
  EXPECT_EQ(m.items[1].ui_sound(), std::nullopt);
  EXPECT_EQ(m.items.back().action, "back");
  auto bare = about_menu({}, std::nullopt, std::nullopt);
  ASSERT_EQ(bare.items.size(), 1u);
}

}  // namespace
}  // namespace vh2
