#pragma once

// How the app keeps the memory it let go from piling up. A ledger read on a pool thread and the
// usage page's redraw after it use a few megabytes for a moment; glibc keeps what a thread frees
// in that thread's own arena, so each new pool or paint thread kept another few megabytes, and
// the app grew with every refresh of the usage page. The app uses few arenas, and hands what is
// free back to the system once a refresh is done.

class LedgerStore;

namespace appmemory {

// Caps the allocator's arenas; called once at launch, before any thread starts.
void limitArenas();

// After each ledger refresh (the page's or the scheduled one), what is free goes back.
void releaseAfterRefreshes(LedgerStore& ledger);

// Returns the memory free in every arena to the system now.
void release();

} // namespace appmemory
