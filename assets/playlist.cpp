/*
 * Turns playlist text into a sound list and a list of included names. The text is cut into tokens,
 * the tokens are folded into nested lists, and the first top-level playlist form is then walked
 * for the heads it knows; forms with other heads are ignored. Includes are only collected by name,
 * not opened. Malformed nesting, a missing playlist form and a bad gain throw, while other
 * oddities are passed over.
 */
#include "assets/playlist.h"

#include <cstdlib>
#include <map>

#include "assets/ascii.h"

namespace vh2 {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool ends_word(char c) { return is_space(c) || c == '(' || c == ')' || c == '"' || c == ';'; }

using Fields = std::map<std::string, std::string>;

// The fields of a list of children: each child (name value) of two atoms; a later
// child of the same name replaces an earlier one.
Fields fields_of(const std::vector<Sexp>& children) {
  Fields out;
  for (const auto& c : children) {
    // Children of any other shape are skipped, including the head atom of the list itself, so
    // callers can pass a form's items whole.
    if (c.is_list && c.items.size() == 2 && c.items[0].is_atom() && c.items[1].is_atom())
      out[c.items[0].atom] = c.items[1].atom;
  }
  return out;
}

bool flag(const Fields& f, const std::string& key) {
  auto it = f.find(key);
  if (it == f.end()) return false;
  auto v = ascii_lower(it->second);
  return v == "true" || v == "yes" || v == "1";
}

// A decimal number, the whole text: optional sign, digits with an optional point
// (or a point and digits), optional exponent.
std::optional<double> decimal(const std::string& s) {
  // The text is checked by hand first because strtod alone would also take "inf", "nan",
  // hexadecimal and a number followed by rubbish.
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    return i - start;
  };
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t whole = digits(), frac = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    frac = digits();
  }
  // Needs a digit on at least one side of the point: "5." and ".5" pass, "-" and "." do not.
  if (whole + frac == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return std::strtod(s.c_str(), nullptr);
}

}  // namespace

std::vector<SexpToken> tokenize(std::string_view text) {
  std::vector<SexpToken> out;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '(' || c == ')') {
      out.push_back({c == '(' ? SexpToken::Kind::Open : SexpToken::Kind::Close, std::string(1, c)});
      ++i;
    } else if (c == '"') {
      auto close = text.find('"', i + 1);
      if (close == std::string_view::npos) {
        ++i;  // a quote never closed is skipped
        continue;
      }
      // There are no escapes: the next quote ends the string, whatever stands before it.
      out.push_back({SexpToken::Kind::Quoted, std::string(text.substr(i + 1, close - i - 1))});
      i = close + 1;
    } else if (c == ';') {
      auto eol = text.find('\n', i);
      // Stops on the newline itself, which the next round skips as white space.
      i = eol == std::string_view::npos ? text.size() : eol;
    } else if (is_space(c)) {
      ++i;
    } else {
      // The first character is known not to end a word, so at least one is consumed and the outer
      // loop moves on.
      std::size_t start = i;
      while (i < text.size() && !ends_word(text[i])) ++i;
      out.push_back({SexpToken::Kind::Word, std::string(text.substr(start, i - start))});
    }
  }
  return out;
}

std::vector<Sexp> parse_sexp(std::string_view text) {
  // Iterative: the stack of open lists, the top level at the bottom.
  std::vector<Sexp> stack(1);
  stack[0].is_list = true;
  for (auto& tok : tokenize(text)) {
    switch (tok.kind) {
      case SexpToken::Kind::Open:
        // The stack also holds the top level, so 256 nested lists are accepted and the 257th
        // throws.
        if (stack.size() > SEXP_MAX_DEPTH) throw PlaylistError("sexp nested too deeply");
        stack.push_back(Sexp{true, {}, {}});
        break;
      case SexpToken::Kind::Close: {
        // The bottom entry is the top level, which no parenthesis may close; popping it would
        // leave nowhere to put later forms.
        if (stack.size() == 1) throw PlaylistError("unbalanced ) in sexp");
        // Moved out before the pop, which destroys the slot. The finished list then becomes the
        // last item of its parent.
        Sexp done = std::move(stack.back());
        stack.pop_back();
        stack.back().items.push_back(std::move(done));
        break;
      }
      default:
        stack.back().items.push_back(Sexp{false, std::move(tok.text), {}});
    }
  }
  if (stack.size() != 1) throw PlaylistError("unbalanced ( in sexp");
  return std::move(stack[0].items);
}

PlayList parse_playlist(std::string_view text, const std::string& source) {
  auto forms = parse_sexp(text);
  // Points into forms, which must stay alive and unchanged while the loop below runs.
  const Sexp* top = nullptr;
  for (const auto& f : forms) {
    if (f.is_list && !f.items.empty() && f.items[0].is_atom("playlist")) {
      top = &f;
      break;
    }
  }
  if (!top) throw PlaylistError("no (playlist ...) form in '" + source + "'");

  PlayList out;
  // Starts at 1 to step over the "playlist" atom.
  for (std::size_t i = 1; i < top->items.size(); ++i) {
    const Sexp& form = top->items[i];
    if (!form.is_list || form.items.empty() || !form.items[0].is_atom()) continue;
    const std::string& head = form.items[0].atom;
    if (head == "name") {
      if (form.items.size() >= 2 && form.items[1].is_atom()) out.name = form.items[1].atom;
    } else if (head == "repeat") {
      if (form.items.size() >= 2) out.repeat = form.items[1];
    } else if (head == "sound") {
      const Fields sound = fields_of(form.items);
      std::optional<double> gain;
      if (auto g = sound.find("gain"); g != sound.end()) {
        // Checked once per sound form, so a bad gain throws even when the form has no bundle
        // child.
        gain = decimal(g->second);
        if (!gain) throw PlaylistError("gain '" + g->second + "' is not a number in '" + source + "'");
      }
      // Each bundle child makes its own sound, and all of them share the form's flags and gain: a
      // form with two bundles gives two declarations.
      for (const auto& child : form.items) {
        if (!child.is_list || child.items.empty() || !child.items[0].is_atom("bundle")) continue;
        const Fields bundle = fields_of(child.items);
        SoundDecl d;
        // A missing field keeps the default, so a bundle without an extension gets "m4a".
        if (auto it = bundle.find("name"); it != bundle.end()) d.name = it->second;
        if (auto it = bundle.find("path"); it != bundle.end()) d.path = it->second;
        if (auto it = bundle.find("extension"); it != bundle.end()) d.extension = it->second;
        d.spatialized = flag(sound, "spatialized");
        d.preload = flag(sound, "preload");
        d.unload_on_stop = flag(sound, "unloadonstop");
        d.gain = gain;
        d.source_playlist = source;
        out.sounds.push_back(std::move(d));
      }
    } else if (head == "playlist") {
      const Fields include = fields_of(form.items);
      if (auto it = include.find("name"); it != include.end()) out.includes.push_back(it->second);
    }
  }
  return out;
}

std::string include_stem(std::string_view name) {
  // The length test comes first, or the subtraction would wrap for a short name and substr would
  // throw. "steps.AURPlayListModel#0" gives "steps"; a name without the suffix comes back
  // unchanged.
  if (name.size() >= PLAYLIST_SUFFIX.size() && name.substr(name.size() - PLAYLIST_SUFFIX.size()) == PLAYLIST_SUFFIX)
    name.remove_suffix(PLAYLIST_SUFFIX.size());
  return std::string(name);
}

}  // namespace vh2
