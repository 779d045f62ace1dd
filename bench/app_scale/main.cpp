// The app at scale, as medians on this machine:
// - the notes panel: from the show command to its note rows painted, and the peak memory,
//   with 10,000 ordinary notes and with one 40,000,000-character note beside ten small
//   ones; from a key press in the composer to its repaint with 10,000 notes;
// - the catalog: the CPU of one refresh that finds nothing changed and of one after a
//   transcript grew, at 3,000 and at 30,000 transcripts;
// - over a generated 1 GiB home: the ledger's first scan against single-thread `wc -l`, a
//   ledger pass after one transcript grew (whole process), and the app's idle CPU over 60 s.
//
//   app_scale [--work DIR] [--app PATH] [--skip-home] [--idle-seconds 60] [--keep]
// The parts run as children of this process (--make-document, --panel, --catalog), so
// each one's peak memory is its own.

#include "Corpus.h"
#include "Runs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;
namespace fs = std::filesystem;

namespace bench {

Child run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& added : env) {
        const std::string key = added.substr(0, added.find('=') + 1);
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&](const std::string& e) { return e.rfind(key, 0) == 0; }),
                          environment.end());
        environment.push_back(added);
    }
    std::vector<char*> args, envp;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    char outPath[] = "/tmp/app_scale_out_XXXXXX";
    const int outFd = mkstemp(outPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    Child child;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(2);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    child.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    child.maxRssKiB = usage.ru_maxrss;
    child.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(outFd);
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    child.out = text.str();
    ::unlink(outPath);
    return child;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace bench

namespace {

using bench::median;

double field(const std::string& out, const std::string& name)
{
    const size_t at = out.find(name + "=");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + name.size() + 1);
}

std::vector<double> list(const std::string& out, const std::string& name)
{
    std::vector<double> values;
    size_t at = out.find(name + "=");
    if (at == std::string::npos)
        return values;
    std::stringstream items(out.substr(at + name.size() + 1));
    std::string item;
    while (std::getline(items, item, ',') && !item.empty() && item[0] != ' ' && item[0] != '\n')
        values.push_back(std::atof(item.c_str()));
    return values;
}

std::string self;

void panel(const std::string& work, const char* shape, bool keys)
{
    const std::string root = work + "/panel-" + shape;
    fs::remove_all(root);
    bench::run({self, "--make-document", shape, root});
    std::vector<double> shown, exposed, typed;
    long peak = 0;
    for (int i = 0; i < 5; ++i) {
        const bench::Child child = bench::run({self, "--panel", root, keys ? "20" : "0"});
        if (child.status != 0) {
            std::printf("  %s: the panel run failed (%d)\n", shape, child.status);
            return;
        }
        shown.push_back(field(child.out, "show_ms"));
        exposed.push_back(field(child.out, "exposed_ms"));
        for (double k : list(child.out, "key_ms"))
            typed.push_back(k);
        peak = std::max(peak, child.maxRssKiB);
    }
    std::printf("  notes panel, %-8s show → painted %8.1f ms (goal 150; the window exposed at %.1f ms)   peak memory "
                "%6.1f MB (goal 300)\n",
                shape, median(shown), median(exposed), double(peak) * 1024 / 1e6);
    if (keys)
        std::printf("  notes panel, %-8s key → repaint  %8.2f ms (goal 16; %zu keys, slowest %.2f)\n", shape,
                    median(typed), typed.size(), typed.empty() ? 0 : *std::max_element(typed.begin(), typed.end()));
    fs::remove_all(root);
}

void catalog(const std::string& work, int files)
{
    const std::string home = work + "/catalog-" + std::to_string(files);
    fs::remove_all(home);
    // The first child writes the history; the measured one reads it with a cold catalog.
    bench::run({self, "--catalog", home, std::to_string(files)});
    std::vector<double> unchanged, grown;
    std::string last;
    for (int i = 0; i < 3; ++i) {
        const bench::Child child = bench::run({self, "--catalog", home, std::to_string(files)});
        unchanged.push_back(field(child.out, "unchanged_ms"));
        grown.push_back(field(child.out, "grown_ms"));
        last = child.out;
    }
    std::printf("  catalog, %6d transcripts: first read %7.1f ms CPU; refresh, nothing changed %6.2f ms CPU (goal 20); "
                "one grew %6.2f ms CPU\n",
                files, field(last, "first_ms"), median(unchanged), median(grown));
    fs::remove_all(home);
}

// user + system time of a process and its waited-for children, in seconds.
double cpuOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::stringstream fields(text.substr(close + 2));
    std::vector<std::string> f;
    std::string item;
    while (fields >> item)
        f.push_back(item);
    // After the name: state is field 3; utime 14, stime 15, cutime 16, cstime 17.
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::atof(f[11].c_str()) + std::atof(f[12].c_str()) + std::atof(f[13].c_str()) + std::atof(f[14].c_str())) /
           ticks;
}

void home(const std::string& work, const std::string& app, int idleSeconds)
{
    const std::string homeDir = work + "/home-1gib";
    CorpusOptions options;
    options.home = homeDir;
    std::printf("  writing a 1 GiB home…\n");
    std::fflush(stdout);
    const Corpus corpus = generateCorpus(options);
    // The home as a user's is: written long before, on disk. Without this the gigabyte just
    // written is still going to disk during the passes, and every sync waits behind it.
    ::sync();
    std::vector<std::string> wc = {"wc", "-l"};
    for (const std::string& f : corpus.files)
        wc.push_back(f);
    bench::run(wc);
    std::vector<double> wcTimes;
    for (int i = 0; i < 3; ++i)
        wcTimes.push_back(bench::run(wc).seconds);
    const std::string data = homeDir + "/.local/share/com.orvale.tallyvane";
    fs::create_directories(data + "/Ledger");
    const std::string ledger = data + "/Ledger/ledger.json";
    const std::vector<std::string> env = {"HOME=" + homeDir, "XDG_DATA_HOME=" + homeDir + "/.local/share",
                                          "XDG_CONFIG_HOME=" + homeDir + "/.config",
                                          "XDG_CACHE_HOME=" + homeDir + "/.cache"};
    const bench::Child first = bench::run({app, "--ledger-scan", ledger}, env);
    std::printf("  ledger first scan %.3f s, %.2f× single-thread wc -l (%.3f s; goal under 0.5×), status %d\n",
                first.seconds, first.seconds / median(wcTimes), median(wcTimes), first.status);
    // A running agent's passes come long after its history was written: the gigabyte just
    // written and scanned is let settle (its metadata written, the page cache quiet) first.
    ::sync();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    std::vector<double> pass;
    for (int i = 0; i < 11; ++i) {
        // One reply written now, as Claude Code 2.1 writes it: a line per content block, the
        // output growing to the last line's.
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        gmtime_r(&now, &tm);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S.000Z", &tm);
        std::ofstream out(corpus.files[size_t(i) * 7 % corpus.files.size()], std::ios::binary | std::ios::app);
        const char* const blocks[] = {R"({"type":"thinking","thinking":"Looking.","signature":"Eu8B"})",
                                      R"({"type":"text","text":"ok"})",
                                      R"({"type":"tool_use","id":"toolu_01","name":"Bash","input":{"command":"make"}})"};
        const int outputs[] = {10, 10, 56};
        for (int line = 0; line < 3; ++line) {
            out << R"({"parentUuid":"p","sessionId":"bench","version":"2.1.3","message":{"model":"claude-opus-4-5","id":"msg_app_scale_)"
                << now << '_' << i << R"(","type":"message","role":"assistant","content":[)" << blocks[line]
                << R"(],"stop_reason":null,"stop_sequence":null,"usage":{"input_tokens":12,"cache_read_input_tokens":3400,"output_tokens":)"
                << outputs[line] << R"(}},"requestId":"req_app_scale_)" << now << '_' << i
                << R"(","type":"assistant","uuid":"u","timestamp":")" << stamp << R"("})" << '\n';
        }
        out.close();
        pass.push_back(bench::run({app, "--ledger-scan", ledger}, env).seconds * 1000);
    }
    std::printf("  ledger pass after one transcript grew, whole process %.1f ms (%.1f–%.1f, 11 passes; goal 50)\n",
                median(pass), *std::min_element(pass.begin(), pass.end()), *std::max_element(pass.begin(), pass.end()));
    std::fflush(stdout);

    // The app itself over the home, idle: settled for 30 s, then measured.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        environment.emplace_back(*e);
    for (const std::string& e : env)
        environment.push_back(e);
    const std::string runtime = homeDir + "/.run";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    std::vector<char*> args = {const_cast<char*>(app.c_str()), nullptr};
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, app.c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
        std::printf("  the app did not start\n");
        return;
    }
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const double before = cpuOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const double after = cpuOf(pid);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::printf("  the app idle over %d s with the 1 GiB home: %.2f %% of one core (goal 0.3)\n", idleSeconds,
                100 * (after - before) / idleSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    self = fs::canonical("/proc/self/exe").string();
    if (argc >= 4 && !std::strcmp(argv[1], "--make-document"))
        return bench::makeDocument(argv[2], argv[3]);
    if (argc >= 4 && !std::strcmp(argv[1], "--panel"))
        return bench::panelRun(1, argv, argv[2], std::atoi(argv[3]));
    if (argc >= 4 && !std::strcmp(argv[1], "--catalog"))
        return bench::catalogRun(1, argv, argv[2], std::atoi(argv[3]));

    std::string work = (std::getenv("TMPDIR") ? std::string(std::getenv("TMPDIR")) : "/tmp") + "/app_scale";
    std::string app = TV_TALLYVANE_EXE;
    bool skipHome = false;
    bool panelOnly = false;
    bool homeOnly = false;
    int idleSeconds = 60;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (a == "--app" && i + 1 < argc)
            app = argv[++i];
        else if (a == "--idle-seconds" && i + 1 < argc)
            idleSeconds = std::atoi(argv[++i]);
        else if (a == "--skip-home")
            skipHome = true;
        else if (a == "--panel-only")
            panelOnly = true;
        else if (a == "--home-only")
            homeOnly = true;
    }
    fs::create_directories(work);
    std::printf("app_scale on %u cores (load average at start: ", std::thread::hardware_concurrency());
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%.2f %.2f %.2f)\n", load[0], load[1], load[2]);
    std::fflush(stdout);
    if (homeOnly) {
        home(work, app, idleSeconds);
    } else {
        panel(work, "ordinary", true);
        panel(work, "long", false);
        std::fflush(stdout);
    }
    if (!panelOnly && !homeOnly) {
        catalog(work, 3000);
        catalog(work, 30000);
        std::fflush(stdout);
        if (!skipHome)
            home(work, app, idleSeconds);
    }
    getloadavg(load, 3);
    std::printf("load average at the end: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    fs::remove_all(work);
    return 0;
}
