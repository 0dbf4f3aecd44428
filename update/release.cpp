/*
 * Turns the release service's JSON into a plain record and picks the zip to download. Fields are
 * read leniently: a missing or mistyped one leaves its default, so callers must check for an empty
 * tag or asset URL instead of expecting an exception.
 */
#include "update/release.h"

#include <vector>

#include "update/text_rules.h"

namespace vh2::update {

namespace {

std::string text_member(const nlohmann::json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return {};
  return it->get<std::string>();
}

}  // namespace

std::string Release::changes() const {
  std::string s;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    // Dropping the CR of each CRLF lets the search below find a blank line in either line-ending
    // style.
    if (notes[i] == '\r' && i + 1 < notes.size() && notes[i + 1] == '\n') continue;
    s += notes[i];
  }
  auto cut = s.find("\n\n");
  if (cut != std::string::npos) s.resize(cut);
  return trim_blank(s);
}

Release release_from_json(const nlohmann::json& object, const std::string& asset_name,
                          const std::string& asset_prefix) {
  Release r;
  if (!object.is_object()) return r;
  r.tag = text_member(object, "tag_name");
  r.notes = trim_blank(text_member(object, "body"));
  auto assets = object.find("assets");
  if (assets == object.end() || !assets->is_array()) return r;
  std::vector<const nlohmann::json*> zips;
  for (const auto& a : *assets) {
    if (!a.is_object()) continue;
    auto name = ascii_lower(text_member(a, "name"));
    // The length test comes first because size() - 4 would wrap round for a shorter name.
    if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".zip") == 0) zips.push_back(&a);
  }
  const nlohmann::json* chosen = nullptr;
  // Exact names get a pass of their own, so an exact match late in the list still beats an earlier
  // prefix match.
  for (const auto* a : zips) {
    if (ascii_lower(text_member(*a, "name")) == ascii_lower(asset_name)) {
      chosen = a;
      break;
    }
  }
  if (!chosen) {
    for (const auto* a : zips) {
      if (ascii_lower(text_member(*a, "name")).rfind(ascii_lower(asset_prefix), 0) == 0) {
        chosen = a;
        break;
      }
    }
  }
  // With several zips and no match nothing is guessed: tag and notes are returned without an
  // asset.
  if (!chosen && zips.size() == 1) chosen = zips.front();
  if (!chosen) return r;
  r.asset_name = text_member(*chosen, "name");
  r.asset_url = text_member(*chosen, "browser_download_url");
  auto size = chosen->find("size");
  // A size that is missing, zero or negative stays 0, which RemoteZip's constructor takes as
  // unknown.
  if (size != chosen->end() && size->is_number_integer() && size->get<std::int64_t>() > 0) {
    r.asset_size = size->get<std::uint64_t>();
  }
  return r;
}

}  // namespace vh2::update
