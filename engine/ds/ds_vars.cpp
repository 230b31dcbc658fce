/*
 * Keeps named values in one table where registering, setting and freeing happen under a lock while
 * GetVar reads without it. RegisterVar turns a name into an index; SetVar builds a new value slot,
 * swaps it in and puts the old one on the retired list. VarPass and DetachVarThread sweep that
 * list and free what no attached thread can still be reading. SetVar, GetVar, ClearVarSlot and
 * VarPass need AttachVarThread first, whereas GetVarCopy also serves unattached threads because it
 * copies under the lock.
 */
#include "engine/ds/ds_vars.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/ds/ds_chunk_pool.h"
#include "engine/ds/ds_deferred_free.h"
#include "engine/ds/ds_event.h"
#include "engine/ds/ds_table_home.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_lock.h"

namespace {

constexpr int kVarThreads = dsEVENT_MAX_THREADS;

// Only `current` changes after registration, and it is atomic because GetVar loads it without the
// lock.
struct VAR_REC {
    std::atomic<int32_t> current;   // value slot, -1 unset
    int32_t changeEvent;            // -1 none
    dsSTRID name;
};

// Not modified once it is current: a new value gets a new slot, so a reader never sees one half
// written.
struct VALUE_REC {
    dsDATA value;
    int32_t owner;   // thread slot that set it
};

// A replaced value slot, freed once every thread of `required` that is still
// attached has passed.
struct RETIRED {
    int32_t slot;
    // Bit masks with one bit per thread slot; `required` is the attached mask at the moment of
    // retiring.
    uint32_t required;
    uint32_t passed;
};

struct VAR_TABLE {
    VAR_TABLE(dsDEFERRED_FREE* nameFree, uint64_t s) : names(nameFree), serial(s) {}

    osCRITICAL_SECTION lock;
    ds_event::NAME_INDEX names;
    dsCHUNK_POOL<VAR_REC, 256, 256> vars;
    std::atomic<int32_t> varCount{0};
    dsCHUNK_POOL<VALUE_REC, 256, 256> values;
    dsVECTOR<RETIRED> retired;
    std::atomic<uint32_t> attachedMask{0};
    const uint64_t serial;
};

ds_event::TABLE_HOME<VAR_TABLE> gVarHome;

// Returned by reference when there is no value to give, so it must outlive every caller.
constinit const dsDATA kEmptyValue;

VAR_TABLE* VarTable() { return gVarHome.Get(); }

int VarSlotOf(const VAR_TABLE* t) { return gVarHome.SlotOf(t); }

// The acquire load pairs with the release store in RegisterVar: an index below the count refers to
// a filled record.
VAR_REC* VarOf(VAR_TABLE* t, int32_t index)
{
    if (index < 0 || index >= t->varCount.load(std::memory_order_acquire))
        return nullptr;
    return t->vars.Address(index);
}

// Under the lock.
void FreeValue(VAR_TABLE* t, int32_t slot)
{
    // Values are built with placement new, so the destructor has to be run by hand before the slot
    // is reused.
    t->values.Address(slot)->~VALUE_REC();
    t->values.Free(slot);
}

// Under the lock: the replaced slot waits for every attached thread.
void Retire(VAR_TABLE* t, int32_t slot)
{
    // A slot of -1 means the variable was unset and leaves nothing to free.
    if (slot >= 0)
        t->retired.Push(RETIRED{slot, t->attachedMask.load(std::memory_order_relaxed), 0});
}

// Under the lock: records that thread slot c has passed, then frees every
// retired slot that no attached thread still has to pass.
void PassLocked(VAR_TABLE* t, int c)
{
    const uint32_t attached = t->attachedMask.load(std::memory_order_relaxed);
    int32_t kept = 0;
    for (int32_t i = 0; i < t->retired.Count(); ++i) {
        RETIRED r = t->retired[i];
        if (c >= 0)
            r.passed |= 1u << c;
        // With required 0b011, a pass by slot 0 leaves 0b010 and the value is kept; it goes when
        // slot 1 passes, or when slot 1 leaves the attached mask.
        if ((r.required & attached & ~r.passed) == 0)
            FreeValue(t, r.slot);
        else
            t->retired[kept++] = r;
    }
    t->retired.Truncate(kept);
}

const dsSTRID& ValueName()
{
    static const dsSTRID name("value");
    return name;
}

}   // namespace

namespace ds_vars {

void CreateTable(dsDEFERRED_FREE* nameFree)
{
    // A second call keeps the existing table and ignores `nameFree`.
    if (VarTable())
        return;
    gVarHome.Publish(new VAR_TABLE(nameFree, gVarHome.NewSerial()));
}

void DestroyTable()
{
    VAR_TABLE* t = gVarHome.Take();
    if (!t)
        return;
    {
        dsLOCK_GUARD guard(&t->lock);
        const int32_t count = t->varCount.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < count; ++i) {
            int32_t slot = t->vars.Address(i)->current.exchange(-1, std::memory_order_relaxed);
            if (slot >= 0)
                FreeValue(t, slot);
        }
        for (const RETIRED& r : t->retired)
            FreeValue(t, r.slot);
        t->retired.Destroy();
    }
    // The guard's scope has ended by now, because the lock it releases is a member of the table.
    delete t;
}

}   // namespace ds_vars

int dsEVENT_MGR::GetVarThreadSlot() { return VarSlotOf(VarTable()); }

bool dsEVENT_MGR::AttachVarThread()
{
    VAR_TABLE* t = VarTable();
    if (!t)
        return false;
    if (VarSlotOf(t) >= 0)
        return true;
    dsLOCK_GUARD guard(&t->lock);
    const uint32_t mask = t->attachedMask.load(std::memory_order_relaxed);
    if (mask == (1u << kVarThreads) - 1)
        return false;
    // Takes the lowest free slot: mask 0b0101 gives 1. The full-mask test above ensures a zero bit
    // exists, as the builtin is undefined for 0.
    const int s = __builtin_ctz(~mask);
    gVarHome.SetSlot(t, s);
    t->attachedMask.store(mask | (1u << s), std::memory_order_seq_cst);
    return true;
}

bool dsEVENT_MGR::DetachVarThread()
{
    VAR_TABLE* t = VarTable();
    const int s = VarSlotOf(t);
    if (s < 0)
        return false;
    {
        dsLOCK_GUARD guard(&t->lock);
        const int32_t count = t->varCount.load(std::memory_order_relaxed);
        for (int32_t i = 0; i < count; ++i) {
            VAR_REC* v = t->vars.Address(i);
            int32_t slot = v->current.load(std::memory_order_relaxed);
            if (slot >= 0 && t->values.Address(slot)->owner == s) {
                v->current.store(-1, std::memory_order_release);
                Retire(t, slot);
            }
        }
        // The leaving thread holds no reference any more; the others' passes
        // free the rest, so nothing here waits for them.
        t->attachedMask.store(t->attachedMask.load(std::memory_order_relaxed) & ~(1u << s), std::memory_order_seq_cst);
        // Marks the slot as passed in every remaining entry, so a thread that later reuses this
        // slot number does not hold up old values.
        PassLocked(t, s);
    }
    gVarHome.ClearSlot();
    ds_event::ReleaseNameReader();
    return true;
}

// A name already registered returns its index unchanged, so `changeEvent` counts only on the first
// registration.
int32_t dsEVENT_MGR::RegisterVar(dsSTRID name, bool changeEvent)
{
    VAR_TABLE* t = VarTable();
    if (!t || !name.IsValid())
        return -1;
    if (int32_t found = ds_event::FindWithoutLock(t->names, name); found >= 0)
        return found;
    // Lock order: this table, then the string table's insert lock and the
    // event table's lock (registering the change event).
    dsLOCK_GUARD guard(&t->lock);
    // Looked up again because another thread may have registered the name between the unlocked
    // search and taking the lock.
    int32_t found = t->names.Find(name);
    if (found >= 0)
        return found;
    int32_t eventIndex = -1;
    if (changeEvent) {
        const char* text = name.GetStr();
        if (std::strlen(text) > static_cast<size_t>(dsVAR_MAX_CHANGE_NAME))
            return -1;
        char eventName[dsVAR_CHANGE_NAME_BUFFER];
        std::snprintf(eventName, sizeof eventName, "On%sChanged", text);
        // "Health" gives "OnHealthChanged". The event is registered before a record is allocated,
        // so a failure here leaves no partial variable.
        eventIndex = RegisterEvent(dsSTRID(eventName));
        if (eventIndex < 0)
            return -1;
    }
    int32_t r = t->vars.Alloc();
    if (r < 0)
        return -1;
    VAR_REC* v = new (t->vars.Address(r)) VAR_REC;
    v->current.store(-1, std::memory_order_relaxed);
    v->changeEvent = eventIndex;
    v->name = name;
    t->names.Insert(name, r);
    // Stored after the record is filled, since this count is what lets VarOf hand it out.
    t->varCount.store(r + 1, std::memory_order_release);
    return r;
}

int32_t dsEVENT_MGR::RegisterVarByText(const char* name, bool changeEvent)
{
    return RegisterVar(dsSTRID(name), changeEvent);
}

dsSTRID dsEVENT_MGR::GetVarName(int32_t varIndex)
{
    VAR_TABLE* t = VarTable();
    VAR_REC* v = t ? VarOf(t, varIndex) : nullptr;
    return v ? v->name : dsSTRID();
}

int32_t dsEVENT_MGR::GetVarCount()
{
    VAR_TABLE* t = VarTable();
    return t ? t->varCount.load(std::memory_order_acquire) : 0;
}

int32_t dsEVENT_MGR::GetVarChangeEvent(int32_t varIndex)
{
    VAR_TABLE* t = VarTable();
    VAR_REC* v = t ? VarOf(t, varIndex) : nullptr;
    return v ? v->changeEvent : -1;
}

bool dsEVENT_MGR::SetVar(int32_t varIndex, const dsDATA& value)
{
    VAR_TABLE* t = VarTable();
    const int s = VarSlotOf(t);
    VAR_REC* v = s >= 0 ? VarOf(t, varIndex) : nullptr;
    if (!v)
        return false;
    dsDATA safe(value);
    // Converted before the lock is taken, which keeps that work out of the locked section.
    safe.MakeMTSafe();
    {
        dsLOCK_GUARD guard(&t->lock);
        int32_t slot = t->values.Alloc();
        if (slot < 0)
            return false;
        new (t->values.Address(slot)) VALUE_REC{safe, s};
        // The slot is complete before it becomes current.
        Retire(t, v->current.exchange(slot, std::memory_order_acq_rel));
    }
    // Fired after the lock is released, so handlers may set or register variables themselves.
    if (v->changeEvent >= 0) {
        dsFIXED_PARAM_LIST<1> params;
        params.Add(ValueName(), safe);
        FireEvent(v->changeEvent, &params);
    }
    return true;
}

// The calling thread must be attached, since a retired slot waits only for attached threads.
const dsDATA& dsEVENT_MGR::GetVar(int32_t varIndex)
{
    VAR_TABLE* t = VarTable();
    VAR_REC* v = VarSlotOf(t) >= 0 ? VarOf(t, varIndex) : nullptr;
    if (!v)
        return kEmptyValue;
    int32_t slot = v->current.load(std::memory_order_acquire);
    return slot >= 0 ? t->values.Address(slot)->value : kEmptyValue;
}

bool dsEVENT_MGR::GetVarCopy(int32_t varIndex, dsDATA& out)
{
    // Cleared first, so `out` holds no old value when the call fails.
    out.Clear();
    VAR_TABLE* t = VarTable();
    VAR_REC* v = t ? VarOf(t, varIndex) : nullptr;
    if (!v)
        return false;
    dsLOCK_GUARD guard(&t->lock);
    int32_t slot = v->current.load(std::memory_order_acquire);
    if (slot < 0)
        return false;
    out = t->values.Address(slot)->value;
    return true;
}

// Unsets the variable whichever thread set it, and fires no change event.
bool dsEVENT_MGR::ClearVarSlot(int32_t varIndex)
{
    VAR_TABLE* t = VarTable();
    VAR_REC* v = VarSlotOf(t) >= 0 ? VarOf(t, varIndex) : nullptr;
    if (!v)
        return false;
    dsLOCK_GUARD guard(&t->lock);
    Retire(t, v->current.exchange(-1, std::memory_order_acq_rel));
    return true;
}

// The caller must have dropped its GetVar references, as the values behind them may be freed here.
bool dsEVENT_MGR::VarPass()
{
    VAR_TABLE* t = VarTable();
    const int s = VarSlotOf(t);
    if (s < 0)
        return false;
    dsLOCK_GUARD guard(&t->lock);
    PassLocked(t, s);
    return true;
}

// Asking about an unknown name registers it, without a change event; it is then unset and the
// answer is false.
bool dsIsVarTrue(const char* name)
{
    const int32_t var = dsEVENT_MGR::IsCreated() ? dsEVENT_MGR::RegisterVarByText(name, false) : -1;
    dsDATA value;
    return var >= 0 && dsEVENT_MGR::GetVarCopy(var, value) && value.AsBool();
}

// Defaults to true: without a manager, or with "IsHost" unset or empty, the caller counts as host.
// Only a value that converts to false changes that.
bool dsIsHost()
{
    if (!dsEVENT_MGR::IsCreated())
        return true;
    const int32_t var = dsEVENT_MGR::RegisterVar(dsSTRID("IsHost"), false);
    dsDATA value;
    if (var < 0 || !dsEVENT_MGR::GetVarCopy(var, value) || value.IsEmpty())
        return true;
    return value.AsBool();
}
