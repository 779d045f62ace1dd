#include "ledgerscan/LedgerWalk.h"

#include <QCryptographicHash>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The regular "*.jsonl" files below a folder, depth first, names in byte order, with each file's
// size and stamp as it was listed (size -1 when it could not be read or is no longer a regular
// file), read relative to its open folder, which spares a path walk per file; and the folders
// that exist but could not be read. Folders are read on a few
// threads (a look at thousands of files is mostly waiting on the file system), each into its
// own node of a tree that is then walked in order, so the listing is the same however many
// threads read it.
class FolderWalk {
public:
    explicit FolderWalk(const QStringList& roots)
    {
        for (const QString& root : roots) {
            m_roots.push_back(std::make_unique<Node>());
            m_roots.back()->path = QFile::encodeName(root);
            m_queue.push_back(m_roots.back().get());
        }
    }

    // Reads every folder; listings() and addDigest() then tell what was found.
    void run()
    {
        // The roots are read on this thread first: where they hold no folders (no transcripts
        // yet), no thread is started at all.
        std::vector<Node*> roots;
        roots.swap(m_queue);
        for (Node* root : roots) {
            read(*root);
            for (const auto& folder : root->folders)
                m_queue.push_back(folder.get());
        }
        const int threads = m_queue.size() < 2
            ? 1
            : std::min<int>(walkThreads, std::max(1, int(std::thread::hardware_concurrency())));
        std::vector<std::thread> helpers;
        for (int i = 1; i < threads; ++i)
            helpers.emplace_back([this] { work(); });
        work();
        for (std::thread& helper : helpers)
            helper.join();
    }

    // One listing per root, in the order given.
    std::vector<LedgerListing> listings() const
    {
        std::vector<LedgerListing> listings(m_roots.size());
        std::string path;
        for (std::size_t i = 0; i < m_roots.size(); ++i)
            flatten(*m_roots[i], listings[i], path);
        return listings;
    }

    // Every folder's own digest, depth first: together with the roots, they name every file with
    // its size and stamp (a folder's digest says which of its entries are folders, in order, and
    // whether it could be read).
    void addDigest(QCryptographicHash& hash) const
    {
        for (const auto& root : m_roots)
            addDigest(*root, hash);
    }

private:
    static constexpr int walkThreads = 4;

    struct Node {
        QByteArray path;
        std::string names; // the entries' names, back to back
        struct Item {
            std::uint32_t at = 0; // the name's place in names
            std::uint32_t length = 0;
            qint64 size = -1;
            LedgerFileStamp stamp;
            Node* folder = nullptr; // a folder's node, else a file
        };
        std::vector<Item> items; // in byte order of the names
        std::vector<std::unique_ptr<Node>> folders;
        QByteArray digest; // of the items, names, sizes and stamps
        // The folder exists (or something else is at its path) but could not be read whole.
        bool unreadable = false;

        std::string_view name(const Item& item) const { return std::string_view(names).substr(item.at, item.length); }
    };

    static void addDigest(const Node& node, QCryptographicHash& hash)
    {
        hash.addData(node.digest);
        for (const Node::Item& item : node.items) {
            if (item.folder)
                addDigest(*item.folder, hash);
        }
    }

    void work()
    {
        for (;;) {
            Node* node = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return !m_queue.empty() || m_busy == 0; });
                if (m_queue.empty())
                    return; // nothing queued and nobody reading who could queue more
                node = m_queue.back();
                m_queue.pop_back();
                ++m_busy;
            }
            read(*node);
            {
                std::lock_guard lock(m_mutex);
                for (const auto& folder : node->folders)
                    m_queue.push_back(folder.get());
                --m_busy;
            }
            m_changed.notify_all();
        }
    }

    static void read(Node& node)
    {
        DIR* dir = ::opendir(node.path.constData());
        if (!dir) {
            // Nothing there (a tool not installed, a folder gone since its parent was read, a
            // file where one of its parent folders would be) holds no transcripts; anything else
            // that cannot be opened may, a file or a link in the folder's place included.
            const int error = errno;
            struct stat st;
            node.unreadable = error != ENOENT
                && (error != ENOTDIR || ::lstat(node.path.constData(), &st) == 0);
            node.digest = QByteArray(1, node.unreadable ? '!' : '-');
            return;
        }
        const auto add = [&](const char* name, std::size_t length, qint64 size, const LedgerFileStamp& stamp, Node* folder) {
            node.items.push_back({std::uint32_t(node.names.size()), std::uint32_t(length), size, stamp, folder});
            node.names.append(name, length);
        };
        for (;;) {
            errno = 0;
            dirent* entry = ::readdir(dir);
            if (!entry) {
                node.unreadable = errno != 0;
                break;
            }
            if (entry->d_name[0] == '.')
                continue; // hidden files and folders, "." and ".."
            unsigned char type = entry->d_type;
            struct stat st;
            bool statted = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                statted = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            const std::size_t length = std::strlen(entry->d_name);
            if (type == DT_DIR) {
                node.folders.push_back(std::make_unique<Node>());
                add(entry->d_name, length, -1, {}, node.folders.back().get());
            } else if (type == DT_REG && length > 6 && std::strcmp(entry->d_name + length - 6, ".jsonl") == 0) {
                qint64 size = -1;
                LedgerFileStamp stamp;
                if (statted || ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                    size = S_ISREG(st.st_mode) ? qint64(st.st_size) : -1;
                    stamp = {quint64(st.st_dev), quint64(st.st_ino),
                             qint64(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
                }
                add(entry->d_name, length, size, stamp, nullptr);
            }
        }
        ::closedir(dir);
        std::sort(node.items.begin(), node.items.end(),
                  [&](const Node::Item& a, const Node::Item& b) { return node.name(a) < node.name(b); });
        QCryptographicHash digest(QCryptographicHash::Blake2b_256);
        for (const Node::Item& item : node.items) {
            const std::string_view name = node.name(item);
            const qint64 facts[] = {item.folder ? -2 : item.size, qint64(item.stamp.device), qint64(item.stamp.inode),
                                    item.stamp.changed, qint64(name.size())};
            digest.addData(QByteArrayView(reinterpret_cast<const char*>(facts), sizeof facts));
            digest.addData(QByteArrayView(name.data(), qsizetype(name.size())));
            if (item.folder)
                item.folder->path = node.path + '/' + QByteArrayView(name.data(), qsizetype(name.size()));
        }
        if (node.unreadable)
            digest.addData(QByteArrayView("!"));
        node.digest = digest.result();
    }

    static void flatten(const Node& node, LedgerListing& into, std::string& path)
    {
        if (node.unreadable)
            into.unlistable.append(QFile::decodeName(node.path));
        for (const Node::Item& item : node.items) {
            if (item.folder) {
                flatten(*item.folder, into, path);
            } else {
                path.assign(node.path.constData(), std::size_t(node.path.size())).append(1, '/').append(node.name(item));
                into.files.append(QFile::decodeName(path.c_str()));
                into.sizes.push_back(item.size);
                into.stamps.push_back(item.stamp);
            }
        }
    }

    std::vector<std::unique_ptr<Node>> m_roots;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Node*> m_queue;
    int m_busy = 0;
};

} // namespace

struct LedgerWalk::Tree {
    QList<LedgerSource> sources;
    std::unique_ptr<FolderWalk> folders; // every source's roots, in order
};

LedgerWalk LedgerWalk::of(const QList<LedgerSource>& sources)
{
    QStringList roots;
    for (const LedgerSource& source : sources)
        roots.append(source.roots);
    auto tree = std::make_shared<Tree>();
    tree->sources = sources;
    tree->folders = std::make_unique<FolderWalk>(roots);
    tree->folders->run();
    LedgerWalk walk;
    walk.m_tree = std::move(tree);
    return walk;
}

QList<LedgerListing> LedgerWalk::listings() const
{
    std::vector<LedgerListing> parts = m_tree->folders->listings();
    QList<LedgerListing> listings;
    std::size_t part = 0;
    for (const LedgerSource& source : m_tree->sources) {
        LedgerListing listing;
        for (qsizetype r = 0; r < source.roots.size(); ++r, ++part) {
            listing.files.append(parts[part].files);
            listing.sizes.insert(listing.sizes.end(), parts[part].sizes.begin(), parts[part].sizes.end());
            listing.stamps.insert(listing.stamps.end(), parts[part].stamps.begin(), parts[part].stamps.end());
            listing.unlistable.append(parts[part].unlistable);
        }
        listings.append(std::move(listing));
    }
    return listings;
}

QByteArray LedgerWalk::digest() const
{
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    const auto addNumber = [&](qint64 n) { hash.addData(QByteArrayView(reinterpret_cast<const char*>(&n), sizeof n)); };
    const auto addText = [&](const QString& text) {
        const QByteArray bytes = text.toUtf8();
        addNumber(bytes.size());
        hash.addData(bytes);
    };
    addNumber(m_tree->sources.size());
    for (const LedgerSource& source : m_tree->sources) {
        addText(source.providerID);
        addNumber(qint64(source.kind));
        addNumber(source.roots.size());
        for (const QString& root : source.roots)
            addText(root);
    }
    m_tree->folders->addDigest(hash);
    return hash.result().toHex();
}
