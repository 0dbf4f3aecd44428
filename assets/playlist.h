#pragma once
// Playlists: s-expression files that declare a level's sounds (name, audio file,
// flags) and name the playlists they include.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vh2 {

// A playlist that does not parse: unbalanced parentheses, no (playlist ...) form,
// a gain that is not a number.
class PlaylistError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct SexpToken {
  enum class Kind { Open, Close, Quoted, Word };
  Kind kind;
  std::string text;  // a quoted string without its quotes, or the word
  bool operator==(const SexpToken&) const = default;
};

// One form: an atom (a quoted string and a bare word with the same text are the
// same atom) or a list of forms.
struct Sexp {
  bool is_list = false;
  std::string atom;
  std::vector<Sexp> items;

  bool is_atom() const { return !is_list; }
  bool is_atom(std::string_view text) const { return !is_list && atom == text; }
};

// Lists nested deeper than this fail to parse: no playlist comes near it, and it
// keeps a hostile file from exhausting the stack.
inline constexpr std::size_t SEXP_MAX_DEPTH = 256;

std::vector<SexpToken> tokenize(std::string_view text);
// The top-level forms.
std::vector<Sexp> parse_sexp(std::string_view text);

struct SoundDecl {
  std::string name;
  std::string path;  // a folder relative to the game bundle, "/" between parts
  std::string extension = "m4a";
  bool spatialized = false;
  bool preload = false;
  bool unload_on_stop = false;
  std::optional<double> gain;
  std::string source_playlist;

  // The file's path relative to the game bundle.
  std::string bundle_path() const { return path + "/" + name + "." + extension; }
};

struct PlayList {
  std::string name;
  Sexp repeat{false, "none", {}};  // carried; nothing acts on it
  std::vector<SoundDecl> sounds;
  std::vector<std::string> includes;
};

inline constexpr std::string_view PLAYLIST_SUFFIX = ".AURPlayListModel#0";

// `source` names the file in errors and in each SoundDecl.
PlayList parse_playlist(std::string_view text, const std::string& source);
// An included playlist's name without its ".AURPlayListModel#0" suffix.
std::string include_stem(std::string_view name);

}  // namespace vh2
