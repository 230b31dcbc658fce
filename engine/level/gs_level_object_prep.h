// The scene preparation of level objects: their property blocks turned
// into flag bits (gs_level_object_flags.h), per-object light sets and
// texture animations (engine/obj/obj_tex_anim.h), and the level object's
// operations that put objects and instances into the scene and take them
// out again.
//
// Light sets are lighting samples (objLIGHT_SAMPLE) held by the objects'
// geometry: a "lighting_generate_light_set_on_object" block gives an
// object one of its own, "..._on_hierarchy" one shared by the object and
// its descendants, and an instance whose own text has either block gives
// its objects without one the instance's sample. A sample made here takes
// the mode bits objLSAMPLE_UP_TO_DATE, plus objLSAMPLE_STATIC for an
// object of no instance or of an instance that samples its surfaces once.
//
// Texture animations (read by gsCreateObjectTextureAnimations; keys are
// required unless marked optional, and a block that lacks one makes
// nothing): "anim_frame_base_texture" {"number_of_rows",
// "number_of_columns", "cycle_time", "start_time" (optional, 0),
// "number_of_frames" (optional, rows x columns)};
// "anim_frame_random_base_texture" {"number_of_rows", "number_of_columns",
// "number_of_frames", "cycle_time"}; "anim_uv_translate_u_base_texture"
// and "anim_uv_translate_v_base_texture" {"scroll_speed", "initial_offset"
// (optional, 0)}: one scroll of both, made when a speed is 1e-6 or more in
// magnitude. A U or V block without "scroll_speed" ends the reading (no
// scroll at all). Numbers convert as the C library converts them (text
// that is no number gives 0). They run on the texture clock; the ones an
// effect holds (texANIM_OWNER) are not the level's to count or remove.
//
// Main thread only.
#pragma once

#include <cstdint>

class m3dOBJECT;
class objINSTANCE;
class objLIGHT_SAMPLE;
class objSCENE;
class objTEMPLATE;

// The first instance word's bit: the instance was added to the scene.
inline constexpr uint32_t gsINST_ADDED_TO_SCENE = 0x2000;
// The object flag word's bit of objects whose light set is remade on demand.
inline constexpr uint32_t gsOBJ_REGENERATE_LIGHT_SET = 0x100000;
// The instance's second word: it casts light-map shadows as a template.
inline constexpr uint32_t gsINST2_LM_SHADOW_CAST = 0x2;
// Word B's bit of objects whose material has a layer of kind 2.
inline constexpr uint32_t gsOBJ_B_LAYER_KIND_2 = 0x10;
// Object flag word's billboard bits.
inline constexpr uint32_t gsOBJ_BILLBOARD = 0x20000000;
inline constexpr uint32_t gsOBJ_BILLBOARD_ALIGNED_Y = 0x40000000;
// Mode bits of a light set made here.
inline constexpr uint32_t gsLIGHT_SET_MODE = 0x10000000;
inline constexpr uint32_t gsLIGHT_SET_MODE_STATIC = 0x1;

// What a preparation hands an object's children: the hierarchy light set
// in force (one reference) and whether objects without one take their
// instance's.
class gsLIGHT_SET_HOLDER {
public:
    gsLIGHT_SET_HOLDER() = default;
    ~gsLIGHT_SET_HOLDER() { Release(); }
    gsLIGHT_SET_HOLDER(const gsLIGHT_SET_HOLDER&) = delete;
    gsLIGHT_SET_HOLDER& operator=(const gsLIGHT_SET_HOLDER&) = delete;

    // Holds the sample (null: none) in place of the one held.
    void Hold(objLIGHT_SAMPLE* sample);
    void Release();
    objLIGHT_SAMPLE* GetHierarchy() const { return m_hierarchy; }
    bool perInstance = false;

private:
    objLIGHT_SAMPLE* m_hierarchy = nullptr;
};

// The property blocks of the object's own text (gsApplyObjectPropertyBlocks);
// with `recursive`, every child's first, in child order. Null does nothing.
void gsApplyObjectPropertyFlags(m3dOBJECT* object, bool recursive);
// The object's light set as its text and its instance's ask (see the top),
// then the billboard bits of "anim_object_billboard" ("is_aligned_y").
void gsSetupObjectLightSet(const gsLIGHT_SET_HOLDER* context, m3dOBJECT* object, gsLIGHT_SET_HOLDER& holder);
// The texture animations of the object's text, attached to it; how many.
int32_t gsCreateObjectTextureAnimations(m3dOBJECT* object);
// "lighting_template_lm_shadow_cast" of the instance's text, then the
// level object's AddInstanceToScene.
void gsApplyInstanceLightingFlags(objINSTANCE* instance);
// Every object of the instance with gsOBJ_REGENERATE_LIGHT_SET and
// geometry that has no light set gets one for (instance, object); how many.
int32_t gsRegenerateInstanceLightSets(objINSTANCE* instance);

// The level object's scene operations. One object serves the running
// game (gsGetLevelObjects); a level system may install its own.
class gsLEVEL_OBJECTS {
public:
    virtual ~gsLEVEL_OBJECTS() = default;
    // Word B's layer bit, the property blocks of an object of no instance,
    // the light set, the texture animations (none while the object has
    // some), then each child with the object's light set as context.
    virtual void PrepareObjectTree(m3dOBJECT* object, const gsLIGHT_SET_HOLDER* context);
    // Once per instance (gsINST_ADDED_TO_SCENE): its light sets, then its
    // tree prepared; a hidden instance with no drawn geometry outside a
    // domain is hidden again. False when it was added before.
    virtual bool AddInstanceToScene(objINSTANCE* instance);
    // The object and its descendants lose their texture animations.
    virtual void RemoveObjectTree(m3dOBJECT* object);
    // The instance's light set goes and its tree is removed; the instance
    // may be added again.
    virtual void RemoveInstance(objINSTANCE* instance);
    // ReleaseTemplate on every template of the scene (all), or on those
    // whose flag word has 0x400.
    virtual void ReleaseTemplates(objSCENE& scene, bool all);
    virtual void ReleaseTemplate(objTEMPLATE* tpl);

    // The level's static tree prepared as PrepareObjectTree prepares a
    // free object's (its objects belong to no instance): each object's
    // property blocks turned into bits of its flag words, its light set,
    // its texture animations; how many animations were made. The level
    // loader runs it before the static collision and the draw list are
    // built from those words.
    int32_t PrepareLevelTree(m3dOBJECT* root);
    // "level objects: N texture animation(s)" on the debug output, N the
    // animations made since the count was last taken (TakeAnimationCount).
    void ReportAnimations();

    // Texture animations made by the preparations since the count was
    // last taken.
    int32_t TakeAnimationCount();
    void CountAnimations(int32_t made) { m_animations += made; }

protected:
    int32_t m_animations = 0;
};

gsLEVEL_OBJECTS& gsGetLevelObjects();
