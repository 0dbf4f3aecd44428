// vh2tool credits TEXT OUT.nib: writes the credits interface archive that the
// About screen reads, from a plain text file that authors edit.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "apps/tool/tool_command.h"
#include "assets/nib_writer.h"

namespace vh2::tool {

namespace {

std::string trim_right(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// The texts of a credits file in file order: "#" lines are comments, a line
// holding only "---" starts the next text, and blank lines around a text are
// dropped (blank lines inside it stay: they separate its rows).
std::vector<std::string> credit_texts(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file);
  std::vector<std::vector<std::string>> texts(1);
  std::string line;
  while (std::getline(in, line)) {
    line = trim_right(line);
    if (!line.empty() && line[0] == '#') continue;
    if (line == "---") {
      texts.emplace_back();
      continue;
    }
    texts.back().push_back(line);
  }
  std::vector<std::string> out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    auto& lines = texts[i];
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    if (lines.empty()) throw std::runtime_error(file + ": text " + std::to_string(i + 1) + " is empty");
    std::string text;
    for (std::size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k];
    for (std::size_t j = 0; j < out.size(); ++j) {
      // The About screen keeps one copy of a repeated text, so a repeat would vanish.
      if (out[j] == text) {
        throw std::runtime_error(file + ": text " + std::to_string(i + 1) + " repeats text " + std::to_string(j + 1));
      }
    }
    out.push_back(std::move(text));
  }
  return out;
}

int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 2, 2);
  auto texts = credit_texts(args[0]);

  // The About screen speaks the archive's texts last first, so they are stored
  // last first and heard in the order of the file. A one-line text is a label,
  // a longer one a text view, as an interface designer would lay them out.
  nib::ArchiveBuilder builder;
  builder.add("UIView", {});
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
    auto string = builder.add("NSString", {{"NS.bytes", *it}});
    bool one_line = it->find('\n') == std::string::npos;
    builder.add(one_line ? "UILabel" : "UITextView", {{"UIText", nib::ObjectRef{string}}});
  }
  auto bytes = nib::encode(builder.archive());

  std::ofstream out(args[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + args[1]);
  std::printf("wrote %zu text%s to %s\n", texts.size(), texts.size() == 1 ? "" : "s", args[1].c_str());
  return 0;
}

}  // namespace

Command credits_command() {
  return {"credits", "write the credits interface archive from a text file",
          "usage: vh2tool credits TEXT OUT.nib\n"
          "Writes the interface archive OUT.nib (CreditsViewController.nib in the data\n"
          "bundle) holding the texts of the text file TEXT, which the About screen speaks\n"
          "in the order of the file. In TEXT, a line holding only \"---\" starts the next\n"
          "text and lines starting with \"#\" are comments. Within a text a blank line\n"
          "starts a new row, and a row of several lines is a credit: a role ending in a\n"
          "colon, then one name a line.\n",
          run};
}

}  // namespace vh2::tool
