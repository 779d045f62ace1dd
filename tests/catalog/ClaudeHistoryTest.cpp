#include "catalogreaders/CatalogText.h"
#include "catalog/ClaudeProjectHistory.h"
#include "catalog/ClaudeTranscriptIndex.h"
#include "catalog/ProjectCatalog.h"
#include "claudeprofiles/ClaudeProfiles.h"

#include "CatalogFixtures.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace catalogtest;

namespace {

const QDateTime nov14 = QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20), Qt::UTC);

QByteArray userLine(const QByteArray& content)
{
    return R"({"type":"user","message":{"role":"user","content":)" + content + "}}\n";
}

QByteArray firstLine(const QByteArray& cwd = R"(\/work\/app)")
{
    return R"({"type":"system","entrypoint":"cli","cwd":")" + cwd + R"(","timestamp":"2026-03-01T09:15:00.250Z"})" "\n";
}

// A line of filler that brings the text to exactly `size` bytes.
QByteArray padTo(const QByteArray& text, qint64 size)
{
    const QByteArray open = R"({"type":"progress","data":")";
    const QByteArray close = "\"}\n";
    const qint64 fill = size - text.size() - open.size() - close.size();
    EXPECT_GE(fill, 0);
    return text + open + QByteArray(fill, 'p') + close;
}

class ClaudeHistoryTest : public ::testing::Test {
protected:
    ThreadRecords read() const { return ProjectCatalog::claudeSource(ClaudeProfile::defaultProfile(home.path())); }

    QString transcript(const QString& name, const QByteArray& content, const QString& project = "-work-app") const
    {
        return home.write(".claude/projects/" + project + "/" + name, content);
    }
    void desktopRecord(const QString& name, const QByteArray& json) const
    {
        home.write(".config/Claude/claude-code-sessions/" + name, json);
    }
    QString nameOf(const QString& stem) const
    {
        for (const ThreadRecord& r : read())
            if (r.threadID == "claude:" + stem)
                return r.name;
        return QStringLiteral("<missing>");
    }

    TempHome home;
};

} // namespace

TEST_F(ClaudeHistoryTest, ATranscriptIsAThreadOfItsWorkingFolder)
{
    const QString path = transcript("abc.jsonl", firstLine() + userLine(R"("Fix the login\nand more")"));
    transcript("notes.json", firstLine());
    transcript("abc.jsonl.bak", firstLine());
    const ThreadRecords records = read();
    ASSERT_EQ(records.size(), 1);
    const ThreadRecord& r = records[0];
    EXPECT_EQ(r.providerID, QStringLiteral("claude"));
    EXPECT_EQ(r.threadID, QStringLiteral("claude:abc"));
    EXPECT_EQ(r.projectPath, QStringLiteral("/work/app"));
    EXPECT_EQ(r.name, QStringLiteral("Fix the login"));
    EXPECT_EQ(r.startedAt, parseISO8601Date(QStringLiteral("2026-03-01T09:15:00.250Z")));
    EXPECT_EQ(r.lastActive, QFileInfo(path).lastModified().toUTC());
    EXPECT_FALSE(r.link.has_value());
}

TEST_F(ClaudeHistoryTest, TheWorkingFolderIsScannedForUpToFourMebibytes)
{
    const QByteArray noCwd = R"({"type":"system","entrypoint":"cli"})" "\n";
    const QByteArray late = R"({"type":"x","cwd":"\/late"})" "\n";
    // At 1 MiB; across the first 64 KiB chunk border; just past 4 MiB.
    transcript("one-mib.jsonl", padTo(noCwd, 1 << 20) + late);
    transcript("border.jsonl", padTo(noCwd, 65'536 - 5) + R"("cwd":"/split/here"})" "\n");
    transcript("too-far.jsonl", padTo(noCwd, ClaudeProjectHistory::scanLimit + 10) + late);
    transcript("no-cwd.jsonl", noCwd);
    ThreadRecords records = read();
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.threadID < b.threadID; });
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].threadID, QStringLiteral("claude:border"));
    EXPECT_EQ(records[0].projectPath, QStringLiteral("/split/here"));
    EXPECT_EQ(records[1].threadID, QStringLiteral("claude:one-mib"));
    EXPECT_EQ(records[1].projectPath, QStringLiteral("/late"));
}

TEST_F(ClaudeHistoryTest, NamesComeFromTheLastCustomTitleInTheTailElseTheFirstUserMessage)
{
    const QByteArray title1 = R"({"type":"custom-title","customTitle":"First title"})" "\n";
    const QByteArray title2 = R"({"type":"custom-title","customTitle":"Say \"hi\" to \/tmp"})" "\n";
    const QByteArray start = firstLine() + userLine(R"("the question")");
    transcript("titled.jsonl", padTo(start, 40'000) + title1 + title2);
    // The only custom title lies before the last 16 KiB.
    transcript("early.jsonl", padTo(start + title1, 40'000));
    // No message, no title: the stem's first 8 characters.
    transcript("0123456789ab.jsonl", firstLine());
    // An empty message names the thread with nothing.
    transcript("empty.jsonl", firstLine() + userLine(R"("")"));
    // Content as parts: the first text part.
    transcript("parts.jsonl",
               firstLine() + userLine(R"([{"type":"image"},{"type":"text","text":"From parts"},{"type":"text","text":"no"}])"));
    // A line the head cuts short: at most 200 characters of its content reach the title.
    transcript("cut.jsonl", firstLine() + R"({"type":"user","message":{"content":"Line one\nline two )" + QByteArray(20'000, 'z'));

    EXPECT_EQ(nameOf("titled"), QStringLiteral("Say \"hi\" to /tmp"));
    EXPECT_EQ(nameOf("early"), QStringLiteral("the question"));
    EXPECT_EQ(nameOf("0123456789ab"), QStringLiteral("01234567"));
    EXPECT_EQ(nameOf("empty"), QString());
    EXPECT_EQ(nameOf("parts"), QStringLiteral("From parts"));
    EXPECT_EQ(nameOf("cut"), QStringLiteral("Line one"));
    EXPECT_EQ(ClaudeProjectHistory::firstUserMessage(QStringLiteral(R"({"type":"user","x":"content","content":")")
                                                     + QString(300, QLatin1Char('y'))),
              QString(200, QLatin1Char('y')));
}

// Claude Code's own markup never names a thread: a slash command is named as typed, a
// command Claude Code runs itself gives way to the first prompt after it.
TEST_F(ClaudeHistoryTest, SlashCommandsAndClaudeCodesOwnMarkupNameThreadsAsThePersonTyped)
{
    const QByteArray caveat =
        R"({"parentUuid":null,"isSidechain":false,"userType":"external","cwd":"/work/app","sessionId":"s","version":"2.1.39",)"
        R"("type":"user","message":{"role":"user","content":"<local-command-caveat>Caveat: The messages below were generated by the user )"
        R"(while running local commands. DO NOT respond to these messages or otherwise consider them in your response unless the user )"
        R"(explicitly asks you to.</local-command-caveat>"},"isMeta":true,"uuid":"c1","timestamp":"2026-03-01T09:15:00.250Z"})" "\n";
    const auto command = [](const QByteArray& name, const QByteArray& args) -> QByteArray {
        return userLine(R"("<command-message>)" + name + R"(</command-message>\n<command-name>/)" + name
                        + R"(</command-name>\n<command-args>)" + args + R"(</command-args>")");
    };
    const auto local = [](const QByteArray& name, const QByteArray& output) -> QByteArray {
        return userLine(R"("<command-name>/)" + name + R"(</command-name>\n            <command-message>)" + name
                        + R"(</command-message>\n            <command-args></command-args>")")
            + userLine(R"("<local-command-stdout>)" + output + R"(</local-command-stdout>")");
    };
    const QByteArray skillBody = R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"# Create beads\n\nRead the )"
                                 R"(spec and cut it into beads."}]},"isMeta":true})" "\n";
    const QByteArray reply = R"({"type":"assistant","message":{"role":"assistant","content":[{"type":"text","text":"Reading."}]}})" "\n";
    struct Case {
        const char* stem;
        QByteArray lines;
        QString name;
    };
    const Case cases[] = {
        {"command-with-args", caveat + command("handgemacht:create-beads", "from docs/spec.md") + skillBody + reply
             + userLine(R"("and keep them small")"), "/handgemacht:create-beads from docs/spec.md"},
        {"command-alone", command("handgemacht:create-beads", "") + skillBody + reply, "/handgemacht:create-beads"},
        {"clear-then-prompt", caveat + local("clear", "") + userLine(R"("Fix the login")"), "Fix the login"},
        {"model-then-prompt", caveat + local("model", "Set model to \\u001b[1mopus\\u001b[22m")
             + userLine(R"([{"type":"text","text":"Fix the signup"}])"), "Fix the signup"},
        {"only-a-local-command", caveat + local("clear", ""), "only-a-l"},
        {"old-caveat", userLine(R"("Caveat: The messages below were generated by the user while running local commands. DO NOT respond to these messages.")")
             + local("clear", "") + userLine(R"("Tidy the tests")"), "Tidy the tests"},
        {"editor-note-first", userLine(R"([{"type":"text","text":"<ide_opened_file>The user opened the file /work/app/main.cpp in the IDE. )"
                                       R"(This may or may not be related to the current task.</ide_opened_file>"},{"type":"text","text":"Explain main"}])"),
         "Explain main"},
        {"reminder-in-prompt", userLine(R"("<system-reminder>\nAs you answer, use the context below.\n</system-reminder>\nRename the flag")"),
         "Rename the flag"},
        {"interrupt-first", userLine(R"([{"type":"text","text":"[Request interrupted by user]"}])") + userLine(R"("Start over")"),
         "Start over"},
    };
    for (const Case& c : cases)
        transcript(QString::fromLatin1(c.stem) + ".jsonl", firstLine() + c.lines);
    for (const Case& c : cases)
        EXPECT_EQ(nameOf(QString::fromLatin1(c.stem)), c.name) << c.stem;
}

TEST_F(ClaudeHistoryTest, AChangedTranscriptIsReadAgain)
{
    const QString path = transcript("abc.jsonl", firstLine() + userLine(R"("before")"));
    EXPECT_EQ(nameOf("abc"), QStringLiteral("before"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(R"({"type":"custom-title","customTitle":"after"})" "\n");
    file.close();
    EXPECT_EQ(nameOf("abc"), QStringLiteral("after"));
}

// A refresh reads only what changed and gives what a full read gives, after every kind of
// change a transcript folder sees.
TEST_F(ClaudeHistoryTest, TheKeptIndexAgreesWithAFullReadAfterEveryChange)
{
    const QString projects = home.path() + "/.claude/projects";
    ClaudeTranscriptIndex kept;
    const auto incremental = [&] { return ClaudeProjectHistory::threads(kept, projects, "claude", {}); };
    const auto full = [&] {
        ClaudeTranscriptIndex fresh;
        return ClaudeProjectHistory::threads(fresh, projects, "claude", {});
    };
    const auto append = [](const QString& path, const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(text);
    };
    const auto stamp = [](const QString& path, qint64 seconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QFileDevice::FileModificationTime));
    };

    const QString a = transcript("a.jsonl", firstLine() + userLine(R"("first")"));
    const QString b = transcript("b.jsonl", firstLine(R"(\/work\/lib)") + userLine(R"("second")"), "-work-lib");
    const QString c = transcript("c.jsonl", firstLine() + userLine(R"("third")"));
    stamp(a, 1'700'000'000);
    ASSERT_EQ(incremental(), full());
    ASSERT_EQ(incremental().size(), 3);
    EXPECT_EQ(kept.filesRead(), 3);

    // Nothing changed: nothing is read, nor its size and date checked.
    const qint64 checked = kept.filesChecked();
    EXPECT_EQ(incremental(), full());
    EXPECT_EQ(kept.filesRead(), 3);
    EXPECT_EQ(kept.filesChecked(), checked);

    struct Change {
        const char* what;
        std::function<void()> make;
        qint64 reads;
    };
    const QList<Change> changes = {
        {"grown", [&] { append(a, R"({"type":"custom-title","customTitle":"renamed by title"})" "\n"); }, 1},
        {"new", [&] { transcript("d.jsonl", firstLine() + userLine(R"("fourth")")); }, 1},
        {"new folder", [&] { transcript("e.jsonl", firstLine(R"(\/work\/new)") + userLine(R"("fifth")"), "-work-new"); }, 1},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(c)); }, 0},
        {"renamed", [&] { ASSERT_TRUE(QFile::rename(b, QFileInfo(b).path() + "/b2.jsonl")); }, 1},
        {"truncated", [&] {
             QFile file(a);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(firstLine(R"(\/work\/moved)") + userLine(R"("shorter")"));
         }, 1},
        {"touched, same size", [&] { stamp(a, 1'800'000'000); }, 1},
        {"folder renamed", [&] { ASSERT_TRUE(QDir(projects).rename("-work-new", "-work-newer")); }, 1},
        {"folder replaced under its name", [&] {
             ASSERT_TRUE(QDir(projects + "/-work-newer").removeRecursively());
             transcript("f.jsonl", firstLine(R"(\/work\/newer)") + userLine(R"("sixth")"), "-work-newer");
         }, 1},
        {"link to a folder", [&] { ASSERT_TRUE(QFile::link(projects + "/-work-lib", projects + "/-work-lib-link")); }, 1},
        {"grown through the link's folder", [&] { append(QFileInfo(b).path() + "/b2.jsonl", R"({"type":"custom-title","customTitle":"linked"})" "\n"); }, 2},
        {"link removed", [&] { ASSERT_TRUE(QFile::remove(projects + "/-work-lib-link")); }, 0},
        {"folder removed", [&] { ASSERT_TRUE(QDir(home.path() + "/.claude/projects/-work-newer").removeRecursively()); }, 0},
        {"no longer a transcript", [&] { ASSERT_TRUE(QFile::rename(a, a + ".bak")); }, 0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        const qint64 before = kept.filesRead();
        change.make();
        const ThreadRecords records = incremental();
        EXPECT_EQ(records, full());
        EXPECT_EQ(kept.filesRead() - before, change.reads);
    }
    QStringList ids;
    for (const ThreadRecord& r : incremental())
        ids.append(r.threadID);
    EXPECT_EQ(ids, (QStringList{"claude:d", "claude:b2"}));

    // The folder gone altogether: nothing, and nothing kept.
    ASSERT_TRUE(QDir(projects).removeRecursively());
    EXPECT_TRUE(incremental().isEmpty());
}

// Only the project folders the kernel reported changed are looked at again: a refresh
// after one transcript grew checks the files of its folder and no other.
TEST_F(ClaudeHistoryTest, ARefreshLooksOnlyIntoTheFoldersThatChanged)
{
    const QString projects = home.path() + "/.claude/projects";
    for (int folder = 0; folder < 4; ++folder)
        for (int file = 0; file < 3; ++file)
            transcript(QStringLiteral("t%1-%2.jsonl").arg(folder).arg(file), firstLine() + userLine(R"("note")"),
                       QStringLiteral("-work-p%1").arg(folder));
    ClaudeTranscriptIndex kept;
    const auto list = [&] { return ClaudeProjectHistory::threads(kept, projects, "claude", {}); };
    ASSERT_EQ(list().size(), 12);
    const qint64 checked = kept.filesChecked();
    EXPECT_EQ(checked, 12);

    EXPECT_EQ(list().size(), 12);
    EXPECT_EQ(kept.filesChecked(), checked);

    QFile file(projects + "/-work-p2/t2-1.jsonl");
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(R"({"type":"custom-title","customTitle":"grown"})" "\n");
    file.close();
    const ThreadRecords records = list();
    EXPECT_EQ(kept.filesChecked() - checked, 3);
    EXPECT_EQ(kept.filesRead(), 13);
    const auto grown = std::find_if(records.begin(), records.end(),
                                    [](const ThreadRecord& r) { return r.threadID == "claude:t2-1"; });
    ASSERT_NE(grown, records.end());
    EXPECT_EQ(grown->name, QStringLiteral("grown"));
}

TEST_F(ClaudeHistoryTest, DesktopRecordsStandForTheirTranscripts)
{
    transcript("cli-1.jsonl", firstLine() + userLine(R"("by id")"));
    transcript("old-1.jsonl", firstLine() + userLine(R"("by prior id")"));
    transcript("arch-1.jsonl", firstLine() + userLine(R"("archived")"));
    transcript("same.jsonl", firstLine() + userLine(R"("Same title")"));
    transcript("desk.jsonl", R"({"entrypoint":"claude-desktop","cwd":"\/work\/app"})" "\n" + userLine(R"("unnamed")"));
    transcript("free.jsonl", firstLine() + userLine(R"("free")"));
    desktopRecord("a/one.json", R"({"sessionId": "local_1", "cliSessionId": "cli-1", "priorCliSessionIds": ["old-1"],
        "cwd": "/work/app", "title": "Desktop one", "createdAt": 1700000000000, "lastActivityAt": 1700000100000,
        "lastFocusedAt": 1700000050000})");
    desktopRecord("b/arch.json", R"({"sessionId": "local_2", "cliSessionId": "arch-1", "cwd": "/work/app",
        "lastActivityAt": 1, "isArchived": true})");
    desktopRecord("same.json", R"({"sessionId": "local_3", "cliSessionId": "zzz-other", "cwd": "/work/app/",
        "title": "Same title", "lastActivityAt": 1})");
    desktopRecord("bad.json", R"({"sessionId": "s", "cliSessionId": "c", "cwd": "/w", "lastActivityAt": "1"})");
    desktopRecord(".hidden/h.json", R"({"sessionId": "h", "cliSessionId": "h", "cwd": "/w", "lastActivityAt": 1})");
    desktopRecord("odd.json", R"({"sessionId": "x&y=1#f", "cliSessionId": "odd-cli-id", "cwd": "/w", "lastActivityAt": 1})");

    const ThreadRecords records = read();
    QStringList ids;
    for (const ThreadRecord& r : records)
        ids.append(r.threadID);
    // Transcripts first (only the free one), then the desktop records that are not archived.
    EXPECT_EQ(ids, (QStringList{"claude:free", "claude:cli-1", "claude:odd-cli-id", "claude:zzz-other"}));

    const ThreadRecord& one = records[1];
    EXPECT_EQ(one.name, QStringLiteral("Desktop one"));
    EXPECT_EQ(one.startedAt, nov14);
    EXPECT_EQ(one.lastActive, nov14.addSecs(100));
    EXPECT_EQ(one.focusedAt, nov14.addSecs(50));
    EXPECT_EQ(one.link, QUrl(QStringLiteral("claude://code/continue?session=local_1")));

    // No title: the conversation id's first 8 characters; an odd id cannot add query parts.
    const ThreadRecord& odd = records[2];
    EXPECT_EQ(odd.name, QStringLiteral("odd-cli-"));
    ASSERT_TRUE(odd.link.has_value());
    EXPECT_EQ(QUrlQuery(*odd.link).queryItemValue(QStringLiteral("session"), QUrl::FullyDecoded), QStringLiteral("x&y=1#f"));
    EXPECT_EQ(QUrlQuery(*odd.link).queryItems().size(), 1);
    EXPECT_FALSE(odd.link->hasFragment());
}

TEST_F(ClaudeHistoryTest, WithoutDesktopRecordsDesktopTranscriptsAreListed)
{
    transcript("desk.jsonl", R"({"entrypoint":"claude-desktop","cwd":"\/work\/app"})" "\n");
    ASSERT_EQ(read().size(), 1);
}

TEST_F(ClaudeHistoryTest, OtherProfilesUseTheirOwnIdAndNoDesktopRecords)
{
    home.write(".claude-work/projects/-x/t.jsonl", firstLine());
    home.write(".claude-work/settings.json", "{}");
    home.write(".config/Claude/claude-code-sessions/one.json",
               R"({"sessionId": "s", "cliSessionId": "t", "cwd": "/w", "lastActivityAt": 1})");
    const QList<ClaudeProfile> profiles = ClaudeProfile::discover(home.path());
    ASSERT_EQ(profiles.size(), 2);
    const ThreadRecords records = ProjectCatalog::claudeSource(profiles[1]);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].providerID, QStringLiteral("claude-work"));
    EXPECT_EQ(records[0].threadID, QStringLiteral("claude:t"));
}
