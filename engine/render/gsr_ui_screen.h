// In-world screens: the object modifier "gfx" (parent "base") that shows a
// user-interface screen on a node of an entity's 3D object, and "video"
// (parent "gfx"), which also passes a designer-written parameter list to
// the screen's movie.
//
// Init finds the node named "uiNameObj" among the owner's 3D object's
// nodes. A see-through screen ("isSeethru") registers it with the scope
// view; otherwise the UI screen "uiNameScreen" (tag "uiTag") is opened and
// the node registered with the GUI render targets for it at "uiResX" x
// "uiResY". "video" then calls the screen frame's script function
// "SetVideoParams" with its parameter list (its status unchecked).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"
#include "engine/env/prop_obj_mod_base.h"

class gsrUI_SCREEN_DESC : public objMOD_DESC {
public:
    // Each missing key keeps the current value.
    void ReadParams(const psSECTION& section) override;
    objMOD_BASE* CreateModifier() const override;

    bool isSeethru = false;
    dsSTRING uiNameScreen;   // empty: none
    dsSTRING uiTag;
    dsSTRING uiNameObj;
    int32_t uiResX = 0;
    int32_t uiResY = 0;
};

// The "video" descriptor: the screen's values and the parameter list of
// the sub-section "params" (empty without it).
class gsrVIDEO_SCREEN_DESC : public gsrUI_SCREEN_DESC {
public:
    void ReadParams(const psSECTION& section) override;
    objMOD_BASE* CreateModifier() const override;

    dsVECTOR_PARAM_LIST params;
};

class gsrUI_SCREEN : public objMOD_BASE {
public:
    ~gsrUI_SCREEN() override;
    // 1 attached; 0 without a descriptor, the node, or (not see-through) a
    // screen name, or when the node cannot be registered; the UI layer's
    // negative handle when the screen does not open.
    int32_t Init(propMODIFIER_OWNER& owner) override;
    void Release() override;
    // Forwards the event to the open screen's movie; nothing without one.
    void Event(const char* name, const dsPARAM_LIST_VIEW& params) override;

    // Registers "gfx" with parent "base"; false when the registry refuses.
    static bool Register();

    int32_t GetScreen() const { return m_screen; }
    m3dOBJECT* GetNode() const { return m_node; }

protected:
    const gsrUI_SCREEN_DESC* Desc() const { return static_cast<const gsrUI_SCREEN_DESC*>(GetDesc()); }

private:
    int32_t m_screen = -1;
    m3dOBJECT* m_node = nullptr;
    bool m_seethru = false;   // how the node was registered
};

class gsrVIDEO_SCREEN : public gsrUI_SCREEN {
public:
    // The screen's Init, then "SetVideoParams" on the open screen's frame.
    int32_t Init(propMODIFIER_OWNER& owner) override;

    // Registers "video" with parent "gfx"; false when the registry refuses.
    static bool Register();
};
