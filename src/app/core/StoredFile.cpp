#include "app/core/StoredFile.h"

#include "app/core/BoundedFile.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QUuid>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

std::optional<QByteArray> StoredFile::read(const QString& path)
{
    if (path.isEmpty())
        throw Error(Failure::notRegularFile);
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw std::system_error(errno, std::generic_category());
    }
    if (!S_ISREG(st.st_mode))
        throw Error(Failure::notRegularFile);
    return BoundedFile::read(path, sizeCap);
}

void StoredFile::verifyUnchanged(const QString& path, const std::optional<QByteArray>& expected)
{
    const std::optional<QByteArray> current = read(path);
    if (current != expected)
        throw Error(Failure::changedSinceRead);
}

QString StoredFile::backup(const QString& source, const QString& folder, const QString& prefix)
{
    if (!platform::ensurePrivateFolder(folder))
        throw std::system_error(errno ? errno : EACCES, std::generic_category());
    QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    const QString name = prefix + QLatin1Char('-') + stamp + QLatin1Char('-')
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
    const QString destination = folder + QLatin1Char('/') + name;
    BoundedFile::copy(source, destination, sizeCap);
    return destination;
}

bool StoredFile::isSafeName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
