#include "catalogreaders/CatalogPaths.h"

#include <QDir>
#include <QFile>

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace {

// The home folder of a named user; none when there is no such user.
std::optional<QString> homeOfUser(const QString& name)
{
    const QByteArray user = name.toLocal8Bit();
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r(user.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    return QFile::decodeName(found->pw_dir);
}

QString expandTilde(const QString& path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    const qsizetype slash = path.indexOf(QLatin1Char('/'));
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    std::optional<QString> home;
    if (user.isEmpty())
        home = QDir::homePath();
    else
        home = homeOfUser(user);
    if (!home)
        return path;
    QString expanded = *home;
    while (expanded.size() > 1 && expanded.endsWith(QLatin1Char('/')))
        expanded.chop(1);
    if (rest.isEmpty())
        return expanded;
    return expanded == QLatin1String("/") ? rest : expanded + rest;
}

} // namespace

QString CatalogPaths::normalizedPath(const QString& path)
{
    QString result = expandTilde(path);
    qsizetype end = result.size();
    while (end > 1 && result.at(end - 1) == QLatin1Char('/'))
        --end;
    result.truncate(end);
    return result;
}
