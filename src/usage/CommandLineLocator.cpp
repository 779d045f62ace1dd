#include "usage/CommandLineLocator.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

bool isExecutable(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// Entries of a folder, dot names dropped, in the order the listing gives them.
QStringList visibleEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)
        .filter(QRegularExpression(QStringLiteral("^[^.]")));
}

} // namespace

QStringList commandLineSearchDirectories()
{
    return commandLineSearchDirectories(QDir::homePath());
}

QStringList commandLineSearchDirectories(const QString& home)
{
    return commandLineSearchDirectories(home, qEnvironmentVariable("PATH"));
}

QStringList commandLineSearchDirectories(const QString& home, const QString& path)
{
    QStringList folders = {
        home + QStringLiteral("/.local/bin"),
        home + QStringLiteral("/.claude/local"),
        home + QStringLiteral("/.npm-global/bin"),
        home + QStringLiteral("/.bun/bin"),
    };
    // Every installed Node version's folder, the newest first.
    const QString versions = home + QStringLiteral("/.nvm/versions/node");
    QStringList nodes = visibleEntries(versions);
    std::sort(nodes.begin(), nodes.end(), [](const QString& a, const QString& b) { return numericLessThan(b, a); });
    for (const QString& node : std::as_const(nodes))
        folders.append(versions + QLatin1Char('/') + node + QStringLiteral("/bin"));
    folders << QStringLiteral("/home/linuxbrew/.linuxbrew/bin") << QStringLiteral("/usr/local/bin")
            << QStringLiteral("/usr/bin");
    // Then PATH; an empty or relative entry (the current folder) is never searched.
    for (const QString& entry : path.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(entry) && !folders.contains(entry))
            folders.append(entry);
    return folders;
}

std::optional<QString> findExecutable(const QString& name, const QStringList& directories)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return std::nullopt;
    for (const QString& directory : directories) {
        const QString path = directory + QLatin1Char('/') + name;
        if (isExecutable(path))
            return path;
    }
    return std::nullopt;
}

bool numericLessThan(const QString& a, const QString& b)
{
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            int ei = i;
            int ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare digit runs as numbers of any length: strip leading zeros, then by length, then lexically.
            QStringView ra = QStringView(a).mid(i, ei - i);
            QStringView rb = QStringView(b).mid(j, ej - j);
            while (ra.size() > 1 && ra.front() == QLatin1Char('0'))
                ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == QLatin1Char('0'))
                rb = rb.mid(1);
            if (ra.size() != rb.size())
                return ra.size() < rb.size();
            const int c = ra.compare(rb);
            if (c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j);
        ++i;
        ++j;
    }
    return (a.size() - i) < (b.size() - j);
}

std::optional<QString> locateClaudeCLI(const QString& home)
{
    return locateClaudeCLI(home, platform::configHome(home) + QStringLiteral("/Claude/claude-code"));
}

std::optional<QString> locateClaudeCLI(const QString& home, const QString& desktopCopies)
{
    return locateClaudeCLI(commandLineSearchDirectories(home), desktopCopies);
}

std::optional<QString> locateClaudeCLI(const QStringList& directories, const QString& desktopCopies)
{
    if (auto found = findExecutable(QStringLiteral("claude"), directories))
        return found;

    QDir copies(desktopCopies);
    if (!copies.exists())
        return std::nullopt;
    QStringList versions = visibleEntries(desktopCopies);
    if (versions.isEmpty())
        return std::nullopt;
    std::sort(versions.begin(), versions.end(), numericLessThan);
    const QString newest = desktopCopies + QLatin1Char('/') + versions.last();

    QStringList candidates{newest};
    for (const QString& entry : visibleEntries(newest))
        candidates.append(newest + QLatin1Char('/') + entry);
    // On Linux the desktop app keeps a plain "claude" program in each copy.
    for (const QString& candidate : candidates) {
        const QString path = candidate + QStringLiteral("/claude");
        if (isExecutable(path))
            return path;
    }
    return std::nullopt;
}

std::optional<QString> locateCodexCLI()
{
    // No Codex or ChatGPT desktop application ships for Linux, so there are
    // no application folders to look inside.
    return locateCodexCLI(commandLineSearchDirectories(), {});
}

std::optional<QString> locateCodexCLI(const QStringList& directories, const QStringList& applicationFolders)
{
    if (auto found = findExecutable(QStringLiteral("codex"), directories))
        return found;
    for (const QString& folder : applicationFolders) {
        const QString path = folder + QStringLiteral("/resources/codex-cli/codex");
        if (isExecutable(path))
            return path;
    }
    return std::nullopt;
}
