#include "update/version.h"

#include <algorithm>
#include <cstdio>

#include "update/text_rules.h"

#ifndef VH2_BUILD_VERSION
#define VH2_BUILD_VERSION "unknown"
#endif

namespace vh2::update {

namespace {

std::string date_part(const std::vector<long long>& n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", n[0], n[1], n[2]);
  return buf;
}

}  // namespace

// The version is one plain string in the program's read-only data, read through
// a volatile pointer so that the optimiser cannot fold it into the code: the
// stamp can then be found in the executable and read (or, for a test build
// that must look newer, moved on) without building again.
namespace {
const char* volatile build_version_stamp = VH2_BUILD_VERSION;
}  // namespace

std::string current() { return trim_blank(build_version_stamp); }

std::vector<long long> parse(const std::string& version) {
  std::vector<long long> out;
  bool in_number = false;
  long long value = 0;
  for (char c : version) {
    if (c >= '0' && c <= '9') {
      // A run of digits too long for the type saturates rather than wrapping.
      int d = c - '0';
      value = value > (9223372036854775807LL - d) / 10 ? 9223372036854775807LL : value * 10 + d;
      in_number = true;
    } else if (in_number) {
      out.push_back(value);
      value = 0;
      in_number = false;
    }
  }
  if (in_number) out.push_back(value);
  return out;
}

bool is_newer(const std::string& remote, const std::string& local) {
  auto r = parse(remote);
  auto l = parse(local);
  if (r.size() < 3 || l.size() < 3) return false;
  auto n = std::max(r.size(), l.size());
  r.resize(n, 0);
  l.resize(n, 0);
  return r > l;
}

std::string tag(const std::string& version) {
  auto n = parse(version);
  if (n.size() < 3) return {};
  auto out = date_part(n);
  if (n.size() > 3) out += "-" + std::to_string(n[3]);
  return out;
}

std::string text(const std::string& version) {
  auto n = parse(version);
  if (n.size() < 3) return "unknown";
  auto out = date_part(n);
  if (n.size() > 3) out += " number " + std::to_string(n[3]);
  return out;
}

}  // namespace vh2::update
