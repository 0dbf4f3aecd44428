/*
 * One sink serves the whole process, built empty on first use, so notices sent before one is set
 * reach the console.
 */
#include "util/player_notice.h"

#include <utility>

#include "util/reporter.h"

namespace vh2 {

namespace {

NoticeSink& sink() {
  static NoticeSink current;
  return current;
}

}  // namespace

void set_player_notice_sink(NoticeSink next) { sink() = std::move(next); }

void tell_player(const std::string& sentence) {
  if (sink()) {
    sink()(sentence);
  } else {
    console_print(sentence);
  }
}

}  // namespace vh2
