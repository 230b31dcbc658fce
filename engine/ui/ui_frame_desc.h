// UI classes and frame descriptions: the registry "uicls", the
// description of a UI class, and how a frame is made from its ".uif" file.
//
// The registry is a class-description registry (actor/brand.h) of its
// own, with class files "<class>.uicls". Each entry pairs a UI class with
// the factory of its frames. UI_Init (ui_manager.h) creates it and
// registers "ui_iface" (the script-only frame, UI_FRAME itself, no
// parent) and "ui_frame_mgr" below it (ui_frame_mgr.h); later UI classes
// register below these.
//
// A UI class's description (UI_FRAME_DESC) carries its script class: the
// first parse of each class registers the thirteen members of the frame
// script class (ui_frame.h) on the root class, and classes below inherit
// them at the same indices; a class adds its own members on a class built
// for it, and a class file's "ssl" is compiled into the class.
//
// CreateFrame(descriptionName, ...) reads "<name>_pc.uif", else
// "<name>.uif" (LoadFrameDescription), finds its "type" in the registry,
// makes the frame through the class's factory and lets it read the
// description (UI_FRAME::Init). A description that does not parse, one
// that is nowhere, or a "type" that names no UI class gives null, and one
// line on the engine's error output names the file or the class (for a
// missing one, when the caller asks).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/ps/ps_section.h"

namespace ui_new {

class UI_FRAME;
class UI_FRAME_HOST;

// Makes a new frame of a UI class, not yet initialised.
using UI_FRAME_FACTORY = UI_FRAME* (*)();

template <class FRAME>
UI_FRAME* UI_NewFrame()
{
    return new FRAME();
}

class UI_FRAME_DESC : public sslDESC {
public:
    UI_FRAME_DESC() = default;
    UI_FRAME_DESC(const UI_FRAME_DESC&) = default;
    UI_FRAME_DESC& operator=(const UI_FRAME_DESC&) = default;
    ~UI_FRAME_DESC() override;

    // The script description's step, RegisterNatives (stopping when it
    // fails), then a class file's "ssl" compiled into a class built for it
    // (the class name the hint of its errors).
    void DeclareFields(const psSECTION& section, const char* context) override;

    using sslDESC::RegisterNatives;
    // Once per description, copies included: builds the class when needed
    // and registers the thirteen frame members on it, writing the shared
    // member index table. True when all registered.
    virtual bool RegisterNatives(const char* className);

    // The class name of the description's registry entry; "" without one.
    const char* GetClassName() const;

private:
    uint8_t m_nativesRegistered = 0;
};

// An entry of "uicls": the BRAND entry and the frame factory (null: the
// class makes no frames). A class derived from a class file makes frames
// as its parent does.
class UI_CLASS_ENTRY : public BRAND_ENTRY {
public:
    void CopyFrom(const BRAND_ENTRY& other) override;

    UI_FRAME_FACTORY frameFactory = nullptr;
};

class UI_CLASS_BRAND : public BRAND {
public:
    // The registry "uicls", replace flag false.
    UI_CLASS_BRAND();

    // ".uicls".
    dsSTRING GetExtension() const override;
    // A new, empty UI_CLASS_ENTRY.
    BRAND_ENTRY* CreateEntry() override;
};

// The registry of the running UI (null before UI_Init and after
// UI_Shutdown).
UI_CLASS_BRAND* UI_GetClassBrand();
void UI_SetClassBrand(UI_CLASS_BRAND* registry);

// Registers the UI class `name` below `parentName` ("null" for none) in
// the registry, described by DESC, its frames made by `factory`; its class
// file "<name>.uicls" is read when there is one. The entry now registered
// under the name; null without a registry.
UI_CLASS_ENTRY* UI_AddClass(UI_CLASS_BRAND* registry, const char* name, const char* parentName,
                            BRAND_CREATE_FUNC createDesc, BRAND_COPY_FUNC copyDesc, UI_FRAME_FACTORY factory);

template <class DESC, class FRAME>
UI_CLASS_ENTRY* UI_AddClass(UI_CLASS_BRAND* registry, const char* name, const char* parentName)
{
    return UI_AddClass(registry, name, parentName, &BrandCreateDesc<DESC>, &BrandCopyDesc<DESC>, &UI_NewFrame<FRAME>);
}

// The frame description of `name`: the root section of "<name>_pc.uif",
// else of "<name>.uif" (through the global parameter-script loader, hint
// "CreateUI"); empty when neither gives keys. A file that is there but does
// not parse is reported on the engine's error output.
psSECTION LoadFrameDescription(const char* name);

// A new frame from the description `descriptionName`, named
// `instanceName`, made by `host` (null for none) for `user` (-1: none),
// its description read (Init): not loaded nor started. Null, with one
// error line, when the description is faulty or its "type" names no UI
// class of the registry; null when there is no description, with the line
// only when `reportMissing` (a frame a container lists must be there; a
// data folder may well have no root frame). The caller owns the frame.
UI_FRAME* CreateFrame(const char* descriptionName, const char* instanceName, UI_FRAME_HOST* host, int32_t user,
                      bool reportMissing = false);

}   // namespace ui_new
