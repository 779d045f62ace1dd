#include "ledgerscan/LedgerDataFile.h"

#include "core/BoundedFile.h"
#include "core/StoredFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <system_error>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one mapping that a SIGBUS may hit (a pass maps one ledger at a time), and whether a page
// of it had to be replaced because the file was cut short.
std::atomic<const char*> mappedStart{nullptr};
std::atomic<std::size_t> mappedLength{0};
std::atomic<bool> mappedCut{false};
std::size_t pageSize = 4096;
struct sigaction previousBusAction;

void onBusError(int signal, siginfo_t* info, void* context)
{
    const char* address = static_cast<const char*>(info->si_addr);
    const char* start = mappedStart.load();
    if (start && address >= start && address < start + mappedLength.load()) {
        // Past the file's new end: zeros in place of the page, and the pass counts the file as changed.
        void* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1));
        if (::mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            mappedCut.store(true);
            return;
        }
    }
    // Not ours: the previous disposition takes the signal when the access is made again.
    ::sigaction(SIGBUS, &previousBusAction, nullptr);
    (void)signal;
    (void)context;
}

std::size_t roundUp(std::size_t n)
{
    return (n + pageSize - 1) / pageSize * pageSize;
}

bool sameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

struct LedgerDataFile::State {
    QByteArray bytes;
    // Mapped: the descriptor, the mapping (the file's pages, then zeros up to the padding the
    // JSON parser may read) and the file as it was opened.
    BoundedFile::Handle handle;
    void* mapping = nullptr;
    std::size_t mappingLength = 0;
    struct stat opened {};

    ~State()
    {
        if (!mapping)
            return;
        mappedStart.store(nullptr);
        mappedLength.store(0);
        ::sigaction(SIGBUS, &previousBusAction, nullptr);
        ::munmap(mapping, mappingLength);
    }
};

LedgerDataFile::LedgerDataFile(std::unique_ptr<State> state) : m_state(std::move(state)) {}
LedgerDataFile::LedgerDataFile(LedgerDataFile&& other) noexcept = default;
LedgerDataFile& LedgerDataFile::operator=(LedgerDataFile&& other) noexcept = default;
LedgerDataFile::~LedgerDataFile() = default;

const QByteArray& LedgerDataFile::bytes() const
{
    return m_state->bytes;
}

bool LedgerDataFile::isMapped() const
{
    return m_state->mapping != nullptr;
}

std::optional<LedgerDataFile> LedgerDataFile::read(const QString& path, qint64 cap)
{
    const auto copied = [&]() -> std::optional<LedgerDataFile> {
        std::optional<QByteArray> bytes = StoredFile::read(path, cap);
        if (!bytes)
            return std::nullopt;
        auto state = std::make_unique<State>();
        state->bytes = std::move(*bytes);
        return LedgerDataFile(std::move(state));
    };
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0
        || mappedStart.load())
        return copied(); // StoredFile tells what is there, or is not
    auto state = std::make_unique<State>();
    state->handle = BoundedFile::open(path, cap);
    if (::fstat(state->handle.fd(), &state->opened) != 0 || !S_ISREG(state->opened.st_mode))
        return copied();
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const timespec& changed = state->opened.st_ctim;
    if (changed.tv_sec > now.tv_sec || (changed.tv_sec == now.tv_sec && changed.tv_nsec >= now.tv_nsec))
        return copied(); // changed within this clock tick: only the bytes can tell a later change

    pageSize = std::size_t(::sysconf(_SC_PAGESIZE));
    const std::size_t size = std::size_t(state->opened.st_size);
    state->mappingLength = roundUp(size + std::size_t(StoredFile::readPadding));
    void* area = ::mmap(nullptr, state->mappingLength, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return copied();
    if (::mmap(area, roundUp(size), PROT_READ, MAP_PRIVATE | MAP_FIXED, state->handle.fd(), 0) == MAP_FAILED) {
        ::munmap(area, state->mappingLength);
        return copied();
    }
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    mappedCut.store(false);
    mappedLength.store(state->mappingLength);
    mappedStart.store(static_cast<const char*>(area));
    ::sigaction(SIGBUS, &action, &previousBusAction);
    state->mapping = area;
    state->bytes = QByteArray::fromRawData(static_cast<const char*>(area), qsizetype(size));
    return LedgerDataFile(std::move(state));
}

void LedgerDataFile::verifyUnchanged(const QString& path) const
{
    if (!m_state->mapping) {
        StoredFile::verifyUnchanged(path, m_state->bytes);
        return;
    }
    struct stat now {};
    if (::lstat(QFile::encodeName(path).constData(), &now) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw StoredFile::Error(StoredFile::Failure::changedSinceRead);
        throw std::system_error(errno, std::generic_category());
    }
    if (!S_ISREG(now.st_mode))
        throw StoredFile::Error(StoredFile::Failure::notRegularFile);
    const struct stat& then = m_state->opened;
    if (mappedCut.load() || now.st_dev != then.st_dev || now.st_ino != then.st_ino || now.st_size != then.st_size
        || !sameTime(now.st_mtim, then.st_mtim) || !sameTime(now.st_ctim, then.st_ctim))
        throw StoredFile::Error(StoredFile::Failure::changedSinceRead);
}
