// Generates realistic transcript corpora and times the ledger worker on them: the first scan
// against `wc -l` over the same files (warm cache), its peak memory, and a scan that finds
// nothing new. Both corpus shapes (standard and heavy) run in one go unless --shape picks one.
//
//   ledger_scan_bench [--home DIR] [--shape standard|heavy|both] [--mib 1024] [--files N]
//                     [--worker PATH] [--keep] [--reuse]
#include "Corpus.h"

#include "core/StoredFile.h"
#include "ledgerscan/LedgerData.h"
#include "ledgerscan/LedgerScanner.h"
#include "platform/Clock.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace {

struct Timing {
    double seconds = 0;
    double cpuSeconds = 0; // user + system
    long maxRssKiB = 0;
    int status = -1;
};

Timing runChild(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* stdoutPath)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, stdoutPath, O_WRONLY | O_TRUNC | O_CREAT, 0600);

    Timing timing;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.empty() ? environ : envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    timing.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    timing.maxRssKiB = usage.ru_maxrss;
    timing.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    timing.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    return timing;
}

std::vector<std::string> listJsonl(const std::string& home)
{
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home)) {
        if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
            files.push_back(entry.path().string());
    }
    return files;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Appends one new Claude Code reply (an id no pass has seen) to a transcript, as a session
// that is still running does between two scans: written now, as Claude Code 2.1 writes it, a
// line per content block with the output growing to the last line's.
void appendReply(const std::string& path, int n)
{
    static const std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const char* const blocks[] = {R"({"type":"thinking","thinking":"Looking.","signature":"Eu8B"})", R"({"type":"text","text":"ok"})",
                                  R"({"type":"tool_use","id":"toolu_01","name":"Bash","input":{"command":"make"}})"};
    const int outputs[] = {10, 10, 56};
    for (int line = 0; line < 3; ++line) {
        out << R"({"parentUuid":"p","sessionId":"bench","version":"2.1.3","message":{"model":"claude-opus-4-5","id":"msg_bench_)" << run << '_' << n
            << R"(","type":"message","role":"assistant","content":[)" << blocks[line] << R"(],"stop_reason":null,"stop_sequence":null,)"
            << R"("usage":{"input_tokens":12,"cache_read_input_tokens":3400,"output_tokens":)" << outputs[line]
            << R"(}},"requestId":"req_bench_)" << run << '_' << n << R"(","type":"assistant","uuid":"u","timestamp":")" << stamp << R"("})" << '\n';
    }
}

// Five runs of the worker: wall and CPU (user + system) medians in milliseconds.
struct Runs {
    double ms = 0;
    double cpuMs = 0;
    long maxRssKiB = 0;
    bool ok = true;
};

template <typename Before>
Runs timeRuns(const std::vector<std::string>& argv, const std::vector<std::string>& env, Before before)
{
    std::vector<double> wall, cpu;
    Runs runs;
    for (int i = 0; i < 5; ++i) {
        before(i);
        const Timing t = runChild(argv, env, "/dev/null");
        runs.ok = runs.ok && t.status == 0;
        wall.push_back(t.seconds * 1000);
        cpu.push_back(t.cpuSeconds * 1000);
        runs.maxRssKiB = std::max(runs.maxRssKiB, t.maxRssKiB);
    }
    runs.ms = median(wall);
    runs.cpuMs = median(cpu);
    return runs;
}

struct Settings {
    std::string worker = TV_TALLYVANE_EXE;
    bool keep = false;
    bool reuse = false;
};

// One corpus: generated (or reused), timed, and reported. True when every scan succeeded.
bool runShape(const char* name, CorpusOptions options, const Settings& settings)
{
    const std::string ledger = options.home + "/ledger/ledger.json";
    std::vector<std::string> files;
    std::uint64_t bytes = 0;
    std::printf("== %s corpus\n", name);
    std::uint64_t claudeOutput = 0; // known when the corpus was written here
    if (settings.reuse && fs::exists(options.home + "/.claude")) {
        files = listJsonl(options.home);
        for (const auto& f : files)
            bytes += fs::file_size(f);
        std::printf("corpus: %zu files, %.1f MiB (reused)\n", files.size(), double(bytes) / (1 << 20));
    } else {
        std::printf("generating %llu MiB in %d files under %s ...\n", (unsigned long long)(options.totalBytes >> 20), options.files,
                    options.home.c_str());
        std::fflush(stdout);
        const Corpus corpus = generateCorpus(options);
        files = corpus.files;
        bytes = corpus.bytes;
        std::printf("corpus: %zu files, %.1f MiB, %llu lines, %llu Claude replies\n", files.size(), double(bytes) / (1 << 20),
                    (unsigned long long)corpus.lines, (unsigned long long)corpus.claudeReplies);
        claudeOutput = corpus.claudeOutput;
    }
    fs::remove_all(options.home + "/ledger");

    const std::string list = options.home + "/files0";
    {
        std::ofstream out(list, std::ios::binary);
        for (const auto& f : files)
            out << f << '\0';
    }
    const std::vector<std::string> wc = {"wc", "-l", "--files0-from=" + list};
    runChild(wc, {}, "/dev/null"); // warm the page cache
    const std::vector<std::string> env = {"HOME=" + options.home, "XDG_DATA_HOME=" + options.home + "/data", "TZ=UTC",
                                          "PATH=/usr/bin:/bin"};
    const std::vector<std::string> scan = {settings.worker, "--ledger-scan", ledger};

    const Timing wcTime = runChild(wc, {}, "/dev/null");
    const Timing first = runChild(scan, env, "/dev/null");
    const auto ledgerBytes = fs::exists(ledger) ? fs::file_size(ledger) : 0;
    bool ok = first.status == 0;
    if (claudeOutput && ok) {
        // Every reply counted once, with its last line's output.
        const LedgerData counted = LedgerData::load(*StoredFile::read(QString::fromStdString(ledger)));
        std::uint64_t output = 0;
        for (auto provider = counted.days.cbegin(); provider != counted.days.cend(); ++provider) {
            if (provider.key().startsWith(QLatin1String("claude"))) {
                for (const LedgerDay& day : *provider)
                    output += std::uint64_t(day.totals.output);
            }
        }
        std::printf("Claude output in the ledger: %llu, written: %llu (%s)\n", (unsigned long long)output,
                    (unsigned long long)claudeOutput, output == claudeOutput ? "equal" : "DIFFERENT");
        ok = ok && output == claudeOutput;
    }
    const Runs again = timeRuns(scan, env, [](int) {});
    // The same without the note of the last listing beside the ledger: the ledger is read and
    // its cursors compared with the listing.
    const Runs againRead = timeRuns(scan, env, [&](int) { fs::remove(ledger + ".listing"); });

    // What any run of the worker costs: the same executable over an empty home and ledger.
    const std::string emptyHome = options.home + "/empty-home";
    fs::remove_all(emptyHome);
    fs::create_directories(emptyHome);
    const std::vector<std::string> emptyEnv = {"HOME=" + emptyHome, "XDG_DATA_HOME=" + emptyHome + "/data", "TZ=UTC",
                                               "PATH=/usr/bin:/bin"};
    const std::vector<std::string> emptyScan = {settings.worker, "--ledger-scan", emptyHome + "/ledger.json"};
    runChild(emptyScan, emptyEnv, "/dev/null");
    const Runs floor = timeRuns(emptyScan, emptyEnv, [](int) {});
    // What any process costs on this machine.
    const Runs nothing = timeRuns({"/bin/true"}, {}, [](int) {});

    // One Claude Code transcript grows by a reply before each pass.
    std::string grown;
    for (const auto& f : files) {
        if (f.find("/.claude/") != std::string::npos)
            grown = f;
    }
    const Runs growth = timeRuns(scan, env, [&](int i) { appendReply(grown, i); });
    ok = ok && again.ok && againRead.ok && floor.ok && growth.ok;

    // The same passes inside this process: the pass without the worker's start-up.
    const QString home = QString::fromStdString(options.home);
    const auto sources = LedgerScanner::sources(ClaudeProfile::discover(home), home);
    const platform::SystemClock clock;
    const QString inProcessLedger = QString::fromStdString(options.home + "/ledger-in-process/ledger.json");
    fs::remove_all(options.home + "/ledger-in-process");
    const auto firstStart = std::chrono::steady_clock::now();
    LedgerScanner::runLocked(inProcessLedger, sources, clock);
    const double firstInProcess = std::chrono::duration<double>(std::chrono::steady_clock::now() - firstStart).count();
    std::vector<double> inProcess;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        LedgerScanner::runLocked(QString::fromStdString(ledger), sources, clock);
        inProcess.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    // The same no-change pass without the quick look at the listing: what the look saves.
    LedgerScanner::Options fullLook;
    fullLook.quickLook = false;
    std::vector<double> withoutLook;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        LedgerScanner::runLocked(QString::fromStdString(ledger), sources, clock, fullLook);
        withoutLook.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }

    std::printf("wc -l:        %.3f s (cpu %.3f s)\n", wcTime.seconds, wcTime.cpuSeconds);
    std::printf("first scan:   %.3f s (cpu %.3f s, status %d)  ratio scan/wc = %.2f (cpu %.2f)\n", first.seconds,
                first.cpuSeconds, first.status, first.seconds / wcTime.seconds, first.cpuSeconds / wcTime.cpuSeconds);
    std::printf("  the pass alone, in process: %.3f s  ratio = %.2f\n", firstInProcess, firstInProcess / wcTime.seconds);
    std::printf("peak memory:  %.1f MiB (ledger %.1f MiB; goal under %.1f MiB)\n", first.maxRssKiB / 1024.0,
                ledgerBytes / 1048576.0, 64 + ledgerBytes / 1048576.0);
    std::printf("nothing new:  %.1f ms as a process, cpu %.1f ms (medians of 5; peak %.1f MiB)\n", again.ms, again.cpuMs,
                again.maxRssKiB / 1024.0);
    std::printf("  without the note of the last listing (the ledger read): %.1f ms, cpu %.1f ms (medians of 5)\n",
                againRead.ms, againRead.cpuMs);
    std::printf("  the worker over an empty home: %.1f ms, cpu %.1f ms; /bin/true: %.1f ms (medians of 5)\n", floor.ms,
                floor.cpuMs, nothing.ms);
    std::printf("one transcript grew by a reply: %.1f ms as a process, cpu %.1f ms (medians of 5; peak %.1f MiB)\n",
                growth.ms, growth.cpuMs, growth.maxRssKiB / 1024.0);
    std::printf("  the pass alone, in process: %.1f ms (median of 5; %zu files)\n", median(inProcess), files.size());
    std::printf("  the same without the quick look (seen set and plans built, nothing read): %.1f ms (median of 5)\n",
                median(withoutLook));
    std::fflush(stdout);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    CorpusOptions options;
    Settings settings;
    std::string shape = "both";
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
        if (arg == "--home") options.home = value();
        else if (arg == "--shape") shape = value();
        else if (arg == "--mib") options.totalBytes = std::stoull(value()) << 20;
        else if (arg == "--files") files = std::stoi(value());
        else if (arg == "--worker") settings.worker = value();
        else if (arg == "--keep") settings.keep = true;
        else if (arg == "--reuse") settings.reuse = settings.keep = true;
        else {
            std::fprintf(stderr, "usage: %s [--home DIR] [--shape standard|heavy|both] [--mib N] [--files N] [--worker PATH] "
                                 "[--keep] [--reuse]\n", argv[0]);
            return 2;
        }
    }
    if (shape != "standard" && shape != "heavy" && shape != "both") {
        std::fprintf(stderr, "--shape is standard, heavy or both\n");
        return 2;
    }
    bool made = false;
    if (options.home.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tallyvane-ledger-bench-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return 2;
        options.home = pattern;
        made = true;
    }
    const std::string base = options.home;
    bool ok = true;
    for (const char* name : {"standard", "heavy"}) {
        if (shape == "both") {
            // Each shape in a process of its own: a child started from this process reports as
            // its peak memory at least this process's own peak (which the in-process passes
            // raise), so one shape's passes would inflate the next shape's figures.
            std::vector<std::string> args{"/proc/self/exe"};
            for (int i = 1; i < argc; ++i) {
                const std::string arg = argv[i];
                if (arg == "--shape" || arg == "--home")
                    ++i;
                else
                    args.push_back(arg);
            }
            args.insert(args.end(), {"--home", base, "--shape", name});
            std::vector<char*> childArgv;
            for (std::string& arg : args)
                childArgv.push_back(arg.data());
            childArgv.push_back(nullptr);
            std::fflush(stdout);
            pid_t pid = 0;
            if (posix_spawn(&pid, childArgv[0], nullptr, nullptr, childArgv.data(), environ) != 0)
                return 2;
            int status = 0;
            waitpid(pid, &status, 0);
            ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && ok;
            continue;
        }
        if (shape != name)
            continue;
        CorpusOptions one = options;
        one.home = base + "/" + name;
        one.shape = std::string(name) == "heavy" ? CorpusShape::heavy : CorpusShape::standard;
        one.files = files > 0 ? files : one.shape == CorpusShape::heavy ? 2900 : 3000;
        ok = runShape(name, one, settings) && ok;
        if (!settings.keep)
            fs::remove_all(one.home);
    }
    if (!settings.keep && made)
        fs::remove_all(base);
    else if (settings.keep)
        std::printf("corpora kept in %s (run again with --home %s --reuse)\n", base.c_str(), base.c_str());
    return ok ? 0 : 1;
}
