// The real executable killed (SIGKILL) while someone types steadily into the notes panel, with
// real key events from another X client (XTest): in the composer and in an edit of a note in
// place. After each kill, at most the last second of typing is missing from disk, and the next
// launch gives the text back: the composer holds it (the typing goes on after it), and the edit
// is open again on its note with the keyboard in it (the typing goes on, Return saves it).

#include "core/UserDefaults.h"
#include "notes/NoteJson.h"
#include "settings/Updater.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

QString run(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool waitUntil(const std::function<bool()>& condition, int milliseconds = 30000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

class Keyboard {
public:
    Keyboard() : m_display(XOpenDisplay(nullptr)) {}
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }
    void press(const char* keysym)
    {
        const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

// The app with the notes panel opening by itself, on the temporary home.
class Launch {
public:
    // log: where the app's own messages go (none: nowhere).
    explicit Launch(const QString& log = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.insert(QStringLiteral("TALLYVANE_DEMO_WORKSPACE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false"));
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(log.isEmpty() ? QProcess::nullDevice() : log);
        m_process.start(QStringLiteral(TV_TALLYVANE_EXE), {});
    }
    ~Launch() { kill(); }
    bool started() { return m_process.waitForStarted(10000); }
    // The notes panel, on screen and holding the keyboard focus.
    bool panelHasFocus()
    {
        return waitUntil([&] {
            const QString windows = run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                         QString::number(m_process.processId()), QStringLiteral("--name"),
                                         QStringLiteral("^Tallyvane$")});
            if (windows.isEmpty())
                return false;
            m_panel = windows.split(QLatin1Char('\n')).first();
            if (run({QStringLiteral("getwindowfocus")}) != m_panel)
                run({QStringLiteral("windowactivate"), m_panel});
            return run({QStringLiteral("getwindowfocus")}) == m_panel;
        });
    }
    // Clicks the list's last row, `above` px above the panel's bottom edge.
    bool clickNote(int above, int clicks)
    {
        const QString shell = run({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), m_panel});
        int x = -1, y = -1, height = -1;
        for (const QString& line : shell.split(QLatin1Char('\n'))) {
            const QStringList pair = line.split(QLatin1Char('='));
            if (pair.size() != 2)
                continue;
            if (pair.at(0) == QLatin1String("X"))
                x = pair.at(1).toInt();
            else if (pair.at(0) == QLatin1String("Y"))
                y = pair.at(1).toInt();
            else if (pair.at(0) == QLatin1String("HEIGHT"))
                height = pair.at(1).toInt();
        }
        if (x < 0 || y < 0 || height <= 0)
            return false;
        run({QStringLiteral("mousemove"), QString::number(x + 120), QString::number(y + height - above),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(clicks), QStringLiteral("--delay"),
             QStringLiteral("80"), QStringLiteral("1")});
        return true;
    }
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
    QString m_panel;
};

ComposerDraft draftOnDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return NoteJson::decodeDraft(file.readAll());
    } catch (...) {
        return {};
    }
}

struct Typing {
    QString typed;         // everything sent, in order
    int keysBeforeKill = 0;  // keys sent more than a second before the kill
};

// Types letters every `interval` ms for about `duration` ms, then kills the app.
Typing typeThenKill(Keyboard& keys, Launch& app, int interval, int duration, char first)
{
    Typing typing;
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAt;
    for (int i = 0; clock.elapsed() < duration; ++i) {
        const char letter = char(first + i % 26);
        const char keysym[2] = {letter, 0};
        keys.press(keysym);
        typing.typed += QLatin1Char(letter);
        sentAt << clock.elapsed();
        // Typing speed: the pace of the keys is what is under test, not a wait for a state.
        QThread::msleep(interval);
    }
    const qint64 killedAt = clock.elapsed();
    app.kill();
    for (const qint64 at : sentAt)
        typing.keysBeforeKill += at <= killedAt - 1000 ? 1 : 0;
    return typing;
}

class DraftKillTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the X display of the test script";
        std::unique_ptr<QSettings> defaults = openUserDefaults();
        defaults->setValue(QStringLiteral("hasLaunchedBefore"), true);
        defaults->setValue(QStringLiteral("lastSeenVersion"), appVersion());
        defaults->sync();
        ASSERT_TRUE(keys.isOpen());
    }
    QString workspace() const { return home.path() + QStringLiteral("/.local/share/com.orvale.tallyvane/Workspace"); }
    QString draftPath() const { return workspace() + QStringLiteral("/composer-draft.json"); }

    TempHome home;
    Keyboard keys;
    const int intervals[3] = {110, 200, 110};
};

} // namespace

TEST_F(DraftKillTest, TheComposersTypingSurvivesAKillButForItsLastSecond)
{
    QString kept;
    for (int round = 0; round < 3; ++round) {
        Launch app;
        ASSERT_TRUE(app.started()) << round;
        ASSERT_TRUE(app.panelHasFocus()) << round;
        // The first key shows the composer has the keyboard; with the text of the last run in
        // it, the key comes after that text.
        keys.press("x");
        ASSERT_TRUE(waitUntil([&] { return draftOnDisk(draftPath()).text == kept + QStringLiteral("x"); }))
            << round << " on disk: " << draftOnDisk(draftPath()).text.toStdString() << " kept: " << kept.toStdString();
        const QString before = kept + QStringLiteral("x");
        const Typing typing = typeThenKill(keys, app, intervals[round], 2600, 'a');
        const QString onDisk = draftOnDisk(draftPath()).text;
        ASSERT_TRUE(onDisk.startsWith(before)) << round << " " << onDisk.toStdString();
        const QString saved = onDisk.mid(before.size());
        EXPECT_TRUE(typing.typed.startsWith(saved)) << round << " " << saved.toStdString();
        EXPECT_GE(saved.size(), typing.keysBeforeKill)
            << round << ": " << saved.size() << " of " << typing.typed.size() << " keys on disk at "
            << intervals[round] << " ms a key";
        kept = onDisk;
    }
}

TEST_F(DraftKillTest, AnEditInPlaceSurvivesAKillAndOpensAgainOnItsNote)
{
    Note note;
    note.id = QUuid::createUuid();
    note.text = QStringLiteral("base");
    note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc().addSecs(-60);
    note.captureMetadata = CaptureMetadata{};
    WorkspaceDocument document;
    document.revision = 1;
    document.notes = {note};
    ASSERT_TRUE(QDir().mkpath(workspace()));
    {
        QFile file(workspace() + QStringLiteral("/document.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(NoteJson::encodeDocument(document));
    }
    const auto editOnDisk = [&]() -> std::optional<NoteEditDraft> { return draftOnDisk(draftPath()).editing; };
    const auto noteOnDisk = [&]() -> QString {
        QFile file(workspace() + QStringLiteral("/document.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        try {
            return NoteJson::decodeDocument(file.readAll()).notes.value(0).text;
        } catch (...) {
            return {};
        }
    };
    // The note's text on disk, as the rounds change it.
    QString current = note.text;

    // The edit of the last run is open again on its note: Escape, which ends an open edit
    // before anything else, lets its kept text go; the note itself was never changed by it.
    const auto offeredBack = [&](int round) {
        Launch app;
        ASSERT_TRUE(app.started()) << round;
        ASSERT_TRUE(app.panelHasFocus()) << round;
        const std::optional<NoteEditDraft> kept = editOnDisk();
        ASSERT_TRUE(kept) << round;
        EXPECT_EQ(kept->noteID, note.id) << round;
        keys.press("Escape");
        ASSERT_TRUE(waitUntil([&] { return !editOnDisk(); })) << round;
        EXPECT_EQ(noteOnDisk(), current) << round;
    };
    // The edit of the last run is open again on its note and holds the keyboard, the caret
    // after its text: keys typed at once go on from there, and Return puts the whole text in
    // the note on disk.
    const auto typedOnAndCommitted = [&](int round) {
        Launch app;
        ASSERT_TRUE(app.started()) << round;
        ASSERT_TRUE(app.panelHasFocus()) << round;
        const std::optional<NoteEditDraft> kept = editOnDisk();
        ASSERT_TRUE(kept) << round;
        ASSERT_EQ(kept->noteID, note.id) << round;
        ASSERT_TRUE(kept->text.startsWith(current)) << round;
        // One key first: it is the edit's, not the composer's.
        keys.press("k");
        ASSERT_TRUE(waitUntil([&] {
            const std::optional<NoteEditDraft> edit = editOnDisk();
            return edit && edit->text == kept->text + QStringLiteral("k");
        })) << round << " edit: " << (editOnDisk() ? editOnDisk()->text.toStdString() : std::string("none"))
            << " composer: " << draftOnDisk(draftPath()).text.toStdString();
        QString more = QStringLiteral("k");
        for (const char* letter : {"l", "m", "n"}) {
            keys.press(letter);
            more += QLatin1String(letter);
        }
        const QString whole = kept->text + more;
        ASSERT_TRUE(waitUntil([&] { return editOnDisk() && editOnDisk()->text == whole; }))
            << round << " edit: " << (editOnDisk() ? editOnDisk()->text.toStdString() : std::string("none"));
        keys.press("Return");
        ASSERT_TRUE(waitUntil([&] { return noteOnDisk() == whole && !editOnDisk(); }))
            << round << " note: " << noteOnDisk().toStdString() << " expected: " << whole.toStdString();
        EXPECT_TRUE(draftOnDisk(draftPath()).text.isEmpty()) << round;
        current = whole;
    };
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            typedOnAndCommitted(round);
        Launch app;
        ASSERT_TRUE(app.started()) << round;
        ASSERT_TRUE(app.panelHasFocus()) << round;
        // A click on the note, the last row of the list just above the composer, selects it
        // (the send row then comes in below the list and moves the row up, under where a second
        // click would land), and Return edits the selected note. The editor takes the keyboard
        // a moment after it opens: a key is sent again until one reaches it.
        ASSERT_TRUE(app.clickNote(140, 1)) << round;
        keys.press("Return");
        QString before;
        for (int attempt = 0; attempt < 20 && before.isEmpty(); ++attempt) {
            keys.press("x");
            waitUntil([&] {
                const std::optional<NoteEditDraft> edit = editOnDisk();
                if (edit && edit->noteID == note.id && edit->text.startsWith(current + QStringLiteral("x")))
                    before = edit->text;
                return !before.isEmpty();
            }, 1500);
        }
        ASSERT_FALSE(before.isEmpty()) << round << " composer: " << draftOnDisk(draftPath()).text.toStdString();
        EXPECT_EQ(before.mid(current.size()), QString(before.size() - current.size(), QLatin1Char('x'))) << round;
        const Typing typing = typeThenKill(keys, app, intervals[round], 2600, 'a');
        const std::optional<NoteEditDraft> edit = editOnDisk();
        ASSERT_TRUE(edit) << round;
        EXPECT_EQ(edit->noteID, note.id);
        ASSERT_TRUE(edit->text.startsWith(before)) << round << " " << edit->text.toStdString();
        const QString saved = edit->text.mid(before.size());
        EXPECT_TRUE(typing.typed.startsWith(saved)) << round << " " << saved.toStdString();
        EXPECT_GE(saved.size(), typing.keysBeforeKill)
            << round << ": " << saved.size() << " of " << typing.typed.size() << " keys on disk at "
            << intervals[round] << " ms a key";
    }
    offeredBack(3);
}

// The first notes typed on a home with no workspace folder yet: each one is on disk once
// Return is pressed, the draft that held it is emptied, and no save error is raised (the
// banner's message goes to the log with it).
TEST_F(DraftKillTest, TheFirstNotesTypedOnAFreshHomeAreSavedWithNoError)
{
    ASSERT_FALSE(QFileInfo::exists(workspace()));
    const QString log = home.path() + QStringLiteral("/app.log");
    const auto logText = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const auto notesOnDisk = [&]() -> QStringList {
        QFile file(workspace() + QStringLiteral("/document.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        try {
            QStringList texts;
            for (const Note& note : NoteJson::decodeDocument(file.readAll()).notes)
                texts << note.text;
            return texts;
        } catch (...) {
            return {};
        }
    };
    Launch app(log);
    ASSERT_TRUE(app.started());
    ASSERT_TRUE(app.panelHasFocus());
    QStringList typed;
    for (int round = 0; round < 3; ++round) {
        const QString text = QStringLiteral("note") + QString::number(round);
        for (const QChar c : text) {
            const QByteArray keysym = QString(c).toLatin1();
            keys.press(keysym.constData());
        }
        ASSERT_TRUE(waitUntil([&] { return draftOnDisk(draftPath()).text == text; }))
            << round << " draft: " << draftOnDisk(draftPath()).text.toStdString();
        keys.press("Return");
        typed << text;
        ASSERT_TRUE(waitUntil([&] {
            QStringList onDisk = notesOnDisk();
            onDisk.sort();
            return onDisk == typed && draftOnDisk(draftPath()).text.isEmpty();
        })) << round << " notes: " << notesOnDisk().join(QLatin1Char(',')).toStdString()
            << " draft: " << draftOnDisk(draftPath()).text.toStdString();
        EXPECT_FALSE(logText().contains(QLatin1String("save failed"))) << round << logText().toStdString();
        EXPECT_FALSE(logText().contains(QLatin1String("not saved"))) << round << logText().toStdString();
    }
}
