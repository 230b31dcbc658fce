// Small data helpers of the game-side script code: the ones with behaviour
// of their own that the engine's containers and strings do not offer.
//
//   sslLowerCopy        a new string, every character through C tolower
//   sslCharAt           a character of a string; 0 outside the string
//   sslSortedIntSearch  binary search in an ascending int array
//   sslSortedIntInsert  insert into an ascending int array, with a mode for
//                       a value already present
//   sslSCRIPT_SLOTS     the paged table of running-script slots: ids
//                       0..16383, pages of 512 slots, a free list
//   sslSCRIPT_MSG       the record of a message carrying one script id
//
// The other records of the script side (native lists, the parameter-script
// cache, handlers) use dsVECTOR and the engine's counted references as they
// are. Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"

class sslBASE_INSTANCE;

// A copy of `text` with each character converted by C tolower; `text` is
// left as it was.
dsSTRING sslLowerCopy(const dsSTRING& text);

// The character at `index`, or 0 when the index lies outside the string.
char sslCharAt(const dsSTRING& text, int index);

// Index of `value` in the ascending array, or -1 when it is absent.
int32_t sslSortedIntSearch(const dsVECTOR<int32_t>& values, int32_t value);

// Modes of sslSortedIntInsert for a value already present.
enum : int {
    sslINSERT_OVERWRITE = 0,   // the entry is written again; its index
    sslINSERT_KEEP = 1,        // nothing changes; the present index
    sslINSERT_DUPLICATE = 3,   // another copy goes in before the present one
};

// Inserts `value` at its lower bound when absent and returns its index. A
// present value is handled by `mode` (above); any other mode returns -1
// and changes nothing.
int32_t sslSortedIntInsert(dsVECTOR<int32_t>& values, int32_t value, int mode);

// The running-script slot table. A slot in use holds the script's name and
// its instance (the table owns neither: the script-system actor does); a
// free slot links to the next free one. Ids count up from 0 in a fresh
// table, and freed ids are taken again last-freed first.
class sslSCRIPT_SLOTS {
public:
    static constexpr int32_t kPageSize = 512;
    static constexpr int32_t kMaxPages = 32;
    static constexpr int32_t kMaxSlots = kPageSize * kMaxPages;

    struct SLOT {
        dsSTRING name;
        sslBASE_INSTANCE* instance = nullptr;
        // The record the script was read from and its "ssl" text; empty for
        // a registry class. Run-time errors are placed in the file by them.
        dsSTRING file;
        dsSTRING text;
        // Start number of the script in the slot: tells a posted request
        // for an earlier script in the same slot from one for this one.
        uint32_t serial = 0;
        // Set while the script's termination runs, so that a request made
        // meanwhile does not terminate it a second time.
        bool terminating = false;
        int32_t nextFree = -1;
    };

    sslSCRIPT_SLOTS() = default;
    sslSCRIPT_SLOTS(const sslSCRIPT_SLOTS&) = delete;
    sslSCRIPT_SLOTS& operator=(const sslSCRIPT_SLOTS&) = delete;
    ~sslSCRIPT_SLOTS() { FreePages(); }

    // A free id (its slot emptied: no name, file or instance, a new serial), a
    // page added when none is free; -1 when every one of the 16384 ids is
    // in use.
    int32_t Take();
    // Empties the slot and puts the id at the head of the free list. Ids
    // outside the allocated pages are ignored.
    void Free(int32_t id);
    // The slot of an id in the allocated pages; null otherwise.
    SLOT* Get(int32_t id);
    const SLOT* Get(int32_t id) const;
    // Deletes every page: no id is in use afterwards.
    void FreePages();

    int32_t GetPageCount() const { return m_pageCount; }
    int32_t GetFreeHead() const { return m_freeHead; }

private:
    bool AddPage();

    int32_t m_pageCount = 0;
    int32_t m_freeHead = -1;
    uint32_t m_nextSerial = 0;
    SLOT* m_pages[kMaxPages] = {};
};

// A message record carrying one script id (and the start number of the
// script it means): {0x40, size, id, serial}.
struct sslSCRIPT_MSG {
    iaMSG_DATA_HEADER header;
    int32_t id;
    uint32_t serial;
};

// {0x40, sizeof (sslSCRIPT_MSG), -1, 0}.
sslSCRIPT_MSG sslInitScriptMsg();
