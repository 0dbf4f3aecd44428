#pragma once
// The release service's answer about its newest release, and the zip chosen
// from its assets.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace vh2::update {

struct Release {
  std::string tag;
  std::string notes;
  std::string asset_name;
  std::string asset_url;
  std::uint64_t asset_size = 0;

  // The changelog lines at the head of the notes: up to the first blank line.
  std::string changes() const;
};

// Builds a release from the service's JSON object, choosing the asset named
// asset_name, else the first whose name begins with asset_prefix, else the only
// zip. Members of the wrong type count as missing.
Release release_from_json(const nlohmann::json& object, const std::string& asset_name,
                          const std::string& asset_prefix);

}  // namespace vh2::update
