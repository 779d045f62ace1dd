#pragma once

// Shared pieces of the settings tests: preferences over a temporary defaults
// file with a fake autostart, a pinned font, providers as the usage store lists
// them, and a check that a page lays out without overlap.

#include "core/Preferences.h"
#include "platform/Autostart.h"
#include "platform/testing/FakeAutostart.h"
#include "core/UserDefaults.h"
#include "usage/UsageProvider.h"

#include <QFontDatabase>
#include <QImage>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace settingstest {

// English texts and DejaVu Sans, so text widths are the same everywhere.
class FontEnvironment : public testing::Environment {
public:
    void SetUp() override;
};

class PreferencesFixture : public ::testing::Test {
protected:
    PreferencesFixture();
    // Preferences made again on the same file, as after a relaunch.
    std::unique_ptr<Preferences> reopen();
    QVariant stored(const QString& key) const;

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    platform::FakeAutostart m_autostart;
    std::unique_ptr<Preferences> m_preferences;
};

ProviderSummary provider(const QString& id, const QString& name, std::optional<ProviderAccount> account = {},
                         SignInRoute route = SignInRoute::terminal(QStringLiteral("claude"), QStringLiteral("Claude")));
ProviderAccount account(const QString& label, std::optional<QUrl> manage = {});

// Laid out at this size, then checked: faults of overlap, cut text or reach outside.
QStringList layoutFaultsAt(QWidget& widget, const QSize& size);
// Saves the widget drawn at twice its size under the build folder.
void savePng(QWidget& widget, const QString& name);

} // namespace settingstest
