// The commands of vh2tool, in the order the help lists them. To add one, write
// its file (a function returning its Command), declare the function here and
// list it below.
#include "apps/tool/tool_command.h"

namespace vh2::tool {

Command pack_command();
Command list_command();
Command cat_command();
Command playlist_command();
Command hub_command();
Command nib_command();
Command check_command();
Command credits_command();
Command preview_command();
Command tiled_project_command();

const std::vector<Command>& commands() {
  static const std::vector<Command> all{
      pack_command(),
      list_command(),
      cat_command(),
      check_command(),
      playlist_command(),
      hub_command(),
      nib_command(),
      credits_command(),
      preview_command(),
      tiled_project_command(),
  };
  return all;
}

}  // namespace vh2::tool
