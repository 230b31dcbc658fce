#include "engine/actor/brand.h"

#include <algorithm>
#include <map>
#include <string>

namespace {

// The highest kind handed out so far in the process, per brand name: a
// registry made again (tools, tests) hands out no bit that a mask kept from
// an earlier one holds, even before that mask's class is registered again.
int32_t& KindHighWater(const dsSTRING& brandName)
{
    static std::map<std::string, int32_t> highWater;
    return highWater[brandName.CStr()];
}

}   // namespace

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
    int32_t& highWater = KindHighWater(GetName());
    if (mask.IsEmpty()) {
        m_kindCounter = std::max(m_kindCounter, highWater);
        dsCLASS_MASK::AllocKind(m_kindCounter, mask, parentMask);
        highWater = std::max(highWater, m_kindCounter);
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
    highWater = std::max(highWater, m_kindCounter);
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
