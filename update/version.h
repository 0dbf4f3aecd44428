#pragma once
// Build versions: a date, "2026-09-26", with " number N" when a day had more than
// one build. A release tag is the same without blanks ("2026-09-26-2"); both
// compare alike because only their numbers are read.
#include <string>
#include <vector>

namespace vh2::update {

// This build's version, compiled in, trimmed of surrounding white space.
std::string current();
// Every maximal run of decimal digits is one number; everything else separates.
std::vector<long long> parse(const std::string& version);
// True when remote is a later build than local. A version without three numbers
// is never newer and never makes another one newer.
bool is_newer(const std::string& remote, const std::string& local);
// "2026-09-26" or "2026-09-26-2"; empty when there are fewer than three numbers.
std::string tag(const std::string& version);
inline std::string tag() { return tag(current()); }
// "2026-09-26" or "2026-09-26 number 2"; "unknown" when there are fewer than three.
std::string text(const std::string& version);
inline std::string text() { return text(current()); }

}  // namespace vh2::update
