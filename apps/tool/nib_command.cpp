// vh2tool nib FILE: the texts of an interface archive's labels and text views.
#include <cstdio>

#include "apps/tool/tool_command.h"
#include "assets/nib_archive.h"

namespace vh2::tool {

namespace {

// Nothing is caught here, and decoding comes before the first print, so an archive that fails to
// decode leaves no partial listing.
int run(const std::vector<std::string>& args) {
  expect_arg_count(args, 1, 1);
  auto archive = nib::decode(std::filesystem::path(args[0]));
  auto texts = nib::text_views(archive);
  std::printf("%zu objects, %zu texts\n", archive.objects.size(), texts.size());
  // A text can span several lines, so each gets its own heading line. Numbers start at 1: the text
  // at index 0 is "--- text 1".
  for (std::size_t i = 0; i < texts.size(); ++i) std::printf("--- text %zu\n%s\n", i + 1, texts[i].c_str());
  return 0;
}

}  // namespace

Command nib_command() {
  return {"nib", "show the texts of an interface archive (NIBArchive)",
          "usage: vh2tool nib FILE\n"
          "Decodes the interface archive FILE (such as CreditsViewController.nib) and prints\n"
          "the texts of its labels and text views in object order, each once.\n",
          run};
}

}  // namespace vh2::tool
