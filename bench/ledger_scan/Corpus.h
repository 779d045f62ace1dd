#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A realistic transcript corpus in a home folder: Claude Code projects (about 80 % of the
// bytes) and Codex rollouts (about 20 %), written in the tools' own compact line formats.
struct CorpusOptions {
    std::string home;                       // created if missing
    std::uint64_t totalBytes = 1ull << 30;  // about 1 GiB
    int files = 3000;
    std::uint64_t seed = 20250301;
};

struct Corpus {
    std::vector<std::string> files; // absolute paths
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t claudeReplies = 0; // distinct message ids
};

Corpus generateCorpus(const CorpusOptions& options);
