#pragma once

// A capture controller over doubles: a desktop with two windows, a PRIMARY selection, an
// in-memory clipboard, recorded key presses and sounds, a real workspace store in a
// temporary folder, and hand-driven time.

#include "input/AccessibilityPermission.h"
#include "capture/CaptureController.h"
#include "input/ClipboardFallback.h"
#include "platform/Clock.h"
#include "platform/FrontWindow.h"
#include "platform/Pasteboard.h"
#include "platform/PrimarySelection.h"
#include "platform/Sounds.h"
#include "platform/SyntheticKeys.h"
#include "platform/Timers.h"
#include "platform/testing/FakeFrontWindow.h"
#include "platform/testing/FakePrimarySelection.h"
#include "platform/testing/ManualClock.h"
#include "platform/testing/ManualTimerSource.h"
#include "platform/testing/MemoryPasteboard.h"
#include "platform/testing/RecordingSounds.h"
#include "platform/testing/RecordingSyntheticKeys.h"
#include "notes/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

struct CaptureRig {
    static inline const platform::AppWindow editor{11, 501, QStringLiteral("Gedit"), QStringLiteral("gedit")};
    static inline const platform::AppWindow terminal{22, 502, QStringLiteral("XTerm"), QStringLiteral("xterm")};

    CaptureRig()
    {
        windows.active = editor;
        pasteboard.setText(QStringLiteral("the user's clipboard"));
        pasteboard.contents.append({QStringLiteral("text/html"), QByteArrayLiteral("<b>the user's clipboard</b>")});
        pasteboard.writes = 0;
    }

    WorkspaceStore& store()
    {
        if (!m_store)
            m_store = std::make_unique<WorkspaceStore>(m_dir.filePath(QStringLiteral("Workspace")), timers, sharedClock);
        return *m_store;
    }

    capture::CaptureController& controller()
    {
        if (!m_controller) {
            m_controller = std::make_unique<capture::CaptureController>(capture::CaptureController::Services{
                store(), permission, reader, fallback, sounds, clock,
                [this] { return capture::CaptureController::frontmostApp(windows); },
                [this] { return ownPanel; }});
            m_controller->onCaptured = [this](const Note& note) { captured.append(note); };
            m_controller->onFailed = [this](capture::CaptureController::Failure f) { failures.append(f); };
        }
        return *m_controller;
    }

    // The application in front answers a copy by putting this on the clipboard.
    void answerCopyWith(const QList<platform::Pasteboard::Representation>& contents)
    {
        keys.onPost = [this, contents](const platform::RecordingSyntheticKeys::Chord&) { pasteboard.write(contents); };
    }

    // Lets the clipboard poll run for this long.
    void advance(int ms)
    {
        for (int t = 0; t < ms; t += 25) {
            clock.advance(25);
            timers.fire(input::ClipboardFallback::pollInterval);
        }
    }

    QTemporaryDir m_dir;
    std::shared_ptr<platform::ManualClock> sharedClock = std::make_shared<platform::ManualClock>();
    platform::ManualClock& clock = *sharedClock;
    platform::ManualTimerSource timers;
    platform::FakeFrontWindow windows;
    platform::FakePrimarySelection selection;
    platform::MemoryPasteboard pasteboard;
    platform::RecordingSyntheticKeys keys;
    platform::RecordingSounds sounds;
    bool trusted = true;
    bool ownPanel = false;
    input::AccessibilityPermission permission{[this] { return trusted; }};
    capture::PrimarySelectionReader reader{windows, selection};
    input::ClipboardFallback fallback{{pasteboard, keys, windows, timers, clock}};
    std::unique_ptr<WorkspaceStore> m_store;
    std::unique_ptr<capture::CaptureController> m_controller;
    QList<Note> captured;
    QList<capture::CaptureController::Failure> failures;
};

class CaptureFixture : public ::testing::Test, public CaptureRig {};
