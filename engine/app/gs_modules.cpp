#include "engine/app/gs_modules.h"

#include <cstdio>
#include <new>
#include <utility>

#include "engine/ds/ds_string.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }

}   // namespace

gsMODULE_REGISTRY::~gsMODULE_REGISTRY()
{
    for (gsMODULE* module : m_modules)
        delete module;
}

int gsMODULE_REGISTRY::LowerBound(const char* id) const
{
    int low = 0;
    int high = int(m_modules.size());
    while (low < high) {
        const int mid = (low + high) / 2;
        if (dsStrCompareNoCase(m_modules[mid]->id.CStr(), id) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

bool gsMODULE_REGISTRY::Add(const char* id, const char* parentId, const char* linkId, const char* displayName,
                            gsMODULE_FUNC start, gsMODULE_FUNC release)
{
    if (!id || !*id)
        return false;
    const int at = LowerBound(id);
    if (at < int(m_modules.size()) && dsStrCompareNoCase(m_modules[at]->id.CStr(), id) == 0)
        return false;
    gsMODULE* module = new (std::nothrow) gsMODULE;
    if (!module)
        return false;
    module->id = dsSTRING(id);
    module->parentId = dsSTRING(OrEmpty(parentId));
    module->linkId = dsSTRING(OrEmpty(linkId));
    module->displayName = dsSTRING(OrEmpty(displayName));
    module->start = start;
    module->release = release;
    m_modules.insert(m_modules.begin() + at, module);
    return true;
}

const gsMODULE* gsMODULE_REGISTRY::Find(const char* id) const
{
    if (!id)
        return nullptr;
    const int at = LowerBound(id);
    if (at < int(m_modules.size()) && dsStrCompareNoCase(m_modules[at]->id.CStr(), id) == 0)
        return m_modules[at];
    return nullptr;
}

const gsMODULE* gsMODULE_REGISTRY::GetModule(int index) const
{
    return index >= 0 && index < int(m_modules.size()) ? m_modules[index] : nullptr;
}

// Whether `ancestor` lies on the parent chain of `module`. Parent ids are
// data and may form a loop: the walk stops after as many steps as there are
// modules.
bool gsMODULE_REGISTRY::IsAncestor(const gsMODULE* ancestor, const gsMODULE* module) const
{
    const gsMODULE* at = module->parent;
    for (size_t steps = 0; at && steps < m_modules.size(); ++steps, at = at->parent)
        if (at == ancestor)
            return true;
    return false;
}

bool gsMODULE_REGISTRY::Start()
{
    Add("BRAND::iactor", "", "", "iactor", nullptr, nullptr);
    Add("BRAND::entity", "BRAND::iactor", "", "entity", nullptr, nullptr);

    m_order.assign(m_modules.size(), ORDER_ENTRY{nullptr, 0});
    for (size_t i = 0; i < m_modules.size(); ++i)
        m_order[i].module = m_modules[i];
    for (gsMODULE* module : m_modules) {
        const gsMODULE* parent = module->parentId.IsEmpty() ? nullptr : Find(module->parentId.CStr());
        module->parent = const_cast<gsMODULE*>(parent);
        if (!module->linkId.IsEmpty()) {
            const int at = LowerBound(module->linkId.CStr());
            if (at < int(m_modules.size()) && dsStrCompareNoCase(m_modules[at]->id.CStr(), module->linkId.CStr()) == 0)
                ++m_order[at].linkCount;
        }
    }

    // Each position in turn takes the earliest ancestor found after it, so
    // that when position i is done nothing after it is an ancestor of the
    // module at i. The ancestor relation is transitive, so a module swapped
    // in has no ancestor among the positions already compared.
    const size_t count = m_order.size();
    for (size_t i = 0; i < count; ++i)
        for (size_t j = i + 1; j < count; ++j)
            if (IsAncestor(m_order[j].module, m_order[i].module))
                std::swap(m_order[i], m_order[j]);

    for (const ORDER_ENTRY& entry : m_order) {
        const gsMODULE* module = entry.module;
        if (entry.linkCount >= 1 || !module->start)
            continue;
        const char* parentName = module->parent ? module->parent->displayName.CStr() : "";
        if (!module->start(module->displayName.CStr(), parentName)) {
            std::fprintf(stderr, "modules: %s did not start; the later ones do not\n", module->id.CStr());
            return false;
        }
    }
    return true;
}

bool gsMODULE_REGISTRY::Release()
{
    for (size_t i = m_order.size(); i-- > 0;) {
        const ORDER_ENTRY& entry = m_order[i];
        const gsMODULE* module = entry.module;
        if (entry.linkCount >= 1 || !module->release)
            continue;
        const char* parentName = module->parent ? module->parent->displayName.CStr() : "";
        if (!module->release(module->displayName.CStr(), parentName))
            return false;
    }
    return true;
}

gsMODULE_REGISTRY& gsGetModuleRegistry()
{
    // Never destroyed: registrars of other files may still refer to it while
    // the process's static objects are torn down.
    static gsMODULE_REGISTRY* registry = new gsMODULE_REGISTRY;
    return *registry;
}

void gsAddModule(const char* id, const char* parentId, const char* linkId, const char* displayName, gsMODULE_FUNC start,
                 gsMODULE_FUNC release)
{
    gsGetModuleRegistry().Add(id, parentId, linkId, displayName, start, release);
}

bool gsStartModules() { return gsGetModuleRegistry().Start(); }

bool gsReleaseModules() { return gsGetModuleRegistry().Release(); }
