#include "CaptureFixture.h"

#include "input/NoteSound.h"
#include "platform/Logging.h"
#include "platform/testing/RecordingSounds.h"
#include "platform/testing/RecordingSyntheticKeys.h"
#include "notes/NoteJson.h"
#include "input/ModifierMasks.h"
#include "support/PlatformPrinters.h"
#include "capture/CapturePrinters.h"
#include "notes/NotePrinters.h"

#include <X11/keysym.h>

using capture::CaptureController;
using Failure = CaptureController::Failure;
using Chord = platform::RecordingSyntheticKeys::Chord;

namespace {

const QList<platform::Pasteboard::Representation> userClipboard{
    {QStringLiteral("text/plain"), QByteArrayLiteral("the user's clipboard")},
    {QStringLiteral("text/html"), QByteArrayLiteral("<b>the user's clipboard</b>")},
};

QList<platform::Pasteboard::Representation> textOnly(const char* text)
{
    return {{QStringLiteral("text/plain"), QByteArray(text)}};
}

using CaptureControllerTest = CaptureFixture;

TEST_F(CaptureControllerTest, SelectionOfTheAppInFrontBecomesASavedNote)
{
    platform::TestLogSink log;
    selection.owner = editor.window;
    selection.selected = QStringLiteral("  keep the blanks \n");
    NoteScope scope{QStringLiteral("claude"), QStringLiteral("Claude")};
    std::optional<CaptureController::FrontmostApp> asked;
    controller().scopeOfFrontmost = [&](const CaptureController::FrontmostApp& app) {
        asked = app;
        return std::optional<NoteScope>(scope);
    };
    controller().sound = input::NoteSound::pop;

    controller().capture();

    ASSERT_EQ(captured.size(), 1);
    EXPECT_TRUE(failures.isEmpty());
    const Note& note = captured.first();
    EXPECT_EQ(note.text, QStringLiteral("  keep the blanks \n"));
    ASSERT_TRUE(note.captureMetadata);
    EXPECT_EQ(note.captureMetadata->sourceApp, QStringLiteral("Gedit"));
    EXPECT_EQ(note.captureMetadata->sourceBundleIdentifier, QStringLiteral("Gedit"));
    EXPECT_EQ(note.captureMetadata->method, CaptureMetadata::Method::accessibility);
    EXPECT_EQ(note.providerID, QStringLiteral("claude"));
    EXPECT_EQ(asked, (CaptureController::FrontmostApp{QStringLiteral("Gedit"), QStringLiteral("Gedit"), 501}));
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("bell")});
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_FALSE(controller().isCapturing());
    // Saved at once, not after the save delay.
    QFile file(store().documentPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(NoteJson::decodeDocument(file.readAll()).notes, store().notes());
    EXPECT_TRUE(log.contains(QStringLiteral("captured 19 characters from Gedit via accessibility")));
    EXPECT_FALSE(log.contains(QStringLiteral("keep the blanks")));
}

TEST_F(CaptureControllerTest, GuardsEndTheCaptureBeforeAnythingIsRead)
{
    struct Case {
        const char* name;
        std::function<void(CaptureRig&)> arrange;
        Failure expected;
    };
    const Case cases[] = {
        {"not trusted", [](CaptureRig& f) { f.trusted = false; }, Failure::notTrusted},
        {"own panel has the keyboard", [](CaptureRig& f) { f.ownPanel = true; }, Failure::ownPanel},
        {"unreadable document",
         [](CaptureRig& f) {
             QDir().mkpath(f.m_dir.filePath(QStringLiteral("Workspace")));
             QFile file(f.m_dir.filePath(QStringLiteral("Workspace/document.json")));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not json");
         },
         Failure::storageUnavailable},
        {"fallback off and nothing selected",
         [](CaptureRig& f) { f.controller().usesClipboardFallback = false; }, Failure::nothingSelected},
        {"fallback off and only blanks selected",
         [](CaptureRig& f) {
             f.selection.owner = editor.window;
             f.selection.selected = QStringLiteral(" \n\t ");
             f.controller().usesClipboardFallback = false;
         },
         Failure::nothingSelected},
    };
    for (const Case& c : cases) {
        CaptureRig f;
        f.selection.owner = terminal.window; // a selection in a window that is not in front
        f.selection.selected = QStringLiteral("not this");
        c.arrange(f);
        f.controller().capture();
        EXPECT_EQ(f.failures, QList<Failure>{c.expected}) << c.name;
        EXPECT_TRUE(f.captured.isEmpty()) << c.name;
        EXPECT_TRUE(f.keys.posted.isEmpty()) << c.name;
        EXPECT_FALSE(f.controller().isCapturing()) << c.name;
        EXPECT_EQ(f.pasteboard.writes, 0) << c.name;
    }
}

TEST_F(CaptureControllerTest, FallbackCopiesReadsAndPutsTheClipboardBack)
{
    selection.owner = editor.window;
    selection.selected = QStringLiteral("   "); // blanks count as nothing
    answerCopyWith(textOnly("copied words"));

    controller().capture();

    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_c, kControl})});
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first().text, QStringLiteral("copied words"));
    EXPECT_EQ(captured.first().captureMetadata->method, CaptureMetadata::Method::clipboard);
    EXPECT_EQ(pasteboard.contents, userClipboard);
    EXPECT_FALSE(fallback.isInFlight());
}

TEST_F(CaptureControllerTest, AClipboardThatCouldNotBeSavedIsNotClearedAfterTheCopy)
{
    pasteboard.unanswered = true; // its owner answers no request
    keys.onPost = [this](const Chord&) {
        pasteboard.unanswered = false; // the application in front takes the clipboard over
        pasteboard.write(textOnly("copied words"));
    };

    controller().capture();

    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first().text, QStringLiteral("copied words"));
    EXPECT_EQ(pasteboard.contents, textOnly("copied words"));
    EXPECT_EQ(pasteboard.writes, 1); // the copy's own
}

TEST_F(CaptureControllerTest, TheCopyWaitsUntilEveryModifierIsUp)
{
    windows.active = platform::AppWindow{33, 503, QStringLiteral("kitty"), QStringLiteral("kitty")};
    keys.held = kShift; // the second tap of Shift is still down
    answerCopyWith(textOnly("ls -la"));

    controller().capture();
    EXPECT_TRUE(keys.posted.isEmpty());
    advance(100);
    EXPECT_TRUE(keys.posted.isEmpty());
    keys.held = 0;
    advance(25);

    EXPECT_EQ(keys.posted, QList<Chord>{(Chord{XK_c, kControl | kShift})});
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first().captureMetadata->sourceApp, QStringLiteral("kitty"));

    // A modifier held for good: no copy at all.
    keys.posted.clear();
    keys.held = kControl;
    controller().capture();
    advance(int(input::ClipboardFallback::releaseWait.count()));
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(failures, QList<Failure>{Failure::nothingSelected});
}

// A terminal gets its own copy chord only where its default bindings take that chord
// whatever is selected; the others are read through their selection alone.
TEST_F(CaptureControllerTest, TerminalsAreSentOnlyACopyChordTheyTakeThemselves)
{
    constexpr unsigned int kAlt = 8;
    struct Case {
        const char* appClass;
        const char* instance;
        QList<Chord> posted;
    };
    const Case cases[] = {
        {"XTerm", "xterm", {}},
        {"UXTerm", "uxterm", {}},
        {"URxvt", "urxvt", {{XK_c, kControl | kAlt}}},
        {"st-256color", "st-256color", {{XK_c, kControl | kShift}}},
        {"kitty", "kitty", {{XK_c, kControl | kShift}}},
        {"Alacritty", "Alacritty", {{XK_c, kControl | kShift}}},
        {"konsole", "konsole", {}},
        {"Gnome-terminal", "gnome-terminal-server", {}},
        {"Xfce4-terminal", "xfce4-terminal", {}},
        {"Terminator", "terminator", {}},
        {"Tilix", "tilix", {}},
        {"foot", "foot", {}}, // a terminal whose bindings are not in the table
    };
    for (const Case& c : cases) {
        CaptureRig f;
        f.windows.active = platform::AppWindow{44, 504, QString::fromLatin1(c.appClass), QString::fromLatin1(c.instance)};
        f.controller().capture();
        f.advance(int(input::ClipboardFallback::defaultDeadline.count()) + 25);
        EXPECT_EQ(f.keys.posted, c.posted) << c.appClass;
        EXPECT_EQ(f.failures, QList<Failure>{c.posted.isEmpty() ? Failure::nothingSelectedInTerminal : Failure::nothingSelected})
            << c.appClass;
        EXPECT_EQ(f.pasteboard.writes, 0) << c.appClass;
    }
}

TEST_F(CaptureControllerTest, TheSelectionOfATerminalIsReadWithoutAKey)
{
    windows.active = terminal;
    selection.owner = terminal.window;
    selection.selected = QStringLiteral("make test");
    controller().capture();
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first().text, QStringLiteral("make test"));
    EXPECT_TRUE(keys.posted.isEmpty());
}

TEST_F(CaptureControllerTest, NoCopyWhileAnotherProgramHoldsTheKeyboard)
{
    platform::TestLogSink log;
    keys.grabbedElsewhere = true; // a password prompt or a screen lock
    answerCopyWith(textOnly("secret"));
    controller().capture();
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(failures, QList<Failure>{Failure::nothingSelected});
    EXPECT_EQ(pasteboard.contents, userClipboard);
    EXPECT_TRUE(log.contains(QStringLiteral("another program holds the keyboard")));
}

TEST_F(CaptureControllerTest, AnAppThatIgnoresTheCopyLeavesTheClipboardUntouched)
{
    controller().capture();
    advance(375);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(controller().isCapturing());

    // Meanwhile a second capture is refused.
    controller().capture();
    EXPECT_EQ(failures, QList<Failure>{Failure::busy});

    advance(25);
    EXPECT_EQ(failures, (QList<Failure>{Failure::busy, Failure::nothingSelected}));
    EXPECT_EQ(pasteboard.writes, 0);
    EXPECT_EQ(pasteboard.textReads, 0);
    EXPECT_FALSE(controller().isCapturing());
    EXPECT_EQ(timers.count(), 0);
}

TEST_F(CaptureControllerTest, FallbackResultsThatMakeNoNote)
{
    struct Case {
        const char* name;
        std::function<void(CaptureRig&)> arrange;
        QList<platform::Pasteboard::Representation> clipboardAfter;
    };
    const Case cases[] = {
        {"only an image was copied",
         [](CaptureRig& f) { f.answerCopyWith({{QStringLiteral("image/png"), QByteArrayLiteral("png")}}); },
         userClipboard},
        {"another program writes while the text is read",
         [](CaptureRig& f) {
             f.answerCopyWith(textOnly("  "));
             f.pasteboard.onTextRead = [&f] {
                 f.pasteboard.onTextRead = nullptr;
                 f.pasteboard.setText(QStringLiteral("someone else"));
             };
         },
         textOnly("someone else")},
        {"the user switched applications during the copy",
         [](CaptureRig& f) {
             f.keys.onPost = [&f](const Chord&) {
                 f.pasteboard.setText(QStringLiteral("from the editor"));
                 f.windows.active = terminal;
             };
         },
         userClipboard},
        {"the copy could not be posted", [](CaptureRig& f) { f.keys.refuse = true; }, userClipboard},
    };
    for (const Case& c : cases) {
        CaptureRig f;
        c.arrange(f);
        f.controller().capture();
        EXPECT_EQ(f.failures, QList<Failure>{Failure::nothingSelected}) << c.name;
        EXPECT_TRUE(f.store().notes().isEmpty()) << c.name;
        EXPECT_EQ(f.pasteboard.contents, c.clipboardAfter) << c.name;
        EXPECT_FALSE(f.controller().isCapturing()) << c.name;
        EXPECT_TRUE(f.sounds.played.isEmpty()) << c.name;
    }
}

TEST_F(CaptureControllerTest, WithoutAnAppInFrontTheCurrentScopeIsUsed)
{
    platform::TestLogSink log;
    windows.active.reset();
    answerCopyWith(textOnly("words"));
    const NoteScope current{QStringLiteral("codex"), QStringLiteral("Codex")};
    controller().currentScope = [&] { return current; };
    controller().scopeOfFrontmost = [](const CaptureController::FrontmostApp&) -> std::optional<NoteScope> {
        ADD_FAILURE() << "asked without an app";
        return std::nullopt;
    };
    controller().capture();
    ASSERT_EQ(captured.size(), 1);
    EXPECT_EQ(captured.first().providerID, QStringLiteral("codex"));
    EXPECT_FALSE(captured.first().captureMetadata->sourceApp);
    EXPECT_TRUE(log.contains(QStringLiteral("captured 5 characters from ? via clipboard")));
}

TEST_F(CaptureControllerTest, AFailedSaveKeepsTheNoteAndSaysSo)
{
    WorkspaceStore& s = store();
    s.addNote(QStringLiteral("first"), std::nullopt, {}, NoteScope{}, clock.now());
    ASSERT_TRUE(s.flushNow());
    QFile file(s.documentPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"edited elsewhere\": true}");
    file.close();
    selection.owner = editor.window;
    selection.selected = QStringLiteral("second");

    controller().capture();

    EXPECT_EQ(failures, QList<Failure>{Failure::storageUnavailable});
    EXPECT_TRUE(captured.isEmpty());
    EXPECT_EQ(s.notes().size(), 2);
    EXPECT_TRUE(sounds.played.isEmpty());
}

TEST(NoteSoundTest, RawValuesTitlesAndPlaying)
{
    EXPECT_EQ(input::allNoteSounds().size(), 6);
    for (const input::NoteSound sound : input::allNoteSounds())
        EXPECT_EQ(input::noteSoundFromRawValue(input::rawValue(sound)), sound);
    EXPECT_EQ(input::title(input::NoteSound::morse), QStringLiteral("Morse"));
    EXPECT_FALSE(input::noteSoundFromRawValue(QStringLiteral("Tink")));
    EXPECT_FALSE(input::noteSoundFromRawValue(QString()));
    platform::RecordingSounds sounds;
    input::play(input::NoteSound::none, sounds);
    input::play(input::NoteSound::tink, sounds);
    EXPECT_EQ(sounds.played, QStringList{QStringLiteral("message")});
}

} // namespace
