/*
 * Turns names into a flag set at load time, so that answering a property query only combines sets.
 * Load merges the names into the description and rebuilds its flags; Copy carries both to another
 * description. At run time Enter arms the one-time flag, OnGetProps adds the description's and the
 * state's own flags to the query and disarms it, and Exit disarms it if no query came.
 */
#include "engine/fsm/fsm_prop_list.h"

#include <algorithm>

#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gPropListMap = nullptr;

fsmSTATE* NewPropList() { return new fsmPROP_LIST(); }
fsmSTATE_DESC* NewPropListDesc() { return new fsmPROP_LIST_DESC(); }

// Orders ids by the numeric value of their string pointers, not alphabetically; the binary search
// in Load relies on this one order.
uintptr_t IdKey(dsSTRID id) { return reinterpret_cast<uintptr_t>(id.GetStr()); }

}   // namespace

// --- the description ----------------------------------------------------------------------

const fsmEVENT_MAP* fsmPROP_LIST_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gPropListMap, &fsmSTATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        map.AddQueryHandler(fsmQueryTypeNumber<fsmNOTIFY_GET_PROPS>(),
                            fsmBindQuery<fsmPROP_LIST, &fsmPROP_LIST::OnGetProps>());
    });
}

void fsmPROP_LIST_DESC::Load(psSECTION section, const char* /*label*/)
{
    const psARRAY names = section.GetArray("properties");
    for (int i = 0; i < names.Count(); ++i) {
        const dsSTRID name = names.GetStrId(i, dsSTRID());
        if (name.IsEmpty())
            continue;
        auto* begin = properties.Data();
        auto* end = begin + properties.Count();
        auto* at = std::lower_bound(begin, end, IdKey(name),
                                    [](const dsSTRID& entry, uintptr_t key) { return IdKey(entry) < key; });
        if (at != end && *at == name)
            continue;
        // Inserting at the found position keeps the list sorted for the next search. Earlier
        // entries stay: a list holding A that reads B and A ends up with each once.
        properties.Insert(int(at - begin), name);
    }
    onActivate = section.GetStrIdDef("onActivate", onActivate);
    // Rebuilt from the whole list, because entries held before this call count too.
    propertyFlags.ClearAll();
    for (int i = 0; i < properties.Count(); ++i)
        propertyFlags.SetName(properties[i]);
}

void fsmPROP_LIST_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    const auto& from = static_cast<const fsmPROP_LIST_DESC&>(source);
    auto& to = static_cast<fsmPROP_LIST_DESC&>(destination);
    to.properties = from.properties;
    to.onActivate = from.onActivate;
    to.propertyFlags.Assign(from.propertyFlags);
}

// --- the state ----------------------------------------------------------------------

void fsmPROP_LIST::Update(float /*dt*/) { m_extra.ClearAll(); }

void fsmPROP_LIST::Enter()
{
    m_justActivated = true;
    m_extra.ClearAll();
}

void fsmPROP_LIST::Exit() { m_justActivated = false; }

bool fsmPROP_LIST::OnGetProps(fsmNOTIFY_GET_PROPS* query)
{
    if (!query)
        return true;
    const auto* desc = static_cast<const fsmPROP_LIST_DESC*>(GetDescription());
    if (desc)
        query->flags |= desc->propertyFlags;
    query->flags |= m_extra;
    if (m_justActivated) {
        if (desc && !desc->onActivate.IsEmpty())
            query->flags.SetName(desc->onActivate);
        // Cleared even when onActivate is empty, so IsJustActivated turns false at the first query
        // either way.
        m_justActivated = false;
    }
    return true;
}

void fsmAddPropListKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("prop_list", &NewPropList, &NewPropListDesc, &fsmPROP_LIST_DESC::Copy);
}
