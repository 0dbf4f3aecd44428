/*
 * Checks the playlist reader layer by layer: tokenize splits text into tokens, parse_sexp nests
 * them into lists, parse_playlist picks the fields out of the first playlist form, and
 * cached_playlist reuses a parse while the file's text stays the same. Tests of single sound
 * fields go through one(), which wraps a form in a playlist. Bad input surfaces as PlaylistError,
 * and the tables of failures compare its message in full.
 */
#include "assets/playlist.h"

#include <gtest/gtest.h>

#include "assets/playlist_cache.h"
#include "tests/support/temp_dir.h"

namespace vh2 {
namespace {

using K = SexpToken::Kind;

TEST(Sexp, Tokens) {
  // The semicolon inside quotes is text, while the one outside drops the rest of its line,
  // including "(x)". The quote at the end is never closed, so what follows it comes out as a Word,
  // not as Quoted.
  auto toks = tokenize("(a \"b c;d\" ; comment (x)\n e)\"open");
  std::vector<SexpToken> want{{K::Open, "("},         {K::Word, "a"}, {K::Quoted, "b c;d"},
                              {K::Word, "e"},         {K::Close, ")"}, {K::Word, "open"}};
  EXPECT_EQ(toks, want);
  // A quoted string runs over line ends; a word stops at a quote or a semicolon.
  EXPECT_EQ(tokenize("\"a\nb\"x;y"), (std::vector<SexpToken>{{K::Quoted, "a\nb"}, {K::Word, "x"}}));
  // No space is needed between a word and a quoted string: the quote itself ends the word.
  EXPECT_EQ(tokenize("ab\"cd\""), (std::vector<SexpToken>{{K::Word, "ab"}, {K::Quoted, "cd"}}));
}

TEST(Sexp, ParsesNestedListsAndRefusesUnbalancedOnes) {
  auto forms = parse_sexp("(a (b \"c\") ()) d");
  ASSERT_EQ(forms.size(), 2u);
  ASSERT_TRUE(forms[0].is_list);
  ASSERT_EQ(forms[0].items.size(), 3u);
  EXPECT_TRUE(forms[0].items[0].is_atom("a"));
  // The source has "c" in quotes: is_atom compares the text and makes no difference between quoted
  // and bare.
  EXPECT_TRUE(forms[0].items[1].items[1].is_atom("c"));
  EXPECT_TRUE(forms[0].items[2].is_list);
  // An empty pair of parentheses stays in the list as an item of its own.
  EXPECT_TRUE(forms[0].items[2].items.empty());
  EXPECT_TRUE(forms[1].is_atom("d"));

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"(a))", "unbalanced ) in sexp"},
      {")", "unbalanced ) in sexp"},
      {"((a)", "unbalanced ( in sexp"},
      {"(playlist (name \"x\")", "unbalanced ( in sexp"},
      {"(a \")\"", "unbalanced ( in sexp"},  // a quoted parenthesis is text
  };
  for (auto c : cases) {
    try {
      parse_sexp(c.text);
      ADD_FAILURE() << c.text << " parsed";
    } catch (const PlaylistError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
  // Without a depth limit, a parser that recurses once per level could exhaust the stack here, and
  // that cannot be caught as an exception.
  EXPECT_THROW(parse_sexp(std::string(100000, '(')), PlaylistError);
  // The limit is inclusive: exactly SEXP_MAX_DEPTH nested lists still parse.
  EXPECT_NO_THROW(parse_sexp(std::string(SEXP_MAX_DEPTH, '(') + std::string(SEXP_MAX_DEPTH, ')')));
}

// The text is pasted in as it is, so it may hold several forms or none. The fixed "t.sexp" is what
// source_playlist shows in the tests below.
PlayList one(const std::string& sound_form) { return parse_playlist("(playlist " + sound_form + ")", "t.sexp"); }

TEST(Playlist, Flags) {
  // Yes, true and 1 switch a flag on, in any letter case and quoted or bare; the other values
  // here, and a missing field, leave it off.
  struct Case {
    const char* form;
    bool spatialized;
  } cases[] = {
      {"(spatialized YES)", true}, {"(spatialized \"1\")", true}, {"(spatialized true)", true},
      {"(spatialized no)", false}, {"", false},                   {"(spatialized 2)", false},
      {"(spatialized yes extra)", false},  // not a field: three elements
      {"(spatialized yes) (spatialized no)", false},  // the later one wins
  };
  for (auto c : cases) {
    // The bundle is needed because a sound form without one yields no sound, and there would be no
    // sounds[0] to look at.
    auto p = one(std::string("(sound ") + c.form + " (bundle (path \"a\") (name \"b\")))");
    ASSERT_EQ(p.sounds.size(), 1u) << c.form;
    EXPECT_EQ(p.sounds[0].spatialized, c.spatialized) << c.form;
  }
  auto p = one("(sound (preload Yes) (unloadonstop TRUE) (bundle (name b)))");
  EXPECT_TRUE(p.sounds[0].preload);
  EXPECT_TRUE(p.sounds[0].unload_on_stop);
}

TEST(Playlist, SoundsFromBundles) {
  auto p = one("(sound (gain \"0.5\") (bundle (path \"a\") (name \"b\")))");
  ASSERT_EQ(p.sounds.size(), 1u);
  // 0.5 has an exact binary form, so comparing with == is sound.
  EXPECT_EQ(p.sounds[0].gain, 0.5);
  EXPECT_EQ(p.sounds[0].extension, "m4a");
  EXPECT_EQ(p.sounds[0].bundle_path(), "a/b.m4a");
  EXPECT_EQ(p.sounds[0].source_playlist, "t.sexp");

  // Sounds come from the bundles, one for each, so a form without a bundle gives none. A bundle
  // without a name still counts and gets an empty one.
  EXPECT_TRUE(one("(sound (spatialized yes))").sounds.empty());
  auto unnamed = one("(sound (bundle (path \"a\")))");
  ASSERT_EQ(unnamed.sounds.size(), 1u);
  EXPECT_EQ(unnamed.sounds[0].name, "");

  // Fields of the sound form, here spatialized and gain, apply to both bundles. Path, name and
  // extension belong to one bundle: y does not take over "p" or "wav" but falls back to an empty
  // path, whose slash remains, and to m4a.
  auto two = one("(sound (spatialized yes) (gain -1e1) (bundle (path p) (name x) (extension wav)) (bundle (name y)))");
  ASSERT_EQ(two.sounds.size(), 2u);
  EXPECT_EQ(two.sounds[0].bundle_path(), "p/x.wav");
  EXPECT_EQ(two.sounds[1].bundle_path(), "/y.m4a");
  EXPECT_TRUE(two.sounds[1].spatialized);
  EXPECT_EQ(two.sounds[1].gain, -10.0);
  // A missing gain stays distinct from a gain of 0.
  EXPECT_EQ(one("(sound (bundle (name y)))").sounds[0].gain, std::nullopt);
}

TEST(Playlist, Gains) {
  // The whole text must be a plain decimal number. A sign, a point at either end and an exponent
  // are fine; a unit, a leading space, "inf" or an exponent without digits is not, although strtod
  // would take the number at the front of "1.5dB".
  struct Case {
    const char* gain;
    std::optional<double> value;  // nothing: the parse fails
  } cases[] = {{"1", 1.0},      {"+.25", 0.25}, {"2.", 2.0},          {"1E-2", 0.01},
               {"loud", {}},    {"", {}},       {"1.5dB", {}},        {".", {}},
               {"1e", {}},      {"inf", {}},    {" 1", {}}};
  for (auto c : cases) {
    // The gain is quoted so that the empty text and " 1" reach the number check as one atom;
    // written bare, the space would be lost and the empty value would be no element at all.
    std::string form = std::string("(sound (gain \"") + c.gain + "\") (bundle (name n)))";
    if (c.value) {
      EXPECT_EQ(one(form).sounds[0].gain, *c.value) << c.gain;
    } else {
      EXPECT_THROW(one(form), PlaylistError) << c.gain;
    }
  }
}

TEST(Playlist, WholeFile) {
  // Mixes in things the parser must pass over: comments, an unknown form, a stray atom, a nested
  // playlist without a name and a second top-level playlist. None of them may disturb the fields
  // around them.
  const char* text = R"(; level one, written by hand
(playlist
  (name "vh2_1") ; its own name
  (repeat none)
  (playlist (name "Footsteps_Grass.AURPlayListModel#0"))
  (playlist (other thing))
  (sound (spatialized yes) (preload no)
    (bundle (path "sounds/vh2_1") (name "door;creak") (extension "m4a")))
  (mystery (form))
  stray-atom
  (sound (bundle (path "sounds") (name "wind")))
  (playlist (name "Shared")))
(playlist (name "ignored second"))
)";
  auto p = parse_playlist(text, "vh2_1.AURPlayListModel#0.sexp");
  EXPECT_EQ(p.name, "vh2_1");
  EXPECT_TRUE(p.repeat.is_atom("none"));
  // A nested playlist form is an include, recorded by name in file order with its suffix kept. The
  // one holding only (other thing) has no name and adds nothing.
  EXPECT_EQ(p.includes, (std::vector<std::string>{"Footsteps_Grass.AURPlayListModel#0", "Shared"}));
  ASSERT_EQ(p.sounds.size(), 2u);
  EXPECT_EQ(p.sounds[0].bundle_path(), "sounds/vh2_1/door;creak.m4a");
  EXPECT_TRUE(p.sounds[0].spatialized);
  EXPECT_FALSE(p.sounds[0].preload);
  EXPECT_EQ(p.sounds[1].name, "wind");
  // The first sound's flag does not carry over to the next one.
  EXPECT_FALSE(p.sounds[1].spatialized);
}

TEST(Playlist, Failures) {
  // Only a top-level list whose first item is the atom playlist counts, so neither the bare word
  // nor a nested form will do. A complete form does not excuse a stray parenthesis after it.
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"(name \"x\")", "no (playlist ...) form in 'f.sexp'"},
      {"", "no (playlist ...) form in 'f.sexp'"},
      {"playlist", "no (playlist ...) form in 'f.sexp'"},
      {"(\"x\" (playlist))", "no (playlist ...) form in 'f.sexp'"},
      {"(playlist (name x)", "unbalanced ( in sexp"},
      {"(playlist)) ", "unbalanced ) in sexp"},
  };
  for (auto c : cases) {
    try {
      parse_playlist(c.text, "f.sexp");
      ADD_FAILURE() << c.text << " parsed";
    } catch (const PlaylistError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.text;
    }
  }
  // A quoted "playlist" is the same atom as the bare word.
  EXPECT_EQ(parse_playlist("(\"playlist\" (name q))", "f").name, "q");
  EXPECT_EQ(parse_playlist("; only a comment\n(playlist (name ok))", "f").name, "ok");
}

TEST(Playlist, IncludeStem) {
  // Only the exact ending ".AURPlayListModel#0" is cut, and only once: "#1" stays, and a doubled
  // ending loses just its last copy.
  struct Case {
    const char* name;
    const char* stem;
  } cases[] = {{"abc.AURPlayListModel#0", "abc"},
               {"abc", "abc"},
               {"abc.AURPlayListModel#1", "abc.AURPlayListModel#1"},
               {".AURPlayListModel#0", ""},
               {"a.AURPlayListModel#0.AURPlayListModel#0", "a.AURPlayListModel#0"}};
  for (auto c : cases) EXPECT_EQ(include_stem(c.name), c.stem) << c.name;
}

// Every level bank asks for the same included playlists: one parse serves them
// all until the file's text changes; a broken file fails every time.
TEST(PlaylistCache, ParsesAFileOnceUntilItsTextChanges) {
  test::TempDir dir{"vh2playlistcache"};
  const auto file = dir.write("steps.AURPlayListModel#0.sexp",
                              R"((playlist (name "steps") (sound (bundle (name "a") (path "s")))))");
  const auto first = cached_playlist(file);
  ASSERT_EQ(first->sounds.size(), 1u);
  // Compares the returned handles, not the contents: equality means that the same parse was handed
  // out again.
  EXPECT_EQ(cached_playlist(file), first);

  // This write may follow the first within one tick of the file clock, so a time stamp alone might
  // not show the change.
  dir.write("steps.AURPlayListModel#0.sexp",
            R"((playlist (name "steps") (sound (bundle (name "a") (path "s"))) (sound (bundle (name "b") (path "s")))))");
  const auto edited = cached_playlist(file);
  EXPECT_NE(edited, first);
  EXPECT_EQ(edited->sounds.size(), 2u);
  EXPECT_EQ(first->sounds.size(), 1u) << "a bank holding the old parse keeps it intact";

  dir.write("steps.AURPlayListModel#0.sexp", "(playlist (name \"steps\")");
  EXPECT_THROW(cached_playlist(file), PlaylistError);
  // The second call must fail like the first: neither the earlier good parse nor a half-built one
  // may be returned.
  EXPECT_THROW(cached_playlist(file), PlaylistError);
}

}  // namespace
}  // namespace vh2
