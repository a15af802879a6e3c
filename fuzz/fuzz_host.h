// Shared parts of the libFuzzer harnesses of the host's own files: a check that traps, and seeds
// that a harness writes instead of fuzzing when VORPA_FUZZ_WRITE_SEEDS names a folder.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz_host {

inline void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Levels of the deepest seeds: deep enough to overflow the stack of a reader that recursed through
// them, larger than a fuzzed input may be (scripts/fuzz.sh runs the seeds once whole first).
constexpr int kDeepSeedLevels = 100000;

// A text that opens `open` levels times and closes them with `close` around `inner`: the deep
// nesting that the readers must refuse or cut while they parse.
inline std::string Nested(const std::string& open, const std::string& inner,
                          const std::string& close, int levels) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// Writes the seeds into the folder named by VORPA_FUZZ_WRITE_SEEDS and ends the program; does
// nothing when it is not set.
inline void WriteSeedsIfAsked(const std::vector<std::string>& seeds) {
  const char* folder = std::getenv("VORPA_FUZZ_WRITE_SEEDS");
  if (folder == nullptr || *folder == '\0') return;
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(folder) + "/seed-" + std::to_string(i) + ".json";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) std::exit(1);
    std::fwrite(seeds[i].data(), 1, seeds[i].size(), out);
    std::fclose(out);
  }
  std::exit(0);
}

}  // namespace fuzz_host
