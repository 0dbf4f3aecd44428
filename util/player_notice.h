#pragma once
// Sentences a player file's keeper must get to the player (a save that failed,
// a file that could not be read) although it sits below the reporter: the
// program hands in where they go once, at start.
#include <functional>
#include <string>

namespace vh2 {

using NoticeSink = std::function<void(const std::string&)>;

// Where notices go from now on; an empty sink prints them on the console only.
void set_player_notice_sink(NoticeSink sink);
void tell_player(const std::string& sentence);

}  // namespace vh2
