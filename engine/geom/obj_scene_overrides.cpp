#include "engine/geom/obj_scene_overrides.h"

#include <algorithm>
#include <cstring>

#include "engine/fio/fio_file.h"
#include "engine/obj/obj_scene_camera.h"

namespace {

objSCENE_OVERRIDES* gSceneOverrides = nullptr;

// Byte-wise order of a name and a text (null: the empty text).
int CompareOverrideNames(const dsSTRING& a, const char* b)
{
    const char* text = b ? b : "";
    const size_t lengthB = std::strlen(text);
    const size_t lengthA = size_t(a.Length());
    const int order = std::memcmp(a.CStr(), text, std::min(lengthA, lengthB));
    if (order != 0)
        return order;
    return lengthA < lengthB ? -1 : lengthA > lengthB ? 1 : 0;
}

}   // namespace

template <class RECORD>
RECORD& objOVERRIDE_LIST<RECORD>::Add(RECORD* record)
{
    m_entries.Push(ENTRY{record->name, record});
    return *record;
}

template <class RECORD>
void objOVERRIDE_LIST<RECORD>::Clear()
{
    for (ENTRY& e : m_entries)
        delete e.record;
    m_entries.Clear();
}

template <class RECORD>
void objOVERRIDE_LIST<RECORD>::Sort()
{
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const ENTRY& a, const ENTRY& b) { return CompareOverrideNames(a.name, b.name.CStr()) < 0; });
}

template <class RECORD>
void objOVERRIDE_LIST<RECORD>::RemoveDuplicateNames()
{
}

template <class RECORD>
RECORD* objOVERRIDE_LIST<RECORD>::Find(const char* name) const
{
    int32_t low = 0, high = m_entries.Count();
    while (low < high) {
        const int32_t mid = low + (high - low) / 2;
        const int order = CompareOverrideNames(m_entries[mid].name, name);
        if (order == 0)
            return m_entries[mid].record;
        if (order < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return nullptr;
}

template class objOVERRIDE_LIST<objOVERRIDE_OBJECT>;
template class objOVERRIDE_LIST<objOVERRIDE_INSTANCE>;
template class objOVERRIDE_LIST<objOVERRIDE_GROUP>;

objSCENE_OVERRIDES::~objSCENE_OVERRIDES() { Clear(); }

void objSCENE_OVERRIDES::Clear()
{
    std::memset(stamp, 0, sizeof stamp);
    sceneName = dsSTRING();
    sceneParams.Release();
    delete camera;
    camera = nullptr;
    groups.Clear();
    instances.Clear();
    rootObjects.Clear();
}

bool objSCENE_OVERRIDES::Read(fioFILE&) { return false; }
bool objSCENE_OVERRIDES::Write(fioFILE&) const { return false; }
void objSCENE_OVERRIDES::Capture(objSCENE&) {}

void objWriteOverrideObject(const objOVERRIDE_OBJECT&, fioFILE&) {}
void objWriteOverrideInstance(const objOVERRIDE_INSTANCE&, fioFILE&) {}
void objWriteOverrideGroup(const objOVERRIDE_GROUP&, fioFILE&) {}

objSCENE_OVERRIDES* objGetSceneOverrides() { return gSceneOverrides; }

void objSetSceneOverrides(objSCENE_OVERRIDES* overrides)
{
    if (gSceneOverrides != overrides)
        delete gSceneOverrides;
    gSceneOverrides = overrides;
}

bool objLoadSceneOverrides(const char*)
{
    objSetSceneOverrides(nullptr);
    return false;
}

bool objSaveSceneOverrides(const objSCENE_OVERRIDES&, const char*) { return false; }

objSCENE_OVERRIDES* objCaptureSceneOverrides(objSCENE& scene)
{
    auto* overrides = new objSCENE_OVERRIDES;
    overrides->Capture(scene);
    return overrides;
}
