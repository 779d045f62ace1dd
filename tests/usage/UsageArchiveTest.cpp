#include "usage/UsageArchive.h"

#include "core/UserDefaults.h"
#include "usage/UsagePrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>


#include <gtest/gtest.h>

namespace {

class ArchiveTest : public ::testing::Test {
protected:
    ArchiveTest() : defaults(openUserDefaults(dir.path() + QStringLiteral("/defaults.json"))), archive(*defaults) {}

    void store(const char* json) { defaults->setValue(QStringLiteral("lastGoodReadings"), QByteArray(json)); }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> defaults;
    UsageArchive archive;
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, QTimeZone::utc());
};

ProviderSnapshot reading(QString id, QStringList windowIDs)
{
    ProviderSnapshot s;
    s.id = id;
    s.displayName = id.toUpper();
    s.glyph = ProviderGlyph::OpenAI;
    s.fidelity = Fidelity::Derived;
    s.status = ProviderStatus::ok();
    for (const QString& w : windowIDs) {
        LimitWindow window;
        window.id = w;
        window.label = w;
        window.usedFraction = 0.5;
        s.windows.append(window);
    }
    return s;
}

} // namespace

TEST_F(ArchiveTest, FreshInstallIsEmpty)
{
    EXPECT_TRUE(archive.load().isEmpty());
    EXPECT_FALSE(archive.backoffUntil(QStringLiteral("codex"), now));
}

TEST_F(ArchiveTest, RoundTripComesBackStale)
{
    ProviderSnapshot s = reading(QStringLiteral("claude"), {QStringLiteral("session"), QStringLiteral("weekly")});
    s.headlineID = QStringLiteral("weekly");
    s.windows[0].resetsAt = now.addSecs(3600);
    s.windows[1].remaining = 12;
    s.block = UsageBlock{QStringLiteral("blocked"), std::nullopt};
    s.canSignInByClick = true;
    const QDateTime fetchedAt = now.addMSecs(250);
    archive.save({{s.id, {s, fetchedAt}}});

    // The stored value is data holding a JSON array with dates in seconds since 2001.
    const QVariant raw = defaults->value(QStringLiteral("lastGoodReadings"));
    ASSERT_EQ(raw.metaType().id(), QMetaType::QByteArray);
    const QJsonArray entries = QJsonDocument::fromJson(raw.toByteArray()).array();
    ASSERT_EQ(entries.size(), 1);
    EXPECT_DOUBLE_EQ(entries[0][QStringLiteral("fetchedAt")].toDouble(), 1'800'000'000.25 - 978'307'200);

    const auto loaded = archive.load();
    ASSERT_TRUE(loaded.contains(QStringLiteral("claude")));
    const LastGoodReading& r = loaded[QStringLiteral("claude")];
    EXPECT_EQ(r.fetchedAt, fetchedAt);
    ProviderSnapshot expected = s;
    expected.status = ProviderStatus::stale(fetchedAt);
    expected.block.reset();
    expected.canSignInByClick = false;
    EXPECT_EQ(r.snapshot, expected);
}

TEST_F(ArchiveTest, OutdatedCodexEntriesAreSkipped)
{
    archive.save({{"codex", {reading(QStringLiteral("codex"), {QStringLiteral("primary"), QStringLiteral("weekly")}), now}},
                  {"grok", {reading(QStringLiteral("grok"), {QStringLiteral("weekly")}), now}}});
    EXPECT_EQ(archive.load().keys(), QStringList{"grok"});
    archive.save({{"codex", {reading(QStringLiteral("codex"), {QStringLiteral("primary"), QStringLiteral("secondary")}), now}}});
    EXPECT_TRUE(archive.load().contains(QStringLiteral("codex")));
    archive.save({{"codex", {reading(QStringLiteral("codex"), {}), now}}});
    EXPECT_TRUE(archive.load().contains(QStringLiteral("codex")));
}

TEST_F(ArchiveTest, LaterEntryOfTheSameIdWins)
{
    store(R"([{"id":"a","displayName":"First","glyph":"grok","fidelity":"official","windows":[],"fetchedAt":1},
              {"id":"a","displayName":"Second","glyph":"grok","fidelity":"official","windows":[],"fetchedAt":2}])");
    EXPECT_EQ(archive.load()[QStringLiteral("a")].snapshot.displayName, QStringLiteral("Second"));
}

TEST_F(ArchiveTest, StoredWindowsAreSanitised)
{
    store(R"([{"id":"a","displayName":"A","glyph":"glm","fidelity":"manual","fetchedAt":0,
               "windows":[{"id":"w","label":"W","usedFraction":5000,"remaining":-1}]}])");
    const auto loaded = archive.load();
    ASSERT_EQ(loaded[QStringLiteral("a")].snapshot.windows.size(), 1);
    EXPECT_EQ(loaded[QStringLiteral("a")].snapshot.windows[0].usedFraction, std::nullopt);
    EXPECT_EQ(loaded[QStringLiteral("a")].snapshot.windows[0].remaining, std::nullopt);
}

TEST_F(ArchiveTest, OneUnreadableEntryIsSkippedAlone)
{
    store(R"([{"id":"a","displayName":"A","glyph":"nosuchmark","fidelity":"official","windows":[],"fetchedAt":0},
              {"id":"b","displayName":"B","glyph":"glm","fidelity":"official","windows":[{"id":"w"}],"fetchedAt":0},
              {"id":"c","displayName":"C","glyph":"glm","fidelity":"official","windows":[],"fetchedAt":0}])");
    EXPECT_EQ(archive.load().keys(), QStringList{"c"});
}

TEST_F(ArchiveTest, UnreadableArchiveIsEmptyAndLeftInPlace)
{
    for (const char* bad : {"not json", R"({"id":"a"})"}) {
        store(bad);
        EXPECT_TRUE(archive.load().isEmpty());
        EXPECT_EQ(defaults->value(QStringLiteral("lastGoodReadings")).toByteArray(), QByteArray(bad));
    }
    defaults->setValue(QStringLiteral("lastGoodReadings"), QStringLiteral("a string, not data"));
    EXPECT_TRUE(archive.load().isEmpty());
}

TEST_F(ArchiveTest, BackoffDates)
{
    EXPECT_EQ(archive.backoffKeyFor(QStringLiteral("claude")), QStringLiteral("backoffUntil"));
    EXPECT_EQ(archive.backoffKeyFor(QStringLiteral("claude-work")), QStringLiteral("backoffUntil.claude-work"));

    archive.setBackoffUntil(now.addSecs(1), QStringLiteral("codex"));
    EXPECT_EQ(archive.backoffUntil(QStringLiteral("codex"), now), now.addSecs(1));
    EXPECT_FALSE(archive.backoffUntil(QStringLiteral("glm"), now));

    archive.setBackoffUntil(now.addSecs(-1), QStringLiteral("claude"));
    EXPECT_FALSE(archive.backoffUntil(QStringLiteral("claude"), now));
    EXPECT_TRUE(defaults->contains(QStringLiteral("backoffUntil")));  // not removed

    defaults->setValue(QStringLiteral("backoffUntil.glm"), QStringLiteral("tomorrow"));
    EXPECT_FALSE(archive.backoffUntil(QStringLiteral("glm"), now));

    archive.setBackoffUntil(std::nullopt, QStringLiteral("codex"));
    EXPECT_FALSE(defaults->contains(QStringLiteral("backoffUntil.codex")));
    EXPECT_TRUE(defaults->contains(QStringLiteral("backoffUntil")));

    // Survives a reopen of the defaults file.
    archive.setBackoffUntil(now.addSecs(60), QStringLiteral("opencode"));
    defaults->sync();
    auto reopened = openUserDefaults(dir.path() + QStringLiteral("/defaults.json"));
    EXPECT_EQ(UsageArchive(*reopened).backoffUntil(QStringLiteral("opencode"), now), now.addSecs(60));
}
