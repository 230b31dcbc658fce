// Static native lists: the natives and events of one native class, declared
// once and registered together on each script class built for it.
//
// A class description (engine/actor) keeps one sslNATIVE_LIST as a static
// member, constant-initialised with its fill function:
//
//     constinit sslNATIVE_LIST acDESC_FOO::natives{&acDESC_FOO::FillNatives};
//
//     void acDESC_FOO::FillNatives(sslNATIVE_LIST& list)
//     {
//         sslAddNative(list, &Open, &OpenEditor, offsetof(acDESC_FOO, openIndex), "Open(door : int) : bool");
//         sslAddNative(list, nullptr, nullptr, offsetof(acDESC_FOO, onOpenedIndex), "OnOpened()");
//     }
//
// and its RegisterNatives hands the list, itself and the script class to
// sslRegisterNativeList. The list is filled by its first Fill (which
// sslRegisterNativeList makes), never by static initialisers: their order
// across files is not fixed, while the explicit registration runs in a
// fixed order. Filling again does nothing, so a list never holds an entry
// twice however often its class is registered.
//
// An entry {first callback, second callback, offset, signature} declares a
// static native function (AddCbFuncEx), or an event when the first callback
// is null. The caller's flag picks the callback: the first when set, the
// second otherwise. The offset locates, inside the description, the int
// that receives the member's index in the script class (-1 after a failed
// registration), for calls by index later.
//
// Fill is safe from any thread (it runs once); appending outside the fill
// function and registration belong to the main thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/ssl/ssl_obj_ref.h"

// One declared native or event.
struct sslNATIVE_REC {
    sslCB_FUNC_EX first = nullptr;    // null: the entry declares an event
    sslCB_FUNC_EX second = nullptr;   // used when the registration flag is clear
    size_t indexOffset = 0;           // of the int receiving the member index
    dsSTRING signature;
};

class sslNATIVE_LIST {
public:
    using FILL_FUNC = void (*)(sslNATIVE_LIST& list);

    // Constant initialisation: a list is usable from any initialiser and
    // holds nothing until its first Fill.
    constexpr explicit sslNATIVE_LIST(FILL_FUNC fill = nullptr) noexcept : m_fill(fill) {}
    sslNATIVE_LIST(const sslNATIVE_LIST&) = delete;
    sslNATIVE_LIST& operator=(const sslNATIVE_LIST&) = delete;

    // Runs the fill function the first time only; later calls (and a list
    // without a fill function) change nothing.
    void Fill();
    bool IsFilled() const noexcept { return m_filled.load(std::memory_order_acquire); }

    int32_t Count() const { return m_entries.Count(); }
    const sslNATIVE_REC& operator[](int32_t i) const { return m_entries[i]; }
    const sslNATIVE_REC* begin() const { return m_entries.begin(); }
    const sslNATIVE_REC* end() const { return m_entries.end(); }

private:
    friend void sslAddNative(sslNATIVE_LIST&, sslCB_FUNC_EX, sslCB_FUNC_EX, size_t, const char*);

    FILL_FUNC m_fill;
    std::atomic<bool> m_filled = false;
    std::once_flag m_once;
    dsVECTOR<sslNATIVE_REC> m_entries;
};

// Appends an entry at the end of the list (a copy of the signature text).
void sslAddNative(sslNATIVE_LIST& list, sslCB_FUNC_EX first, sslCB_FUNC_EX second, size_t indexOffset,
                  const char* signature);

// Fills the list when needed, then registers every entry on `cls` in list
// order: AddCbFuncEx with the first callback when `useFirst` is set and the
// second otherwise, or AddEvent with bit mask 0 for an entry without a first
// callback, each with an empty hint. The resulting member index is stored
// in the int at the entry's offset inside `description` (`descriptionSize`
// bytes), -1 when the registration failed; a failure does not stop the
// walk. An offset whose int would not lie inside the description is a
// failed entry: nothing is registered or written for it. A null
// description registers the entries and stores no index. Returns 1 when
// every entry registered, else 0.
int sslRegisterNativeList(sslNATIVE_LIST& list, void* description, size_t descriptionSize, const sslCLASS_REF& cls,
                          bool useFirst);

// The same for a description object of type DESC (its size bounds the
// offsets).
template <class DESC>
int sslRegisterNativeList(sslNATIVE_LIST& list, DESC& description, const sslCLASS_REF& cls, bool useFirst)
{
    return sslRegisterNativeList(list, static_cast<void*>(&description), sizeof(DESC), cls, useFirst);
}
