#include "ClaudeFixture.h"

#include "providers/claude/ClaudeCodeCredentialFile.h"
#include "providers/claude/ClaudeKeychain.h"
#include "support/TempHome.h"

#include "platform/testing/InMemoryKeychain.h"
#include "platform/Logging.h"
#include "platform/testing/ManualClock.h"
#include "usage/UsageProviderError.h"
#include "providers/ProviderPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using platform::InMemoryKeychain;
using Status = platform::Keychain::Status;

namespace {

const QString kMirror = ClaudeKeychain::mirrorService;
const QString kService = "Claude Code-credentials";

class ClaudeKeychainTest : public ::testing::Test {
protected:
    ClaudeKeychainTest()
        : profile(ClaudeProfile::defaultProfile(home.path()))
        , secrets(std::make_shared<InMemoryKeychain>())
        , routed(ClaudeCodeCredentialFile::forProfiles(secrets, {profile}))
        , keychain(kService, routed, clock)
    {
    }

    QString writeLogin(const QByteArray& json) { return home.write(".claude/.credentials.json", json); }
    QByteArray fileContents() const
    {
        QFile file(profile.credentialsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::optional<QByteArray> mirrorSecret() const
    {
        for (const auto& item : secrets->items()) {
            if (item.service == kMirror && item.account == kService)
                return item.secret;
        }
        return std::nullopt;
    }
    void putMirror(const QByteArray& json, const QDateTime& modifiedAt)
    {
        secrets->insert({kMirror, kService, "Tallyvane — Claude", json, modifiedAt, false});
    }
    UsageProviderError readFailure()
    {
        try {
            keychain.credentials();
        } catch (const UsageProviderError& error) {
            return error;
        }
        ADD_FAILURE() << "read succeeded";
        return UsageProviderError::badResponse(0);
    }

    TempHome home;
    platform::ManualClock clock{QDateTime::currentDateTimeUtc()};
    ClaudeProfile profile;
    std::shared_ptr<InMemoryKeychain> secrets;
    std::shared_ptr<ClaudeCodeCredentialFile> routed;
    ClaudeKeychain keychain;
    platform::TestLogSink log;
};

} // namespace

TEST_F(ClaudeKeychainTest, TheCredentialFileStandsInForClaudeCodesItem)
{
    auto found = routed->find(kService, std::nullopt);
    EXPECT_TRUE(found.ok());
    EXPECT_TRUE(found.value.empty());
    // A login the user removed is never re-created.
    EXPECT_EQ(routed->update(kService, {}, "{}", true), Status::NotFound);
    EXPECT_EQ(routed->add(kService, {}, "x", "{}", true), Status::NotFound);
    EXPECT_FALSE(QFileInfo::exists(profile.credentialsFile()));

    writeLogin("{\"a\":1}");
    QFile::setPermissions(profile.credentialsFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    found = routed->find(kService, std::nullopt);
    ASSERT_EQ(found.value.size(), 1u);
    EXPECT_TRUE(found.value[0].modifiedAt.isValid());
    const auto read = routed->readItem(found.value[0].ref, true);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value.secret, "{\"a\":1}");

    EXPECT_EQ(routed->update(kService, {}, "{\"b\":2}", true), Status::Ok);
    EXPECT_EQ(fileContents(), "{\"b\":2}");
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(profile.credentialsFile()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(routed->remove(kService, {}), Status::Failed);
    EXPECT_TRUE(QFileInfo::exists(profile.credentialsFile()));

    // Every other service goes to the wrapped keychain.
    EXPECT_EQ(routed->add("other", "acct", "label", "s", false), Status::Ok);
    EXPECT_EQ(secrets->items().size(), 1);
}

TEST_F(ClaudeKeychainTest, ReadsClaudeCodesLoginAndMirrorsIt)
{
    const QByteArray login = claudeLoginJson("sk-file", clock.now().addSecs(3600));
    writeLogin(login);
    ClaudeKeychain::Source source{};
    const ClaudeCredentials c = keychain.credentials(&source);
    EXPECT_EQ(c.accessToken, "sk-file");
    EXPECT_EQ(source, ClaudeKeychain::Source::ClaudeCode);
    ASSERT_TRUE(mirrorSecret());
    EXPECT_EQ(jsonObject(*mirrorSecret()), jsonObject(login));
    const auto mirrorItem = secrets->items().first();
    EXPECT_EQ(mirrorItem.label, "Tallyvane — Claude");
}

TEST_F(ClaudeKeychainTest, PrefersAMirrorAtLeastAsNew)
{
    writeLogin(claudeLoginJson("sk-file", clock.now().addSecs(3600)));
    const QDateTime later = QDateTime::currentDateTimeUtc().addSecs(60);
    putMirror(claudeLoginJson("sk-mirror", clock.now().addSecs(3600)), later);
    ClaudeKeychain::Source source{};
    EXPECT_EQ(keychain.credentials(&source).accessToken, "sk-mirror");
    EXPECT_EQ(source, ClaudeKeychain::Source::Mirror);

    // An expired mirror with a refresh token is still returned (the provider renews it).
    secrets->remove(kMirror, kService);
    putMirror(claudeLoginJson("sk-expired", clock.now().addSecs(-10), QString("rt")), later);
    EXPECT_EQ(keychain.credentials().accessToken, "sk-expired");

    // Without one, Claude Code's item is read and the mirror rewritten from it.
    secrets->remove(kMirror, kService);
    putMirror(claudeLoginJson("sk-dead", clock.now().addSecs(-10), std::nullopt), later);
    EXPECT_EQ(keychain.credentials().accessToken, "sk-file");
    EXPECT_EQ(ClaudeCredentials::decode(*mirrorSecret())->accessToken, "sk-file");
}

TEST_F(ClaudeKeychainTest, ANewerClaudeCodeLoginWins)
{
    putMirror(claudeLoginJson("sk-mirror", clock.now().addSecs(3600)), QDateTime::currentDateTimeUtc().addSecs(-600));
    writeLogin(claudeLoginJson("sk-file", clock.now().addSecs(3600)));
    EXPECT_EQ(keychain.credentials().accessToken, "sk-file");
    EXPECT_EQ(ClaudeCredentials::decode(*mirrorSecret())->accessToken, "sk-file");
}

TEST_F(ClaudeKeychainTest, ClaudeCodeSignedOutMeansSignedOut)
{
    putMirror(claudeLoginJson("sk-mirror", clock.now().addSecs(3600)), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(readFailure(), UsageProviderError::needsAuth());
    EXPECT_FALSE(mirrorSecret());
    EXPECT_TRUE(log.contains("keyring read failed: no item under Claude Code-credentials"));
    EXPECT_TRUE(keychain.check().signedOut);

    // Still signed out on every later refresh: told once, at info level (a state, not a fault).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(readFailure(), UsageProviderError::needsAuth());
    int told = 0;
    for (const auto& line : log.lines()) {
        if (!line.message.contains("no item"))
            continue;
        ++told;
        EXPECT_EQ(line.level, platform::LogLevel::Info);
    }
    EXPECT_EQ(told, 1);
    // Signed in again, then out: told again.
    writeLogin(claudeLoginJson("sk-file", clock.now().addSecs(3600)));
    EXPECT_EQ(keychain.credentials().accessToken, "sk-file");
    QFile::remove(home.path() + "/.claude/.credentials.json");
    EXPECT_EQ(readFailure(), UsageProviderError::needsAuth());
    told = 0;
    for (const auto& line : log.lines())
        told += line.message.contains("no item") ? 1 : 0;
    EXPECT_EQ(told, 2);
}

TEST_F(ClaudeKeychainTest, AnUnreadableLoginNeedsAuth)
{
    const char* bad[] = {
        R"({"claudeAiOauth":{"accessToken":"a"}})",
        R"({"claudeAiOauth":{"accessToken":"a","expiresAt":"soon"}})",
        "garbage",
    };
    for (const char* json : bad) {
        keychain.invalidate();
        writeLogin(json);
        EXPECT_EQ(readFailure(), UsageProviderError::needsAuth()) << json;
        EXPECT_FALSE(mirrorSecret());
    }
    EXPECT_FALSE(log.contains("garbage"));
}

TEST_F(ClaudeKeychainTest, WriteBackKeepsEveryKeyAndNeverRecreates)
{
    writeLogin(claudeLoginJson("sk-old", clock.now().addSecs(-10)));
    const ClaudeCredentials old = keychain.credentials();
    const ClaudeCredentials renewed = old.keychainJSON("sk-new", "rt-2", clock.now().addSecs(3600));
    ASSERT_EQ(keychain.writeBack(renewed, old), ClaudeKeychain::WriteBack::written);
    const QJsonObject written = jsonObject(fileContents());
    EXPECT_EQ(written, *renewed.raw);
    EXPECT_EQ(written["mcpOAuth"].toObject()["server"].toString(), "kept");
    EXPECT_EQ(written["claudeAiOauth"].toObject()["scopes"].toArray().size(), 2);

    // A login that is no longer the one renewed is left alone.
    EXPECT_EQ(keychain.writeBack(renewed.keychainJSON("sk-3", "rt-3", clock.now().addSecs(60)), old),
              ClaudeKeychain::WriteBack::changed);
    EXPECT_EQ(jsonObject(fileContents()), *renewed.raw);

    QFile::remove(profile.credentialsFile());
    EXPECT_EQ(keychain.writeBack(renewed, renewed), ClaudeKeychain::WriteBack::changed);
    EXPECT_FALSE(QFileInfo::exists(profile.credentialsFile()));
    EXPECT_FALSE(log.contains("sk-new"));
}

namespace {

// Our keyring, with a hook run before each write of the mirror.
class MirrorWriteHook final : public platform::Keychain {
public:
    explicit MirrorWriteHook(std::shared_ptr<platform::Keychain> inner) : m_inner(std::move(inner)) {}

    std::function<void()> beforeMirrorWrite;

    Result<std::vector<ItemInfo>> find(const QString& service, const std::optional<QString>& account) override
    {
        return m_inner->find(service, account);
    }
    Result<Secret> readItem(const QByteArray& ref, bool allowPrompt) override { return m_inner->readItem(ref, allowPrompt); }
    Status add(const QString& service, const QString& account, const QString& label, const QByteArray& secret,
               bool allowPrompt) override
    {
        run(service);
        return m_inner->add(service, account, label, secret, allowPrompt);
    }
    Status update(const QString& service, const QString& account, const QByteArray& secret, bool allowPrompt) override
    {
        run(service);
        return m_inner->update(service, account, secret, allowPrompt);
    }
    Status remove(const QString& service, const QString& account) override { return m_inner->remove(service, account); }

private:
    void run(const QString& service)
    {
        if (service == kMirror && beforeMirrorWrite)
            std::exchange(beforeMirrorWrite, nullptr)();
    }
    std::shared_ptr<platform::Keychain> m_inner;
};

qint64 fileTimeMs(const QString& file)
{
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return -1;
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1'000'000;
}

} // namespace

TEST_F(ClaudeKeychainTest, TheMirrorNeverPassesForALoginClaudeCodeWroteAfterIt)
{
    // Claude Code writes a new login while we mirror the one we just read: that mirror would
    // be dated after Claude Code's write, so it is dropped and the next read takes the file.
    const auto hooked = std::make_shared<MirrorWriteHook>(routed);
    ClaudeKeychain watched(kService, hooked, clock);
    const QString file = profile.credentialsFile();
    const auto claudeCodeWrites = [&](const QString& token) {
        const qint64 before = fileTimeMs(file);
        for (int i = 0; i < 100'000 && fileTimeMs(file) == before; ++i)
            writeLogin(claudeLoginJson(token, clock.now().addSecs(3600)));
    };
    for (int round = 1; round <= 3; ++round) {
        const QString read = QStringLiteral("sk-read-%1").arg(round);
        const QString later = QStringLiteral("sk-later-%1").arg(round);
        secrets->remove(kMirror, kService);
        claudeCodeWrites(read);
        hooked->beforeMirrorWrite = [&] { claudeCodeWrites(later); };
        EXPECT_EQ(watched.credentials().accessToken, read) << round;
        EXPECT_FALSE(mirrorSecret()) << round;
        EXPECT_EQ(watched.credentials().accessToken, later) << round;
        ASSERT_TRUE(mirrorSecret()) << round;
        EXPECT_EQ(ClaudeCredentials::decode(*mirrorSecret())->accessToken, later) << round;
    }
}
