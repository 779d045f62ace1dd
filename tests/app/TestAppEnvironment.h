#pragma once

#include "app/AppDelegate.h"
#include "platform/testing/TestServices.h"

#include <QProcessEnvironment>
#include <QSettings>
#include <QString>

// The composed app's environment as a test launches it: the test's own services, home and
// defaults, none of the test process's variables, the ledger inside the home, and no sound.
// A test changes what it needs after.
inline AppEnvironment testAppEnvironment(const platform::TestServices& services, const QString& home, QSettings* defaults)
{
    AppEnvironment env;
    env.services = services.services();
    env.variables = QProcessEnvironment();
    env.home = home;
    env.defaults = defaults;
    env.ledgerPath = home + QStringLiteral("/Ledger/ledger.json");
    env.beep = [] {};
    return env;
}
