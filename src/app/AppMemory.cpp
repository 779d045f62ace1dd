#include "app/AppMemory.h"

#include "ledger/LedgerStore.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace appmemory {

namespace {

// The GUI thread's arena and one shared by every other thread: the app's threads are few and
// seldom busy together.
constexpr int kArenas = 2;

} // namespace

void limitArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenas);
#endif
}

void release()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void releaseAfterRefreshes(LedgerStore& ledger)
{
    QObject::connect(&ledger, &LedgerStore::scanningChanged, &ledger, [&ledger] {
        if (!ledger.isScanning())
            release();
    });
}

} // namespace appmemory
