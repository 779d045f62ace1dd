// The catalog's refresh over a long Claude Code history: the process CPU of one refresh
// that finds nothing changed, and of one after a transcript grew.

#include "Runs.h"

#include "catalog/ProjectCatalog.h"
#include "platform/testing/TestServices.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUuid>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace bench {

namespace {

// A transcript's opening as Claude Code writes it, a user message, and a few replies.
void writeTranscript(const fs::path& path, const std::string& cwd, int n)
{
    std::ofstream out(path, std::ios::binary);
    out << R"({"type":"system","entrypoint":"cli","cwd":")" << cwd << R"(","sessionId":"s)" << n
        << R"(","timestamp":"2026-03-01T09:15:00.250Z"})" << '\n';
    out << R"({"type":"user","message":{"role":"user","content":"Look at the failing test number )" << n
        << R"( and fix it"},"timestamp":"2026-03-01T09:15:01Z"})" << '\n';
    for (int i = 0; i < 6; ++i)
        out << R"({"type":"assistant","message":{"id":"msg_)" << n << '_' << i
            << R"(","role":"assistant","model":"claude-opus-4-5","content":[{"type":"text","text":")"
            << std::string(200, 'x') << R"("}],"usage":{"input_tokens":12,"output_tokens":56}},"timestamp":"2026-03-01T09:16:00Z"})"
            << '\n';
}

fs::path projects(const std::string& home) { return fs::path(home) / ".claude" / "projects"; }

fs::path makeHistory(const std::string& home, int files)
{
    fs::path last;
    const int perFolder = 30;
    for (int i = 0; i < files; ++i) {
        const fs::path folder = projects(home) / ("-work-project-" + std::to_string(i / perFolder));
        if (i % perFolder == 0)
            fs::create_directories(folder);
        last = folder / (QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".jsonl");
        writeTranscript(last, "/work/project-" + std::to_string(i / perFolder), i);
    }
    return last;
}

double refreshCpuMs(ProjectCatalog& catalog)
{
    QEventLoop loop;
    QObject::connect(&catalog, &ProjectCatalog::readFinished, &loop, &QEventLoop::quit);
    const double before = processCpuSeconds();
    catalog.refresh();
    loop.exec();
    return (processCpuSeconds() - before) * 1000;
}

} // namespace

int catalogRun(int argc, char** argv, const std::string& home, int files)
{
    qputenv("HOME", QByteArray::fromStdString(home));
    QCoreApplication app(argc, argv);
    fs::path grown;
    if (!fs::exists(projects(home))) {
        grown = makeHistory(home, files);
    } else {
        for (const auto& entry : fs::recursive_directory_iterator(projects(home)))
            if (entry.path().extension() == ".jsonl")
                grown = entry.path();
    }
    platform::TestServices services;
    ProjectCatalog catalog(ProjectCatalog::sourcesFor({ClaudeProfile::defaultProfile(QString::fromStdString(home))}),
                           *services.timers);
    const double first = refreshCpuMs(catalog);
    const qsizetype threads = catalog.history().size();
    std::vector<double> unchanged, afterGrowth;
    for (int i = 0; i < 7; ++i)
        unchanged.push_back(refreshCpuMs(catalog));
    for (int i = 0; i < 7; ++i) {
        std::ofstream(grown, std::ios::binary | std::ios::app)
            << R"({"type":"custom-title","customTitle":"grown )" << i << R"("})" << '\n';
        afterGrowth.push_back(refreshCpuMs(catalog));
    }
    std::printf("threads=%lld first_ms=%.2f unchanged_ms=%.2f grown_ms=%.2f\n", static_cast<long long>(threads), first,
                median(unchanged), median(afterGrowth));
    return 0;
}

} // namespace bench
