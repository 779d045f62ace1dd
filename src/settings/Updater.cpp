#include "settings/Updater.h"

#include <QMetaObject>

#ifndef TALLYVANE_VERSION
#define TALLYVANE_VERSION ""
#endif

#if TV_UPDATER
const QString Updater::kFeedKey = QStringLiteral("updateFeedAddress");
const QString Updater::kPublicKeyKey = QStringLiteral("updatePublicKey");
const QString Updater::kEnvironmentKey = QStringLiteral("TallyvaneUpdateEnvironment");
const QString Updater::kRequireSignedFeedKey = QStringLiteral("updateRequiresSignedFeed");
const QString Updater::kVerifyBeforeExtractionKey = QStringLiteral("updateVerifiesBeforeExtraction");
#endif

QString appVersionFrom(const QVariantMap& info)
{
    const QVariant value = info.value(QStringLiteral("CFBundleShortVersionString"));
    if (value.typeId() != QMetaType::QString || value.toString().isEmpty())
        return QStringLiteral("?");
    return value.toString();
}

QString appVersion()
{
    return appVersionFrom({{QStringLiteral("CFBundleShortVersionString"), QStringLiteral(TALLYVANE_VERSION)}});
}

std::optional<QString> Updater::Outcome::message() const
{
    switch (kind) {
    case Kind::UpToDate:
        return QStringLiteral("Tallyvane is up to date.");
    case Kind::Found:
        return QStringLiteral("Version ") + text + QStringLiteral(" is available.");
    case Kind::Failed:
        return text;
    case Kind::Idle:
        return std::nullopt;
    case Kind::Disabled:
        return QStringLiteral("Automatic updates are currently unavailable.");
    case Kind::Checking:
        return QString::fromUtf8("Checking\u2026");
    case Kind::Unreachable:
        return QString::fromUtf8("Couldn't reach the update server. Tallyvane will try again on its own \u2014 "
                                 "nothing is wrong with this copy.");
    }
    return std::nullopt;
}

bool Updater::Outcome::operator==(const Outcome& other) const
{
    if (kind != other.kind)
        return false;
    switch (kind) {
    case Kind::UpToDate:
        return date == other.date;
    case Kind::Found:
    case Kind::Failed:
        return text == other.text;
    default:
        return true;
    }
}

#if TV_UPDATER
Updater::Updater(QVariantMap info, std::function<std::unique_ptr<Framework>()> makeFramework, QString feedAddress,
                 QString publicKey, QObject* parent)
    : QObject(parent), m_makeFramework(std::move(makeFramework))
{
    m_isAvailable = m_makeFramework && configurationIsComplete(info, feedAddress, publicKey);
}

#else
Updater::Updater(QObject* parent) : QObject(parent) {}
#endif

Updater::~Updater() = default;

#if TV_UPDATER

bool Updater::configurationIsComplete(const QVariantMap& info, const QString& feedAddress, const QString& publicKey)
{
    const auto text = [&](const QString& key) -> std::optional<QString> {
        const QVariant value = info.value(key);
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
        return value.toString();
    };
    const auto boolean = [&](const QString& key) -> std::optional<bool> {
        const QVariant value = info.value(key);
        if (value.typeId() != QMetaType::Bool)
            return std::nullopt;
        return value.toBool();
    };
    if (feedAddress.isEmpty() || text(kFeedKey) != feedAddress)
        return false;
    if (publicKey.isEmpty() || text(kPublicKeyKey) != publicKey)
        return false;
    if (text(kEnvironmentKey) != QStringLiteral("production"))
        return false;
    if (boolean(kRequireSignedFeedKey) != true)
        return false;
    return boolean(kVerifyBeforeExtractionKey).value_or(false);
}

Updater::Framework* Updater::framework()
{
    if (!m_framework && m_isAvailable)
        m_framework = m_makeFramework();
    return m_framework.get();
}

#endif

void Updater::checkNow()
{
    if (!m_isAvailable) {
        setOutcome(Outcome::disabled());
        return;
    }
#if TV_UPDATER
    setOutcome(Outcome::checking());
    if (Framework* updates = framework())
        updates->checkForUpdates();
#endif
}

bool Updater::automaticallyUpdates()
{
    if (!m_isAvailable)
        return false;
#if TV_UPDATER
    Framework* updates = framework();
    return updates && updates->automaticallyChecks();
#else
    return false;
#endif
}

void Updater::setAutomaticallyUpdates(bool on)
{
    if (!m_isAvailable)
        return;
#if TV_UPDATER
    if (Framework* updates = framework()) {
        updates->setAutomaticallyChecks(on);
        updates->setAutomaticallyDownloads(on);
    }
#else
    Q_UNUSED(on);
#endif
}

#if TV_UPDATER
void Updater::didNotFindUpdate(const QDateTime& now)
{
    post(Outcome::upToDate(now));
}

void Updater::didFindValidUpdate(const QString& displayVersion)
{
    post(Outcome::found(displayVersion));
}

void Updater::didAbort(int code, const QString& description)
{
    post(code == kUnreachableCode ? Outcome::unreachable() : Outcome::failed(description));
}

void Updater::post(const Outcome& outcome)
{
    QMetaObject::invokeMethod(this, [this, outcome] { setOutcome(outcome); }, Qt::QueuedConnection);
}
#endif

void Updater::setOutcome(const Outcome& outcome)
{
    m_outcome = outcome;
    Q_EMIT outcomeChanged();
}

#include "moc_Updater.cpp"
