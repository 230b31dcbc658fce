/*
 * Keeps a context's values in parallel arrays indexed by key: the own values, the values lookups
 * read, and, once a value is owned, the release functions. Every array has the length fixed at
 * construction, so an index is tested against the slot count before a table is touched, for each
 * context on the way up the chain. The parent is a plain pointer that nothing here keeps alive: it
 * must outlive its children or be unchained from them first.
 */
#include "engine/fsm/ctrl_context.h"

#include "engine/fsm/fsm_names.h"

namespace {

// The pass byte every detached context shares.
uint8_t gDetachedPass = 0;

void** NewTable(int count)
{
    if (count <= 0)
        return nullptr;
    void** table = new void*[count];
    for (int i = 0; i < count; ++i)
        table[i] = nullptr;
    return table;
}

}   // namespace

ctrlCONTEXT::ctrlCONTEXT() : m_slotCount(ctrlContextKeyTable().Count())
{
    m_effective = NewTable(m_slotCount);
    m_own = NewTable(m_slotCount);
}

ctrlCONTEXT::~ctrlCONTEXT()
{
    if (m_release)
        for (int i = 0; i < m_slotCount; ++i)
            ReleaseOwn(i);
    delete[] m_release;
    delete[] m_effective;
    delete[] m_own;
}

bool ctrlCONTEXT::SetValue(const ctrlCONTEXT_KEY& key, void* value)
{
    const int index = key.index;
    if (!value || index >= m_slotCount)
        return false;
    // Setting the same pointer again must not release it, or the slot would hold a freed value; if
    // it was owned, it stays owned.
    if (m_own[index] != value)
        ReleaseOwn(index);
    m_own[index] = value;
    m_effective[index] = value;
    return true;
}

bool ctrlCONTEXT::SetOwnedValue(const ctrlCONTEXT_KEY& key, void* value, ctrlRELEASE_FUNC release)
{
    // On refusal `release` is not recorded, so the value still belongs to the caller.
    if (!SetValue(key, value))
        return false;
    if (release && !m_release) {
        m_release = new ctrlRELEASE_FUNC[m_slotCount];
        for (int i = 0; i < m_slotCount; ++i)
            m_release[i] = nullptr;
    }
    if (m_release)
        m_release[key.index] = release;
    return true;
}

void ctrlCONTEXT::ReleaseOwn(int index)
{
    if (!m_release || !m_release[index])
        return;
    // The slot is emptied before the call, so a release function that reaches back into this
    // context cannot find the dying value or free it twice.
    const ctrlRELEASE_FUNC release = m_release[index];
    void* value = m_own[index];
    m_release[index] = nullptr;
    m_own[index] = nullptr;
    if (m_effective[index] == value)
        m_effective[index] = nullptr;
    release(value);
}

void ctrlCONTEXT::ClearValue(const ctrlCONTEXT_KEY& key)
{
    const int index = key.index;
    if (index >= m_slotCount)
        return;
    ReleaseOwn(index);
    m_own[index] = nullptr;
    m_effective[index] = nullptr;
}

void* ctrlCONTEXT::Lookup(int keyIndex) const
{
    if (keyIndex < 0)
        return nullptr;
    for (const ctrlCONTEXT* context = this; context; context = context->m_parent) {
        // Contexts can differ in size: with 13 slots here and 12 in the parent, index 12 unset
        // here ends at the parent with null.
        if (keyIndex >= context->m_slotCount)
            return nullptr;
        void* value = context->m_effective[keyIndex];
        if (value || context->m_flattened)
            return value;
    }
    return nullptr;
}

void* ctrlCONTEXT::Lookup(const ctrlCONTEXT_KEY& key) const { return Lookup(static_cast<int>(key.index)); }

void* ctrlCONTEXT::GetOwnValue(int keyIndex) const
{
    return keyIndex >= 0 && keyIndex < m_slotCount ? m_own[keyIndex] : nullptr;
}

void ctrlCONTEXT::Refresh(bool recursive)
{
    // Parents go first because the loop below copies what their Lookup gives; otherwise a
    // flattened parent would pass on its old values.
    if (recursive && m_parent)
        m_parent->Refresh(true);
    for (int i = 0; i < m_slotCount; ++i) {
        void* value = m_own[i];
        if (!value && m_parent)
            value = m_parent->Lookup(i);
        m_effective[i] = value;
    }
}

void ctrlCONTEXT::SetFlattened(bool flattened)
{
    if (m_flattened == flattened)
        return;
    m_flattened = flattened;
    if (flattened)
        Refresh(true);
}

void ctrlCONTEXT::SetParent(ctrlCONTEXT* parent)
{
    // A chain that would lead back here is refused: lookups follow it.
    for (const ctrlCONTEXT* context = parent; context; context = context->m_parent)
        if (context == this)
            return;
    m_parent = parent;
    // The pointer is copied once, so a later SetPassPtr on the parent does not reach this context.
    if (parent)
        m_pass = parent->m_pass;
    if (m_flattened)
        Refresh(false);
}

void ctrlCONTEXT::DetachParent()
{
    if (m_parent && m_pass == m_parent->m_pass) {
        gDetachedPass = m_pass ? *m_pass : 0;
        m_pass = &gDetachedPass;
    }
    m_parent = nullptr;
    if (m_flattened)
        Refresh(false);
}

ctrlCONTEXT* ctrlCONTEXT::GetRoot()
{
    ctrlCONTEXT* context = this;
    while (context->m_parent)
        context = context->m_parent;
    return context;
}

const ctrlAWAITED_ACTION* ctrlCONTEXT::FindAwaitedAction() const
{
    for (const ctrlCONTEXT* context = this; context; context = context->m_parent)
        if (context->m_awaited.name.IsValid())
            return &context->m_awaited;
    return nullptr;
}

void ctrlCONTEXT::MergeFlags()
{
    if (m_parent)
        m_effectiveFlags = m_parent->m_effectiveFlags;
    // With parent {A}, pending {B} and persistent {C} the result is {A, B, C}; the next merge
    // gives {A, C}. The parent has to be merged first for its new flags to arrive.
    m_effectiveFlags |= m_pendingFlags;
    m_effectiveFlags |= m_persistentFlags;
    m_pendingFlags.ClearAll();
}
