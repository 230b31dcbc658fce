// vid_sdrCACHE: the level's shader list (the scene recorder), the objects
// and materials the material setup reports while the list is recorded.
#include <cstdio>
#include <string>

#include "engine/ps/ps_loader.h"
#include "engine/video/vid_draw_data.h"
#include "engine/video/vid_mtl_variant.h"
#include "engine/video/vid_pass_obj.h"
#include "engine/video/vid_sdr_cache.h"

namespace {

// The entry's "scene_obj" text: the name, "__" and the material number;
// a name with a control character gives "INVALIDOBJNAME".
std::string SceneObjectText(const char* name, int32_t material)
{
    std::string text = name ? name : "";
    for (const char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            text = "INVALIDOBJNAME";
            break;
        }
    return text + "__" + std::to_string(material);
}

}   // namespace

// Starts the list over: entries of an earlier recording are dropped under the same lock that turns
// recording on.
void vid_sdrCACHE::BeginSceneList()
{
    dsLOCK_GUARD lockA(&m_lockA);
    m_sceneEntries.Clear();
    m_sceneRecording = true;
}

// Only stops recording; the entries stay for GetSceneList and SaveSceneList. A RecordSceneMaterial
// call still building its entry finds the flag off at its last check and adds nothing.
void vid_sdrCACHE::EndSceneList()
{
    dsLOCK_GUARD lockA(&m_lockA);
    m_sceneRecording = false;
}

// Builds the entry's section outside the lock and takes m_lockA just for the two searches and the
// insertion. True means the list holds the entry, whether added now or earlier; false means
// recording is off, no object writer is set, or a pass or object writer failed, and then nothing
// is added.
bool vid_sdrCACHE::RecordSceneMaterial(const char* objectName, int32_t material, const vidMTL_VARIANT& variant,
                                       const vidPASS_OBJ& object)
{
    const vidPASS_OBJ_WRITER writer = vidGetPassObjWriter();
    if (!m_sceneRecording || !writer)
        return false;
    const std::string sceneObject = SceneObjectText(objectName, material);
    char words[40];
    // For example, object "rock" with material 3, variant keys 0 and 0x1f and CRC 0xabcd1234 gives
    // "rock__3|00000000_0000001f|abcd1234". The part after the name is at most 27 characters.
    std::snprintf(words, sizeof words, "|%08x_%08x|%08x", unsigned(variant.keyHigh), unsigned(variant.keyLow),
                  unsigned(vidPassObjCrc(object)));
    const dsSTRING key((sceneObject + words).c_str());
    {
        dsLOCK_GUARD lockA(&m_lockA);
        for (const SCENE_ENTRY& e : m_sceneEntries)
            if (e.key == key)
                return true;
    }

    psSECTION entry;
    entry.Create();
    entry.SetValue("scene_obj", dsDATA::FromString(dsSTRING(sceneObject.c_str())));
    psSECTION shaders;
    shaders.Create();
    // Clamped so that a larger count cannot index past variant.slots.
    const uint32_t passCount = variant.passCount < uint32_t(vidMTL_VARIANT::MAX_PASSES)
                                   ? variant.passCount
                                   : uint32_t(vidMTL_VARIANT::MAX_PASSES);
    for (uint32_t s = 0; s < passCount; ++s) {
        const vidMTL_VARIANT::SLOT& slot = variant.slots[s];
        const vidPASS* pass = vidGetPass(slot.pass);
        const void* record = pass ? GetPassData(slot.pass, slot.data) : nullptr;
        // Slots without a record, and passes that use the common cache, leave no entry under
        // "shaders" and are no failure.
        if (!record || pass->UsesCommonCache())
            continue;
        psSECTION written;
        written.Create();
        if (!pass->WriteParams(written, record))
            return false;
        char name[160];
        // The slot number keeps names apart when one pass fills two slots; it counts skipped slots
        // too, so the numbers may have gaps.
        std::snprintf(name, sizeof name, "%s__%08x_%08x#%02u", pass->GetName(), unsigned(variant.keyHigh),
                      unsigned(variant.keyLow), unsigned(s));
        shaders.SetValue(name, dsDataFromSection(written), PS_SET_REPLACE);
    }
    entry.SetValue("shaders", dsDataFromSection(shaders));
    psSECTION obj;
    obj.Create();
    if (!writer(object, obj))
        return false;
    entry.SetValue("obj", dsDataFromSection(obj));

    dsLOCK_GUARD lockA(&m_lockA);
    // The lock was free while the sections were built, so recording may have ended or another
    // thread may have added the same key; both are checked again before the push.
    if (!m_sceneRecording)
        return false;
    for (const SCENE_ENTRY& e : m_sceneEntries)
        if (e.key == key)
            return true;
    m_sceneEntries.Push(SCENE_ENTRY{key, entry});
    return true;
}

int32_t vid_sdrCACHE::GetSceneListCount() const
{
    dsLOCK_GUARD lockA(const_cast<osCRITICAL_SECTION*>(&m_lockA));
    return m_sceneEntries.Count();
}

// Puts the entries into a new section in recording order, as "split_0000", "split_0001" and so on.
psSECTION vid_sdrCACHE::GetSceneList() const
{
    dsLOCK_GUARD lockA(const_cast<osCRITICAL_SECTION*>(&m_lockA));
    psSECTION list;
    list.Create();
    for (int32_t i = 0; i < m_sceneEntries.Count(); ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "split_%04d", int(i));
        list.SetValue(name, dsDataFromSection(m_sceneEntries[i].section));
    }
    return list;
}

// The folder and level name are joined without a separator, so `folder` must end with its own;
// null counts as empty.
bool vid_sdrCACHE::SaveSceneList(const char* folder) const
{
    psLOADER* loader = psLOADER::Get();
    if (!loader)
        return false;
    const std::string path = std::string(folder ? folder : "") + m_levelName.CStr() + ".splits";
    return loader->SaveFile(GetSceneList(), path.c_str());
}
