#pragma once

// One parsed value per file, kept until the file's size or modification date changes.
// A parse that found nothing is remembered too. Shared between threads: the lock is held
// only to look up and to store, never while a file is read.

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

template <typename Value>
class FileParseCache {
public:
    static constexpr int maxEntries = 256;

    // The stored value when the file is unchanged, else read(modified) stored and
    // returned. None, without reading, when the file's size and date cannot be read.
    std::optional<Value> value(const QString& path, const std::function<std::optional<Value>(const QDateTime&)>& read)
    {
        const QFileInfo info(path);
        if (!info.exists())
            return std::nullopt;
        const QDateTime modified = info.lastModified().toUTC();
        if (!modified.isValid())
            return std::nullopt;
        const Key key{info.size(), modified};
        {
            std::lock_guard lock(m_mutex);
            const auto found = m_entries.constFind(path);
            if (found != m_entries.constEnd() && found->key == key)
                return found->value;
        }
        std::optional<Value> parsed = read(modified);
        std::lock_guard lock(m_mutex);
        if (m_entries.size() >= maxEntries)
            m_entries.clear();
        m_entries.insert(path, Entry{key, parsed});
        return parsed;
    }

    int size() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_entries.size());
    }

private:
    struct Key {
        qint64 size = 0;
        QDateTime modified;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::optional<Value> value;
    };
    mutable std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};
