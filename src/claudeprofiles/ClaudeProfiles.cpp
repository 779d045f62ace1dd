#include "claudeprofiles/ClaudeProfiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>

#include <algorithm>

namespace {

const QString kPrefix = QStringLiteral(".claude-");

// Entries inside a folder that show Claude Code has used it, in the order they are tested.
const char* const kMarkers[] = {"sessions", "projects", "settings.json", "history.jsonl", ".claude.json"};

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

bool hasMarker(const QString& folder)
{
    for (const char* marker : kMarkers) {
        // Any kind of entry counts, a dangling symbolic link included.
        const QFileInfo info(folder + QLatin1Char('/') + QLatin1String(marker));
        if (info.exists() || info.isSymLink())
            return true;
    }
    return false;
}

// Slugs compare by Unicode code point after canonical normalisation.
bool slugLess(const QString& a, const QString& b)
{
    const QList<uint> ua = a.normalized(QString::NormalizationForm_C).toUcs4();
    const QList<uint> ub = b.normalized(QString::NormalizationForm_C).toUcs4();
    return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end());
}

} // namespace

ClaudeProfile::ClaudeProfile(QString slug, QString configDirectory, QString home)
    : m_slug(std::move(slug))
    , m_configDirectory(std::move(configDirectory))
    , m_home(std::move(home))
{
}

ClaudeProfile ClaudeProfile::defaultProfile(const QString& home)
{
    const QString root = withoutTrailingSlash(home);
    return ClaudeProfile(QString(), root + QStringLiteral("/.claude"), root);
}

QList<ClaudeProfile> ClaudeProfile::discover(const QString& home)
{
    const QString root = withoutTrailingSlash(home);
    const QStringList names = QDir(root).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);

    QList<ClaudeProfile> found;
    for (const QString& name : names) {
        if (!name.startsWith(kPrefix))
            continue;
        const QString slug = name.mid(kPrefix.size());
        if (slug.isEmpty())
            continue;
        const QString folder = root + QLatin1Char('/') + name;
        if (!QFileInfo(folder).isDir()) // follows a symbolic link to a folder
            continue;
        if (!hasMarker(folder))
            continue;
        found.append(ClaudeProfile(slug, folder, root));
    }
    std::stable_sort(found.begin(), found.end(), [](const ClaudeProfile& a, const ClaudeProfile& b) {
        return slugLess(a.m_slug, b.m_slug);
    });

    QList<ClaudeProfile> profiles{defaultProfile(root)};
    profiles.append(found);
    return profiles;
}

QString ClaudeProfile::keychainServiceSuffix(const QString& path)
{
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().left(8));
}

QString ClaudeProfile::id() const
{
    return !isDefault() ? QStringLiteral("claude-") + m_slug : QStringLiteral("claude");
}

QString ClaudeProfile::providerDisplayName() const
{
    return !isDefault() ? QStringLiteral("Claude (") + m_slug + QLatin1Char(')') : QStringLiteral("Claude");
}

QString ClaudeProfile::abbreviatedPath() const
{
    if (!m_home.isEmpty() && m_configDirectory.startsWith(m_home + QLatin1Char('/')))
        return QLatin1Char('~') + m_configDirectory.mid(m_home.size());
    return m_configDirectory;
}

QString ClaudeProfile::displayName() const
{
    return !isDefault() ? QStringLiteral("Claude Code in ") + abbreviatedPath() : QStringLiteral("Claude Code");
}

QString ClaudeProfile::loginCommand() const
{
    return !isDefault() ? QStringLiteral("CLAUDE_CONFIG_DIR=") + abbreviatedPath() + QStringLiteral(" claude")
                  : QStringLiteral("claude");
}

QString ClaudeProfile::keychainService() const
{
    const QString base = QString::fromLatin1(defaultKeychainService);
    return !isDefault() ? base + QLatin1Char('-') + keychainServiceSuffix(m_configDirectory) : base;
}

QString ClaudeProfile::credentialsFile() const
{
    return m_configDirectory + QStringLiteral("/.credentials.json");
}

size_t qHash(const ClaudeProfile& profile, size_t seed)
{
    return qHashMulti(seed, profile.isDefault(), profile.slug().value_or(QString()),
                      profile.configDirectory());
}
