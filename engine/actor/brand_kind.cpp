#include "engine/actor/brand.h"

void BRAND_KIND_ENTRY::CopyFrom(const BRAND_ENTRY& other)
{
    BRAND_ENTRY::CopyFrom(other);
    if (const BRAND_KIND_ENTRY* kind = dynamic_cast<const BRAND_KIND_ENTRY*>(&other)) {
        objectCreateFunc = kind->objectCreateFunc;
        updateThroughHandlers = kind->updateThroughHandlers;
    }
}

BRAND_KIND::BRAND_KIND(const char* name, bool replace) : BRAND(name, replace) {}

BRAND_ENTRY* BRAND_KIND::CreateEntry() { return new BRAND_KIND_ENTRY(); }

void BRAND_KIND::AssignMask(dsCLASS_MASK& mask, const dsCLASS_MASK* parentMask)
{
    if (!mask.IsEmpty()) {
        // A mask kept from an earlier registry of the process (a second
        // start-up). Its own bit is its highest; every root holds bit 0.
        int32_t own = 127;
        while (own > 0 && !(mask.words[own / 32] & (1u << (own % 32))))
            --own;
        const bool fits =
            !parentMask || (mask.Includes(*parentMask) && (!m_bitOwners[own] || m_bitOwners[own] == &mask));
        if (fits) {
            // Move the counter past it, so that no new class gets one of
            // its bits.
            if (parentMask)
                m_bitOwners[own] = &mask;
            if (own >= m_kindCounter)
                m_kindCounter = own + 1;
            return;
        }
        mask = dsCLASS_MASK();
    }
    const int32_t bit = m_kindCounter;
    dsCLASS_MASK::AllocKind(m_kindCounter, mask, parentMask);
    if (parentMask && m_kindCounter > bit && bit >= 0 && bit < 128)
        m_bitOwners[bit] = &mask;
}

BRAND_ENTRY* BrandRegisterKindClass(BRAND_KIND* brand, const char* name, const char* parentName,
                                    BRAND_CREATE_FUNC create, BRAND_COPY_FUNC copy,
                                    BRAND_OBJECT_CREATE_FUNC objectCreate, dsCLASS_MASK& mask,
                                    const dsCLASS_MASK* parentMask)
{
    BRAND_ENTRY* entry = BrandRegisterClass(brand, name, parentName, create, copy);
    if (!entry)
        return nullptr;
    if (BRAND_KIND_ENTRY* kind = dynamic_cast<BRAND_KIND_ENTRY*>(entry))
        kind->objectCreateFunc = objectCreate;
    brand->AssignMask(mask, parentMask);
    return entry;
}
