#pragma once

// What the parts of the app_scale bench share: child processes, medians, CPU clocks.

#include <string>
#include <vector>

namespace bench {

struct Child {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system, the child and the children it waited for
    long maxRssKiB = 0;
    int status = -1;
    std::string out;        // what it printed
};

// Runs argv (env added to this process's environment) and waits for it.
Child run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
double median(std::vector<double> values);
// This process's CPU time (user + system, every thread) in seconds.
double processCpuSeconds();

// The notes panel in this process: prints "show_ms=<ms> key_ms=<ms,...>" for a document
// already in root. makeDocument writes it first: "ordinary" (10,000 notes of 100-300
// characters) or "long" (one 40,000,000-character note beside ten small ones).
int makeDocument(const std::string& shape, const std::string& root);
int panelRun(int argc, char** argv, const std::string& root, int keys);

// The catalog's refresh CPU over a Claude Code history of `files` transcripts in home
// (written when missing): prints the medians of a no-change refresh and of one after a
// transcript grew, in milliseconds of process CPU.
int catalogRun(int argc, char** argv, const std::string& home, int files);

} // namespace bench
