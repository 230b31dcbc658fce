// lvlTEMPLATE_LIBRARY: the level's library of 3D templates, one object for
// the whole program.
//
// A template of the library is the object library's template (the object
// tree instances copy, obj_template.h) with what entity creation reads of
// it: the class its instances belong to when the creator names none, and
// its parameter section, merged under each instance's own.
//
// Find answers a template the level loader added; failing that, a template
// of that name in the current scene (its slot in objSCENE), which then
// joins the library with no class and no parameters. The release hook is
// told of an instance before the scene removes it; the lighting
// registration of new instances only counts them until the lighting system
// takes it over.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/os_stand_in.h"
#include "engine/ps/ps_section.h"

class objINSTANCE;
class objTEMPLATE;

struct lvlTEMPLATE {
    dsSTRING name;
    dsSTRING className;   // empty: the creator names the class
    psSECTION params;     // null or empty: no parameters of its own
    objTEMPLATE* object = nullptr;
};

class lvlTEMPLATE_LIBRARY {
public:
    using RELEASE_HOOK = void (*)(objINSTANCE* instance);

    // The program's library.
    static lvlTEMPLATE_LIBRARY& Get();

    // Adds (or replaces) the template of that name; null for an empty name.
    lvlTEMPLATE* Add(const char* name, const char* className, const psSECTION& params, objTEMPLATE* object);
    // The template of that name (letter case ignored), else the current
    // scene's of that name; null when neither has one.
    lvlTEMPLATE* Find(const char* name);
    // Forgets every template (a level ends).
    void Clear();
    // Forgets the templates that hold `object` (before the scene releases
    // it).
    void Forget(const objTEMPLATE* object);
    int32_t Count() const { return m_templates.Count(); }

    // Told of an instance before the scene removes it.
    void SetReleaseHook(RELEASE_HOOK hook) { m_releaseHook = hook; }
    void OnInstanceReleased(objINSTANCE* instance);

    // The lighting registration of a new instance (an entity's, once it
    // started): gsApplyInstanceLightingFlags, which adds it to the scene
    // once; counted.
    void RegisterLighting(objINSTANCE* instance);
    int32_t GetLightingRegistrations() const { return m_lightingRegistrations; }

private:
    lvlTEMPLATE_LIBRARY() = default;
    ~lvlTEMPLATE_LIBRARY();

    lvlTEMPLATE* FindOwn(const char* name);

    dsVECTOR<lvlTEMPLATE*> m_templates;
    RELEASE_HOOK m_releaseHook = nullptr;
    int32_t m_lightingRegistrations = 0;
};
