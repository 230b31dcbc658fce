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
    if (mask.IsEmpty()) {
        dsCLASS_MASK::AllocKind(m_kindCounter, mask, parentMask);
        return;
    }
    // A mask kept from an earlier registry of the process (a second
    // start-up) holds bits this counter has not handed out yet: move the
    // counter past them, so that no new class gets one of them.
    for (int bit = 127; bit >= m_kindCounter; --bit) {
        if (mask.words[bit / 32] & (1u << (bit % 32))) {
            m_kindCounter = bit + 1;
            break;
        }
    }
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
