#include "tests/content/loudness.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "tests/support/process.h"

namespace vh2::test {

namespace {

// Starting FFmpeg costs more than measuring a short sound: many files a run.
constexpr std::size_t FILES_PER_RUN = 40;

std::vector<Loudness> measure_run(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-nostats"};
  std::string graph;
  for (std::size_t i = 0; i < files.size(); ++i) {
    args.insert(args.end(), {"-i", files[i].string()});
    if (!graph.empty()) graph += ";";
    graph += "[" + std::to_string(i) + ":a]apad=whole_dur=0.4,ebur128=peak=sample[m" + std::to_string(i) + "]";
  }
  args.insert(args.end(), {"-filter_complex", graph});
  for (std::size_t i = 0; i < files.size(); ++i) args.insert(args.end(), {"-map", "[m" + std::to_string(i) + "]"});
  args.insert(args.end(), {"-f", "null", "-"});
  auto r = run_process(args);
  if (r.exit_code != 0) throw std::runtime_error("ffmpeg failed: " + r.err.substr(0, 2000));

  // Each ebur128 filter prints a summary when it is torn down; FFmpeg may set a
  // graph up twice, so the last summary of each filter counts. Filters are
  // numbered in graph order, which is the order of the files.
  std::map<int, Loudness> by_filter;
  std::istringstream in(r.err);
  int current = -1;
  for (std::string line; std::getline(in, line);) {
    auto at = line.find("[Parsed_ebur128_");
    if (at != std::string::npos && line.find("Summary:") != std::string::npos) {
      current = std::stoi(line.substr(at + 16));
      by_filter[current] = Loudness{};
      continue;
    }
    if (current < 0) continue;
    std::istringstream words(line);
    std::string key;
    double value = 0;
    if (!(words >> key >> value)) continue;
    if (key == "I:") by_filter[current].lufs = value;
    if (key == "Peak:") by_filter[current].peak = value;
  }
  if (by_filter.size() != files.size()) throw std::runtime_error("ffmpeg measured fewer sounds than it was given");
  std::vector<Loudness> out;
  for (const auto& [filter, loudness] : by_filter) out.push_back(loudness);
  return out;
}

}  // namespace

std::vector<Loudness> measure_loudness(const std::vector<std::filesystem::path>& files) {
  std::vector<Loudness> out;
  for (std::size_t start = 0; start < files.size(); start += FILES_PER_RUN) {
    auto end = std::min(files.size(), start + FILES_PER_RUN);
    auto part = measure_run({files.begin() + static_cast<std::ptrdiff_t>(start), files.begin() + static_cast<std::ptrdiff_t>(end)});
    out.insert(out.end(), part.begin(), part.end());
  }
  return out;
}

}  // namespace vh2::test
