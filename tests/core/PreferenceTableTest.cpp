#include "core/PreferenceTable.h"
#include "core/Preferences.h"

#include "platform/Autostart.h"
#include "platform/testing/FakeAutostart.h"
#include "core/UserDefaults.h"

#include <QDateTime>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString describe(const QVariant& value)
{
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(value.typeName()), value.toString());
}

// A valid value other than the default, in the entry's read type.
QVariant otherValue(const PreferenceEntry& entry)
{
    switch (entry.rule) {
    case ReadingRule::PlatformBool:
    case ReadingRule::StrictBool:
        return !entry.fallback.toBool();
    case ReadingRule::RawValue:
    case ReadingRule::NumberIn:
        for (const QVariant& raw : entry.rawValues)
            if (raw != entry.fallback)
                return raw;
        return {};
    case ReadingRule::StringList:
        return QStringList{QStringLiteral("codex"), QStringLiteral("glm")};
    case ReadingRule::String:
        return QStringLiteral("1.4.0");
    case ReadingRule::PositiveNumber:
        return 0.65;
    case ReadingRule::SizeText:
        return QSizeF(412.5, 700);
    case ReadingRule::Data:
        return QByteArray(R"([{"id":"codex"}])");
    case ReadingRule::Date:
        return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 890), Qt::UTC);
    }
    return {};
}

// A stored object the rule must refuse, which so reads as the default.
QVariant refusedValue(const PreferenceEntry& entry)
{
    switch (entry.rule) {
    case ReadingRule::PlatformBool:
        return QStringLiteral("nope");
    case ReadingRule::StrictBool:
        return QStringLiteral("NO");  // text, not a Boolean
    case ReadingRule::RawValue:
        return entry.rawValues.last().toString().toUpper();  // case matters
    case ReadingRule::StringList:
        return QVariantList{QStringLiteral("codex"), 3};
    case ReadingRule::String:
        return 42;
    case ReadingRule::NumberIn:
        return 45;
    case ReadingRule::PositiveNumber:
        return -1;
    case ReadingRule::SizeText:
        return QStringLiteral("{0, 500}");
    case ReadingRule::Data:
        return QStringLiteral("[]");  // text, not data
    case ReadingRule::Date:
        return QStringLiteral("2026-03-04");
    }
    return {};
}

// Every name an entry is stored under: its own key and, for a family, one instance's key.
QStringList storedKeys(const PreferenceEntry& entry)
{
    QStringList keys;
    if (!entry.key.isEmpty())
        keys.append(entry.key);
    if (!entry.instanceKey.isEmpty())
        keys.append(PreferenceTable::instanceKey(entry.id, QStringLiteral("example")));
    return keys;
}

class PreferenceTableTest : public ::testing::Test {
protected:
    PreferenceTableTest() { reopen(); }

    // Flushes the file and reads it back, so every value goes through the stored format.
    QSettings& reopen()
    {
        if (m_defaults)
            m_defaults->sync();
        m_defaults = openUserDefaults(m_dir.filePath(QStringLiteral("defaults.json")));
        return *m_defaults;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_defaults;
    platform::FakeAutostart m_autostart;
};

} // namespace

TEST_F(PreferenceTableTest, EveryKeyReadsItsDefaultRoundTripsAndRefusesAWrongValue)
{
    const auto& entries = PreferenceTable::entries();
    QSet<QString> names;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PreferenceEntry& entry = entries[i];
        const QStringList keys = storedKeys(entry);
        ASSERT_FALSE(keys.isEmpty()) << size_t(entry.id);
        EXPECT_EQ(size_t(entry.id), i) << keys.first().toStdString();
        EXPECT_TRUE(entry.instanceKey.isEmpty() || entry.instanceKey.count(QStringLiteral("%1")) == 1)
            << entry.instanceKey.toStdString();
        if (entry.fallback.isValid()) {
            EXPECT_TRUE(PreferenceTable::accepts(entry.id, entry.fallback)) << keys.first().toStdString();
        }
        for (const QString& key : keys) {
            const std::string name = key.toStdString();
            EXPECT_FALSE(names.contains(key)) << name;
            names.insert(key);
            // The entry's own key is the one read and written without a name.
            const QString storedKey = key == entry.key ? QString() : key;

            EXPECT_EQ(PreferenceTable::read(*m_defaults, entry.id, storedKey), entry.fallback) << name;

            const QVariant other = otherValue(entry);
            ASSERT_TRUE(other.isValid()) << name;
            ASSERT_NE(other, entry.fallback) << name;
            ASSERT_TRUE(PreferenceTable::accepts(entry.id, other)) << name;
            PreferenceTable::write(*m_defaults, entry.id, other, storedKey);
            EXPECT_EQ(m_defaults->value(key).typeId(), int(entry.storedAs)) << name;
            EXPECT_EQ(PreferenceTable::read(reopen(), entry.id, storedKey), other) << name;

            const QVariant refused = refusedValue(entry);
            m_defaults->setValue(key, refused);
            EXPECT_EQ(PreferenceTable::read(reopen(), entry.id, storedKey), entry.fallback)
                << name << " " << describe(refused).toStdString();
            EXPECT_EQ(m_defaults->value(key), refused) << name;  // nothing rewritten
        }
    }
    // The stored names of the families, which files already written depend on.
    EXPECT_EQ(PreferenceTable::instanceKey(PreferenceKey::WebSessionSignedIn, QStringLiteral("site")),
              QStringLiteral("site.signedIn"));
    EXPECT_EQ(PreferenceTable::instanceKey(PreferenceKey::BackoffUntil, QStringLiteral("codex")),
              QStringLiteral("backoffUntil.codex"));
    // A family without a key of its own has nothing to read or write without an instance.
    PreferenceTable::write(*m_defaults, PreferenceKey::WebSessionSignedIn, true);
    EXPECT_EQ(PreferenceTable::read(reopen(), PreferenceKey::WebSessionSignedIn), QVariant(false));
    EXPECT_FALSE(m_defaults->contains(QString()));
}

TEST_F(PreferenceTableTest, ReadingRulesAtTheirEdges)
{
    struct Case {
        PreferenceKey key;
        QVariant stored;
        QVariant read;
    };
    const Case cases[] = {
        {PreferenceKey::SpacesEnabled, QStringLiteral(" Yes "), true},
        {PreferenceKey::SpacesEnabled, QStringLiteral("2"), true},
        {PreferenceKey::SpacesEnabled, 0.0, false},
        {PreferenceKey::SpacesAnnounce, false, false},        // a stored false stays false
        {PreferenceKey::SpacesAnnounce, 0, true},             // a number is not a Boolean
        {PreferenceKey::SpacesSpeed, QStringLiteral("60"), 60.0},
        {PreferenceKey::SpacesSpeed, true, 2000.0},
        {PreferenceKey::ShortcutsDoubleTapWindow, QStringLiteral("0.3"), 0.3},
        {PreferenceKey::ShortcutsDoubleTapWindow, std::numeric_limits<double>::infinity(), 0.4},
        {PreferenceKey::ShortcutsDoubleTapWindow, true, 0.4},
        {PreferenceKey::WorkspaceDockedSize, QStringLiteral("{300.5, 200}"), QSizeF(300.5, 200)},
        {PreferenceKey::WorkspaceDockedSize, QStringLiteral("{300}"), QSizeF(360, 640)},
        {PreferenceKey::HiddenProviders, QStringList{QStringLiteral("a"), QStringLiteral("a")},
         QStringList{QStringLiteral("a"), QStringLiteral("a")}},  // Preferences collapses duplicates
        {PreferenceKey::BackoffUntil, QDateTime(), QVariant()},
    };
    for (const Case& c : cases) {
        m_defaults->setValue(PreferenceTable::key(c.key), c.stored);
        EXPECT_EQ(PreferenceTable::read(reopen(), c.key), c.read)
            << PreferenceTable::key(c.key).toStdString() << " " << describe(c.stored).toStdString();
    }
    // A per-provider key is read by its family's rule.
    const QString codex = PreferenceTable::key(PreferenceKey::BackoffUntil) + QStringLiteral(".codex");
    m_defaults->setValue(codex, QStringLiteral("soon"));
    EXPECT_FALSE(PreferenceTable::read(reopen(), PreferenceKey::BackoffUntil, codex).isValid());
}

TEST_F(PreferenceTableTest, AssignmentsOutsideTheTableAreRefused)
{
    EXPECT_FALSE(PreferenceTable::accepts(PreferenceKey::NotchEdge, QStringLiteral("Top")));
    EXPECT_FALSE(PreferenceTable::accepts(PreferenceKey::SpacesSpeed, 45.0));
    EXPECT_FALSE(PreferenceTable::accepts(PreferenceKey::CaptureEnabled, QStringLiteral("true")));
    EXPECT_FALSE(PreferenceTable::accepts(PreferenceKey::NotchEdge, QVariant()));  // only none-defaulted keys clear
    EXPECT_TRUE(PreferenceTable::accepts(PreferenceKey::LastSeenVersion, QVariant()));
}

TEST_F(PreferenceTableTest, RestoreWritesEveryRestoredSettingAndLeavesTheOthers)
{
    QList<const PreferenceEntry*> owned;
    QList<const PreferenceEntry*> othersKeys;
    for (const PreferenceEntry& entry : PreferenceTable::entries())
        if (entry.owner == PreferenceOwner::Preferences) {
            owned.append(&entry);
            PreferenceTable::write(*m_defaults, entry.id, otherValue(entry));
        } else {
            othersKeys.append(&entry);
            for (const QString& key : storedKeys(entry))
                PreferenceTable::write(*m_defaults, entry.id, otherValue(entry), key);
        }
    Preferences prefs(reopen(), m_autostart);
    for (const PreferenceEntry* entry : std::as_const(owned))
        if (entry->id != PreferenceKey::HasLaunchedBefore) {
            EXPECT_EQ(prefs.value(entry->id), otherValue(*entry)) << entry->key.toStdString();
        }

    prefs.resetToDefaults();
    QSettings& stored = reopen();
    for (const PreferenceEntry* entry : std::as_const(owned)) {
        const std::string name = entry->key.toStdString();
        if (entry->restored) {
            EXPECT_TRUE(stored.contains(entry->key)) << name;  // written, not removed
            EXPECT_EQ(PreferenceTable::read(stored, entry->id), entry->fallback) << name;
            EXPECT_EQ(prefs.value(entry->id), entry->fallback) << name;
        } else {
            EXPECT_EQ(PreferenceTable::read(stored, entry->id), otherValue(*entry)) << name;
        }
    }
    // Other components' keys, the web-session sign-ins among them, stay as they were.
    for (const PreferenceEntry* entry : std::as_const(othersKeys))
        for (const QString& key : storedKeys(*entry))
            EXPECT_EQ(PreferenceTable::read(stored, entry->id, key), otherValue(*entry)) << key.toStdString();
}
