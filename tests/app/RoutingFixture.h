#pragma once

// What the capture and send routing tests share: the platform doubles, a notch, the
// preferences and a notes store in a temporary home.

#include "TestAppEnvironment.h"
#include "app/AppDelegate.h"
#include "core/Preferences.h"
#include "input/AccessibilityPermission.h"
#include "notch/NotchViewModel.h"
#include "notch/NotchWindowController.h"
#include "platform/testing/TestServices.h"
#include "core/UserDefaults.h"
#include "support/TempHome.h"
#include "notes/WorkspaceStore.h"

#include <gtest/gtest.h>

#include <QSettings>

struct RoutingRig {
    TempHome home;
    platform::TestServices services;
    std::unique_ptr<QSettings> defaults = openUserDefaults(home.path() + QStringLiteral("/defaults.json"));
    Preferences preferences{*defaults, *services.autostart};
    bool trusted = true;
    input::AccessibilityPermission permission{[this] { return trusted; }};
    NotchWindowController notch{{*services.overlay, *services.timers, *services.clock, *services.desktopSettings, {}, {}}};
    WorkspaceStore store{home.path() + QStringLiteral("/Workspace"), *services.timers, services.clock};

    // The composed app over the same doubles, home and preferences file; it builds its own
    // components.
    AppEnvironment appEnvironment() const
    {
        return testAppEnvironment(services, home.path(), defaults.get());
    }

    std::optional<NotchMoment> moment() const { return notch.model()->moment(); }
    QString title() const { return moment() ? moment()->title : QString(); }
    QString detail() const { return moment() && moment()->detail ? *moment()->detail : QString(); }

    static AgentSession session(const char* id, const char* name, const char* thread, std::optional<qint32> pid,
                                std::optional<QString> path = std::nullopt)
    {
        AgentSession s;
        s.id = QString::fromLatin1(id);
        s.name = QString::fromLatin1(name);
        s.threadID = QString::fromLatin1(thread);
        s.pid = pid;
        s.projectPath = std::move(path);
        s.since = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
        return s;
    }
};
