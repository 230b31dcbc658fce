/*
 * Finds a property by class mask through recursion, in a plain and a cached form. The plain walk
 * tests a container only after its children; the cached one follows plain children alone and
 * leaves an index in each container it finishes searching. Both entries reject a null root and an
 * empty mask, so the helpers dereference without a check.
 */
#include "engine/actor/prop_find.h"

#include "engine/actor/prop_container.h"

dsCLASS_MASK propKIND_MASKS[propKIND_COUNT];

namespace {

propBASE* FindIn(propBASE* property, const dsCLASS_MASK& target)
{
    if (property->IsContainer()) {
        const propCONTAINER* container = static_cast<const propCONTAINER*>(property);
        const dsVECTOR<propBASE*>& plain = container->GetPlainProperties();
        for (int i = 0; i < plain.Count(); ++i) {
            if (propBASE* found = FindIn(plain[i], target))
                return found;
        }
        const dsVECTOR<propBASE*>& named = container->GetNamedProperties();
        for (int i = 0; i < named.Count(); ++i) {
            if (propBASE* found = FindIn(named[i], target))
                return found;
        }
    }
    // A container is tested last, so a match nested inside it wins over the container itself.
    return property->GetClassMask().Includes(target) ? property : nullptr;
}

propBASE* FindCached(propBASE* property, const dsCLASS_MASK& target)
{
    if (!property->IsContainer())
        return property->GetClassMask().Includes(target) ? property : nullptr;
    propCONTAINER* container = static_cast<propCONTAINER*>(property);
    const dsVECTOR<propBASE*>& plain = container->GetPlainProperties();
    const int32_t cached = container->GetSearchCache();
    // -100 means no result is stored. A stored -1 fails the range test and gives null without
    // another walk.
    if (cached != -100)
        return cached >= 0 && cached < plain.Count() ? FindCached(plain[cached], target) : nullptr;
    for (int i = 0; i < plain.Count(); ++i) {
        if (propBASE* found = FindCached(plain[i], target)) {
            // A match under the third plain child stores 2.
            container->SetSearchCache(i);
            return found;
        }
    }
    container->SetSearchCache(-1);
    return nullptr;
}

}   // namespace

propBASE* propFindByMask(propBASE* root, const dsCLASS_MASK& target)
{
    if (!root || target.IsEmpty())
        return nullptr;
    return FindIn(root, target);
}

propBASE* propFindFirstOfKindCached(propBASE* root)
{
    const dsCLASS_MASK& target = propKIND_MASKS[propKIND_GRAVITY];
    if (!root || target.IsEmpty())
        return nullptr;
    return FindCached(root, target);
}
