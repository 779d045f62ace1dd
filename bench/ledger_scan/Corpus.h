#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A realistic transcript corpus in a home folder: Claude Code projects (about 80 % of the
// bytes) and Codex rollouts (about 20 %), written in the tools' own compact line formats.
// The shape of the corpus:
// Claude Code replies are written as Claude Code 2.1 writes them: one line per content block,
// all sharing the reply's id, input and cache counts, the output growing to the last line's.
// - standard: 80 % Claude Code files, lines of 1-3 KiB, two thirds of the replies written as
//   two to four lines;
// - heavy: about twice the replies per byte (shorter replies and tool output), four fifths of
//   the replies written as two to four lines, about 2,000 Claude Code and 900 Codex files in
//   2,900.
enum class CorpusShape { standard, heavy };

struct CorpusOptions {
    std::string home;                       // created if missing
    CorpusShape shape = CorpusShape::standard;
    std::uint64_t totalBytes = 1ull << 30;  // about 1 GiB
    int files = 3000;
    std::uint64_t seed = 20250301;
};

struct Corpus {
    std::vector<std::string> files; // absolute paths
    std::uint64_t bytes = 0;
    std::uint64_t lines = 0;
    std::uint64_t claudeReplies = 0; // distinct message ids
    std::uint64_t claudeOutput = 0;  // the replies' whole output tokens: what the ledger must hold
};

Corpus generateCorpus(const CorpusOptions& options);
