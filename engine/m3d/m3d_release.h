// The release registry of lazily created singletons, and the frame phase.
//
// Many engine singletons are made on first use: the accessor finds its
// global pointer null, registers the global with its destroy function,
// makes the object and stores it. The registry keeps one entry per global,
// sorted by the global's address; the shut-down's release pass
// (ReleaseRegisteredGlobals, run by apShutdownRelease after the subsystems
// have stopped) destroys every registered object in ascending order of its
// global's address and sets each global to null.
//
// Registration may come from any thread (one recursive lock serialises the
// insertions); the release pass runs once, on the main thread, without it.
//
// The platform's start step and message sinks live in engine/os: the start
// step is osPlatformInit (processor count, the time category of the
// locale), osSetMainThreadId and osInstallCrashHandler; the message-box sink
// is osErrorOutput with osSetErrorOutputHook, the report sink osLogOutput
// with osSetLogOutputHook (os_log_output.h).
#pragma once

#include <cstdint>

// Destroys the object a registered global points to; called with the
// global's value at the release pass, which may be null.
typedef void (*m3dRELEASE_FUNC)(void* object);

// One registered global: the address of the pointer variable and what
// destroys its object. The pass reads and clears the variable through the
// stored access functions, so that each global is read with its own type.
struct m3dRELEASE_ENTRY {
    void* global;                  // the key: address of the pointer variable
    void* (*read)(void* global);   // the variable's value
    void (*clear)(void* global);   // sets the variable to null
    m3dRELEASE_FUNC destroy;
};

// A growable array of entries sorted by key (the global's address,
// compared unsigned).
struct m3dRELEASE_TABLE {
    m3dRELEASE_ENTRY* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};

// Inserts the entry by its key. When an entry of that key is there already,
// mode 0 replaces it, mode 1 keeps it (both answer its index), mode 3
// inserts the new entry before it and answers the new one's index, any other
// mode changes nothing and answers -1. Otherwise the entry goes in at the
// first position whose key is greater, and that index is answered. The
// capacity grows to twice the old one, or the needed count when that is
// larger (engine heap).
int SortedInsert(m3dRELEASE_TABLE& table, const m3dRELEASE_ENTRY& entry, int mode);
// Inserts n copies of the entry at index, moving the entries from index up;
// answers the number inserted: 0 for n <= 0 or an index outside 0..count.
int InsertCopies(m3dRELEASE_TABLE& table, int index, const m3dRELEASE_ENTRY& entry, int n);
// Frees the table's storage: count and capacity 0.
void m3dReleaseTableFree(m3dRELEASE_TABLE& table);

// Registers a global with the access functions of its type; a global
// already registered keeps its first entry.
void RegisterGlobalRelease(void* global, void* (*read)(void*), void (*clear)(void*), m3dRELEASE_FUNC destroy);

// Registers the global pointer variable with the function that destroys its
// object (which must accept null).
template <class T>
void RegisterGlobalRelease(T** global, m3dRELEASE_FUNC destroy)
{
    RegisterGlobalRelease(
        global, [](void* g) -> void* { return *static_cast<T**>(g); }, [](void* g) { *static_cast<T**>(g) = nullptr; },
        destroy);
}

// The release pass: for each entry in order, the count re-read at every
// step (so entries registered during the pass are released in it when they
// sort behind the current one), the destroy function gets the global's
// value and the global becomes null; then the table's storage is freed. A
// second pass finds nothing.
void ReleaseRegisteredGlobals();

// The registered entries (for tests and diagnostics; not locked).
const m3dRELEASE_TABLE& m3dGetReleaseTable();

// The lazily created singleton: registers the global, then makes the object
// when the global is still null, and answers the global.
template <class T>
T* m3dLazyGlobal(T*& global, m3dRELEASE_FUNC destroy, T* (*create)())
{
    if (!global)
        RegisterGlobalRelease(&global, destroy);
    if (!global)
        global = create();
    return global;
}

// The math module's own start and stop steps: nothing to do yet.
inline int m3dModuleStart() { return 1; }
inline void m3dModuleStop() {}

// The frame phase: one process-wide value, 0 at start; the main loop sets 0
// or 1 around its frame phases.
int32_t GetFramePhase();
void SetFramePhase(int32_t phase);
