#pragma once

// The application's updates. Updating is available only in a build whose
// configuration is complete and that carries an update framework; a Linux build
// installed from source has none, so its updater reports itself unavailable,
// contacts no server and runs nothing. The framework's side (TV_UPDATER, the CMake
// option TALLYVANE_UPDATER) is built only where one could exist. The outcome of the last check is one
// published value that the General page shows next to "Check now".

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

// The display version of this build ("?" when the build carries none).
QString appVersion();
// The display version read from a build's information values.
QString appVersionFrom(const QVariantMap& info);

class Updater final : public QObject {
    Q_OBJECT
public:
    // The state of the last check.
    struct Outcome {
        enum class Kind { UpToDate, Found, Failed, Idle, Disabled, Checking, Unreachable };
        Kind kind = Kind::Idle;
        QDateTime date;  // UpToDate: when the check found nothing newer
        QString text;    // Found: the new display version; Failed: the error's description

        static Outcome upToDate(const QDateTime& at) { return {Kind::UpToDate, at, {}}; }
        static Outcome found(const QString& version) { return {Kind::Found, {}, version}; }
        static Outcome failed(const QString& description) { return {Kind::Failed, {}, description}; }
        static Outcome idle() { return {}; }
        static Outcome disabled() { return {Kind::Disabled, {}, {}}; }
        static Outcome checking() { return {Kind::Checking, {}, {}}; }
        static Outcome unreachable() { return {Kind::Unreachable, {}, {}}; }

        // The line under "Check now"; none while idle.
        std::optional<QString> message() const;
        // Same case and equal payloads (dates compared exactly).
        bool operator==(const Outcome& other) const;
    };

#if TV_UPDATER
    // What an update framework offers: a manual check and the two automatic flags.
    // Its answers arrive through the Updater's didNotFindUpdate/didFindValidUpdate/didAbort.
    class Framework {
    public:
        virtual ~Framework() = default;
        virtual void checkForUpdates() = 0;
        virtual bool automaticallyChecks() const = 0;
        virtual void setAutomaticallyChecks(bool on) = 0;
        virtual void setAutomaticallyDownloads(bool on) = 0;
    };

    // The key names of a build's update configuration.
    static const QString kFeedKey;
    static const QString kPublicKeyKey;
    static const QString kEnvironmentKey;  // "TallyvaneUpdateEnvironment"
    static const QString kRequireSignedFeedKey;
    static const QString kVerifyBeforeExtractionKey;
    // The framework's error code for a feed it could not reach.
    static constexpr int kUnreachableCode = 1002;

    // info: the build's information values; framework: made on first use, null when the
    // platform has none (then updating is unavailable whatever info says).
    explicit Updater(QVariantMap info = {}, std::function<std::unique_ptr<Framework>()> makeFramework = {},
                     QString feedAddress = {}, QString publicKey = {}, QObject* parent = nullptr);
#else
    // Without an update framework: unavailable.
    explicit Updater(QObject* parent = nullptr);
#endif
    ~Updater() override;

    bool isAvailable() const { return m_isAvailable; }
    const Outcome& outcome() const { return m_outcome; }

    // Every key present with the expected value and type, in order: the feed address,
    // the signing key, "production", a required signed feed, and a verify-before-extraction
    // Boolean whose value is the answer.
#if TV_UPDATER
    static bool configurationIsComplete(const QVariantMap& info, const QString& feedAddress,
                                        const QString& publicKey);
#endif

    // "Check now": checking and a framework check while available, else disabled.
    void checkNow();
    // The automatic-update switch: off and unchangeable while unavailable; otherwise the
    // framework's automatic-check flag, written together with automatic downloads.
    bool automaticallyUpdates();
    void setAutomaticallyUpdates(bool on);

#if TV_UPDATER
    // The framework's answers; each may come from any thread and is applied on the
    // updater's own thread.
    void didNotFindUpdate(const QDateTime& now);
    void didFindValidUpdate(const QString& displayVersion);
    void didAbort(int code, const QString& description);
#endif

Q_SIGNALS:
    void outcomeChanged();

private:
    void setOutcome(const Outcome& outcome);
#if TV_UPDATER
    Framework* framework();
    void post(const Outcome& outcome);
#endif

    bool m_isAvailable = false;
    Outcome m_outcome;
#if TV_UPDATER
    std::function<std::unique_ptr<Framework>()> m_makeFramework;
    std::unique_ptr<Framework> m_framework;
#endif
};
