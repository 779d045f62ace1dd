#pragma once

// One value per file, read again only when the file's size or modification time
// changed. Monitors poll transcripts every few seconds; this keeps a poll of an
// unchanged file down to one lstat. Shared between threads.

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

#include <sys/stat.h>

// The size and modification time of a path (the link itself for a symbolic
// link); none when the path cannot be examined.
struct FileStamp {
    quint64 size = 0;
    qint64 modifiedNs = 0;

    QDateTime modified() const { return QDateTime::fromMSecsSinceEpoch(modifiedNs / 1'000'000, Qt::UTC); }
    bool operator==(const FileStamp&) const = default;

    static std::optional<FileStamp> of(const QString& path)
    {
        struct stat st {};
        if (path.isEmpty() || ::lstat(path.toLocal8Bit().constData(), &st) != 0)
            return std::nullopt;
        return FileStamp{quint64(st.st_size), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
};

template <typename Value>
class TailCache {
public:
    // Entries kept at most; storing into a full cache empties it first.
    static constexpr qsizetype capacity = 256;

    using Reader = std::function<std::optional<Value>(const QDateTime& modified)>;

    // The value for the file at path: the stored one while its size and
    // modification time are unchanged (a stored "nothing" included), else what
    // read gives, stored. None without calling read when the file cannot be
    // examined. read runs outside the lock; when two callers read one changed
    // file at once, the later store wins.
    std::optional<Value> value(const QString& path, const Reader& read)
    {
        const std::optional<FileStamp> stamp = FileStamp::of(path);
        if (!stamp)
            return std::nullopt;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_values.constFind(path);
            if (it != m_values.cend() && it->stamp == *stamp)
                return it->value;
        }
        std::optional<Value> fresh = read(stamp->modified());
        std::lock_guard lock(m_mutex);
        if (m_values.size() >= capacity)
            m_values.clear();
        m_values.insert(path, Entry{*stamp, fresh});
        return fresh;
    }

    qsizetype size() const
    {
        std::lock_guard lock(m_mutex);
        return m_values.size();
    }

private:
    struct Entry {
        FileStamp stamp;
        std::optional<Value> value;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_values;
};
