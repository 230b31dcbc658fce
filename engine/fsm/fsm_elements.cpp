#include "engine/fsm/fsm_elements.h"

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_string.h"
#include "engine/os/os_crash.h"
#include "engine/ps/ps_section.h"

namespace {

constexpr char kBaseType[] = "base";

template <class P>
P* FindParam(dsVECTOR<P>& params, dsSTRID name)
{
    for (P& param : params)
        if (param.name == name)
            return &param;
    return nullptr;
}

template <class T>
T* NewBase()
{
    return new T();
}

// The base types hold nothing of their own.
template <class T>
void CopyNothing(const T&, T&)
{
}

template <class T>
void ReadList(const psSECTION& section, const fsmELEMENT_REGISTRY<T>& registry, std::vector<std::unique_ptr<T>>& out,
              const char* context)
{
    for (int i = 0; !section.IsNull() && i < section.Count(); ++i) {
        psSECTION child;
        if (!psDataToSection(section.GetValueAt(i), child) || child.IsNull())
            continue;
        const dsSTRID type = child.GetStrIdDef("type", dsSTRID());
        std::unique_ptr<T> element = type.IsValid() ? registry.Create(type) : nullptr;
        if (!element) {
            osDebugPrint(dsStrFormat("fsm: %s/%s: no element type \"%s\"\n", context ? context : "",
                                     section.GetKeyName(i).GetStr(), type.IsValid() ? type.GetStr() : "")
                             .CStr());
            continue;
        }
        element->Load(child);
        out.push_back(std::move(element));
    }
}

template <class T>
void CopyList(const fsmELEMENT_REGISTRY<T>& registry, const std::vector<std::unique_ptr<T>>& from,
              std::vector<std::unique_ptr<T>>& to)
{
    if (&from == &to)
        return;
    to.clear();
    for (const std::unique_ptr<T>& element : from)
        if (std::unique_ptr<T> copy = element ? registry.Clone(*element) : nullptr)
            to.push_back(std::move(copy));
}

}   // namespace

// --- parameters ------------------------------------------------------------------------------

int32_t& fsmPARAMS::GetOrCreateInt(dsSTRID name)
{
    if (PARAM<int32_t>* found = FindParam(m_ints, name))
        return found->value;
    m_ints.Push({name, -1});
    return m_ints.Last().value;
}

float& fsmPARAMS::GetOrCreateFloat(dsSTRID name)
{
    if (PARAM<float>* found = FindParam(m_floats, name))
        return found->value;
    m_floats.Push({name, -1.0f});
    return m_floats.Last().value;
}

int32_t* fsmPARAMS::FindInt(dsSTRID name)
{
    PARAM<int32_t>* found = FindParam(m_ints, name);
    return found ? &found->value : nullptr;
}

float* fsmPARAMS::FindFloat(dsSTRID name)
{
    PARAM<float>* found = FindParam(m_floats, name);
    return found ? &found->value : nullptr;
}

const int32_t* fsmPARAMS::FindInt(dsSTRID name) const { return const_cast<fsmPARAMS*>(this)->FindInt(name); }

const float* fsmPARAMS::FindFloat(dsSTRID name) const { return const_cast<fsmPARAMS*>(this)->FindFloat(name); }

// --- registries ------------------------------------------------------------------------------

template <class T>
fsmELEMENT_REGISTRY<T>::fsmELEMENT_REGISTRY()
{
    m_types.push_back({dsSTRID(kBaseType), dsSTRID(), &NewBase<T>, &CopyNothing<T>});
}

template <class T>
const typename fsmELEMENT_REGISTRY<T>::TYPE* fsmELEMENT_REGISTRY<T>::Find(dsSTRID type) const
{
    for (const TYPE& entry : m_types)
        if (entry.name == type)
            return &entry;
    return nullptr;
}

template <class T>
bool fsmELEMENT_REGISTRY<T>::Register(const char* type, const char* parent, CREATE create, COPY copy)
{
    if (!type || !*type || !parent || !create || !copy)
        return false;
    const dsSTRID name(type), parentName(parent);
    if (Has(name) || !Has(parentName))
        return false;
    m_types.push_back({name, parentName, create, copy});
    return true;
}

template <class T>
dsSTRID fsmELEMENT_REGISTRY<T>::ParentOf(dsSTRID type) const
{
    const TYPE* entry = Find(type);
    return entry ? entry->parent : dsSTRID();
}

template <class T>
std::unique_ptr<T> fsmELEMENT_REGISTRY<T>::Create(dsSTRID type) const
{
    const TYPE* entry = Find(type);
    if (!entry)
        return nullptr;
    std::unique_ptr<T> element(entry->create());
    element->SetType(entry->name);
    return element;
}

template <class T>
std::unique_ptr<T> fsmELEMENT_REGISTRY<T>::Clone(const T& element) const
{
    const TYPE* entry = Find(element.GetType());
    if (!entry)
        return nullptr;
    std::unique_ptr<T> copy = Create(entry->name);
    entry->copy(element, *copy);
    return copy;
}

template class fsmELEMENT_REGISTRY<fsmCONDITION>;
template class fsmELEMENT_REGISTRY<fsmACTION>;

fsmCONDITION_REGISTRY& fsmConditionRegistry()
{
    static fsmCONDITION_REGISTRY registry;
    return registry;
}

fsmACTION_REGISTRY& fsmActionRegistry()
{
    static fsmACTION_REGISTRY registry;
    return registry;
}

// --- lists -----------------------------------------------------------------------------------

void fsmReadElements(const psSECTION& section, const fsmCONDITION_REGISTRY& registry, fsmCONDITION_LIST& out,
                     const char* context)
{
    ReadList(section, registry, out, context);
}

void fsmReadElements(const psSECTION& section, const fsmACTION_REGISTRY& registry, fsmACTION_LIST& out,
                     const char* context)
{
    ReadList(section, registry, out, context);
}

void fsmCopyElements(const fsmCONDITION_REGISTRY& registry, const fsmCONDITION_LIST& from, fsmCONDITION_LIST& to)
{
    CopyList(registry, from, to);
}

void fsmCopyElements(const fsmACTION_REGISTRY& registry, const fsmACTION_LIST& from, fsmACTION_LIST& to)
{
    CopyList(registry, from, to);
}
