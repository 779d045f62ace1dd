#include "platform/UserDefaults.h"

#include "platform/Paths.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QVariantMap sampleValues()
{
    QVariantMap nested{{QStringLiteral("count"), qint64(3)}, {QStringLiteral("$t"), QStringLiteral("not a tag")}};
    return {
        {QStringLiteral("flag.on"), true},
        {QStringLiteral("flag.off"), false},
        {QStringLiteral("small"), 42},
        {QStringLiteral("big"), qint64(9'007'199'254'740'993)},   // 2^53 + 1
        {QStringLiteral("negative"), qint64(-9'007'199'254'740'993)},
        {QStringLiteral("ratio"), 0.25},
        {QStringLiteral("text"), QStringLiteral("héllo \"quoted\"")},
        {QStringLiteral("list"), QVariantList{QStringLiteral("a"), 1, true}},
        {QStringLiteral("strings"), QStringList{QStringLiteral("x"), QStringLiteral("y")}},
        {QStringLiteral("map"), QVariantMap{{QStringLiteral("inner"), QStringLiteral("v")}, {QStringLiteral("nested"), nested}}},
        {QStringLiteral("tagged.map"), nested},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff binary", 11)},
        {QStringLiteral("date"), QDateTime::fromMSecsSinceEpoch(1'800'000'000'123, Qt::UTC)},
        {QStringLiteral("workspace.sendDelivery"), QStringLiteral("paste")},
    };
}

void expectSame(const QVariant& expected, const QVariant& actual, const QString& key)
{
    SCOPED_TRACE(key.toStdString());
    switch (expected.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        EXPECT_TRUE(actual.typeId() == QMetaType::LongLong || actual.typeId() == QMetaType::Int);
        EXPECT_EQ(actual.toLongLong(), expected.toLongLong());
        break;
    case QMetaType::QStringList:
        EXPECT_EQ(actual.toStringList(), expected.toStringList());
        break;
    default:
        EXPECT_EQ(actual.typeId(), expected.typeId());
        EXPECT_EQ(actual, expected);
    }
}

} // namespace

TEST(UserDefaults, EveryTypeRoundTripsThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QVariantMap values = sampleValues();
    {
        auto defaults = platform::openUserDefaults(path);
        for (auto it = values.begin(); it != values.end(); ++it)
            defaults->setValue(it.key(), it.value());
        defaults->sync();
        EXPECT_EQ(defaults->status(), QSettings::NoError);
    }
    auto reopened = platform::openUserDefaults(path);
    EXPECT_EQ(reopened->allKeys().size(), values.size());
    for (auto it = values.begin(); it != values.end(); ++it)
        expectSame(it.value(), reopened->value(it.key()), it.key());
    EXPECT_TRUE(reopened->contains(QStringLiteral("workspace.sendDelivery")));
    EXPECT_TRUE(reopened->childGroups().isEmpty());
}

TEST(UserDefaults, CodecKeepsEveryTypeExactly)
{
    QSettings::SettingsMap written;
    const QVariantMap values = sampleValues();
    for (auto it = values.begin(); it != values.end(); ++it)
        written.insert(it.key(), it.value());
    const QByteArray json = platform::writeUserDefaults(written);
    EXPECT_TRUE(json.contains("9007199254740993"));
    QSettings::SettingsMap read;
    ASSERT_TRUE(platform::readUserDefaults(json, read));
    EXPECT_EQ(read.size(), values.size());
    for (auto it = values.begin(); it != values.end(); ++it)
        expectSame(it.value(), read.value(it.key()), it.key());
    EXPECT_EQ(read.value(QStringLiteral("tagged.map")).toMap().value(QStringLiteral("$t")), QStringLiteral("not a tag"));
}

TEST(UserDefaults, FileIsPrivateAndRemovalsAreWritten)
{
    TempHome home;
    {
        auto defaults = platform::openUserDefaults();
        defaults->setValue(QStringLiteral("a"), 1);
        defaults->setValue(QStringLiteral("b"), 2);
        defaults->sync();
        defaults->remove(QStringLiteral("a"));
    }
    const QString file = home.path() + QStringLiteral("/.config/com.orvale.tallyvane/defaults.json");
    ASSERT_EQ(platform::userDefaultsFile(), file);
    ASSERT_TRUE(QFileInfo::exists(file));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto reopened = platform::openUserDefaults();
    EXPECT_EQ(reopened->allKeys(), QStringList{QStringLiteral("b")});
}

TEST(UserDefaults, UnreadableFileIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    const QByteArray broken = "{ \"half\": tr";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    {
        auto defaults = platform::openUserDefaults(path);
        EXPECT_EQ(defaults->status(), QSettings::FormatError);
        defaults->setValue(QStringLiteral("x"), 1);
        defaults->sync();
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), broken);
}

TEST(UserDefaults, CodecReadsPlainJsonAndRejectsNonObjects)
{
    QSettings::SettingsMap map;
    ASSERT_TRUE(platform::readUserDefaults(R"({"n": 5, "d": 1.5, "s": "x", "z": null})", map));
    EXPECT_EQ(map.value(QStringLiteral("n")).typeId(), QMetaType::LongLong);
    EXPECT_EQ(map.value(QStringLiteral("d")).toDouble(), 1.5);
    EXPECT_FALSE(map.value(QStringLiteral("z")).isValid());
    QSettings::SettingsMap other;
    EXPECT_FALSE(platform::readUserDefaults("[1, 2]", other));
    EXPECT_TRUE(platform::readUserDefaults("", other));
}
