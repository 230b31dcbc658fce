// visDOMAIN: a visibility domain ("dom_vis", kind "visibility"), one region
// of a level cut up for the potentially visible sets, and its class
// description visDOMAIN_DESC.
//
// When its volume is built at level start the domain collects what lies
// inside it: the static objects of the scene (by index into the scene's
// object table; never an object of a "domain" node), the animated instances
// that stay in place, and the volumes of the domains it links to (by name).
// The visibility system (vis_system.h) then shows the objects of the
// domains a camera sees and hides the others. A domain is seen by a camera
// inside it (when "isUnhideByCamera"), while a script holds it activated,
// or when a seen domain links to it; a disabled domain is seen through
// neither its own activation nor a camera inside it.
//
// Class keys, from the sub-section "DOM_VIS" (each defaults to true):
// "isUnhideByCamera", "isIncludeStat", "isIncludeAnim", "isIncludeDom"
// (kept, read by no one); then the link names "vis", "vis_1", "vis_2", ...
// up to the first missing key. Visibility domains update at priority 86
// unless the class section gives one.
//
// Script methods: "Activate", "Deactivate" (the calling object is the
// activator; up to 20 of them per domain, each counted), "Enable",
// "Disable".
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/dom_domain.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

class iaOBJECT;
class m3dOBJECT;
class objINSTANCE;
class visSYSTEM;

// Description flags of a visibility domain (its class keys).
enum : uint32_t {
    visDOM_UNHIDE_BY_CAMERA = 0x10,   // "isUnhideByCamera"
    visDOM_INCLUDE_STAT = 0x20,       // "isIncludeStat": takes the static objects inside it
    visDOM_INCLUDE_ANIM = 0x40,       // "isIncludeAnim": instances and points are tested against it
    visDOM_INCLUDE_DOM = 0x80,        // "isIncludeDom"
};
// A domain whose description sets none of the keys has all four.
inline constexpr uint32_t visDOM_DEFAULT_FLAGS = 0xF0;

// Bits of the domain's state word (beside gsDOMAIN's own), which the
// visibility system writes.
enum : uint32_t {
    visDOM_SEEN_CAMERA0 = 0x20,
    visDOM_SEEN_CAMERA1 = 0x40,
    visDOM_MARKED = 0x200,           // marked by a point (MarkFromPoint)
    visDOM_SEEN_BY_CAMERA = 0x400,   // a camera pass made it seen
    visDOM_DISABLED = 0x800,
};
inline constexpr uint32_t visDOM_SEEN = visDOM_SEEN_CAMERA0 | visDOM_SEEN_CAMERA1;

// The update priority of visibility domains.
inline constexpr int32_t visDOMAIN_PRIORITY = 86;
// The activators a domain keeps.
inline constexpr int32_t visMAX_ACTIVATORS = 20;
// A link name's longest text.
inline constexpr int32_t visMAX_LINK_NAME = 63;

class visDOMAIN_DESC : public gsDOMAIN_DESC {
public:
    visDOMAIN_DESC();
    // The domain's keys, then "DOM_VIS" (see the file comment); priority 86
    // unless the section gave one. The link names start over.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // The domain's members, then the four methods.
    bool RegisterScriptMethods() override;

    uint32_t GetFlags() const { return m_flags; }
    // For a description made in code.
    void SetFlags(uint32_t flags) { m_flags = flags; }
    const dsVECTOR<dsSTRID>& GetLinkNames() const { return m_links; }

private:
    uint8_t m_visBound = 0;
    uint32_t m_flags = visDOM_DEFAULT_FLAGS;
    dsVECTOR<dsSTRID> m_links;
};

class visDOMAIN : public gsDOMAIN {
public:
    struct ACTIVATOR {
        const iaOBJECT* object = nullptr;   // not owned
        int32_t count = 0;
    };

    // The description flags (visDOM_DEFAULT_FLAGS without a description).
    uint32_t GetDescFlags() const;
    // The box around the volume, as built.
    const m3dBOX& GetBox() const { return m_box; }

    // Counts one activation of the activator (nothing for null); a new
    // activator gets an entry only while fewer than 20 exist. The system is
    // marked dirty either way.
    virtual void Activate(const iaOBJECT* activator);
    // Takes one activation of the activator back, never below 0 (nothing
    // for null); the system is marked dirty.
    virtual void Deactivate(const iaOBJECT* activator);
    virtual void Enable();
    virtual void Disable();
    // The sum of the activators' counts is above 0.
    bool IsActivated() const;
    bool IsDisabled() const { return (GetState() & visDOM_DISABLED) != 0; }
    const dsVECTOR<ACTIVATOR>& GetActivators() const { return m_activators; }

    // The system marks the domain dirty when a camera comes or goes, unless
    // it is activated and only when "isUnhideByCamera".
    void ObjectEnter(int32_t index) override;
    void ObjectLeave(int32_t index) override;
    // The lists, once the volume is built: statics, instances, links.
    void OnVolumeBuilt() override;

    // The instance's test of the lists: an animated instance staying in
    // place, with "isIncludeAnim", inside the volume (its reference point
    // while the farm restores, else its collision parts).
    bool TakesInstance(objINSTANCE* instance) const;
    // An entity leaves: its activations go, its instance leaves the list.
    void DropEntity(const iaOBJECT* entity, objINSTANCE* instance);

    dsVECTOR<uint16_t>& GetStaticList() { return m_statics; }
    const dsVECTOR<uint16_t>& GetStaticList() const { return m_statics; }
    dsVECTOR<objINSTANCE*>& GetInstanceList() { return m_instances; }
    const dsVECTOR<objINSTANCE*>& GetInstanceList() const { return m_instances; }
    dsVECTOR<m3dOBJECT*>& GetRegisteredList() { return m_registered; }
    const dsVECTOR<m3dOBJECT*>& GetRegisteredList() const { return m_registered; }
    // The domains named by the links that exist, in link order.
    const dsVECTOR<visDOMAIN*>& GetLinks() const { return m_links; }

private:
    visSYSTEM* System() const;
    void MarkSystemDirty() const;
    void BuildStaticList();
    void BuildInstanceList();
    void BuildLinks();

    dsVECTOR<uint16_t> m_statics;
    dsVECTOR<objINSTANCE*> m_instances;   // not owned
    dsVECTOR<m3dOBJECT*> m_registered;    // not owned
    dsVECTOR<ACTIVATOR> m_activators;
    dsVECTOR<visDOMAIN*> m_links;   // not owned
    m3dBOX m_box = {{0, 0, 0}, {0, 0, 0}};
};

// An animated instance that stays in place: the domains list it at level
// start (the first-word bit 0x40 without the second word's "isUpdatePVS").
bool visIsStayingInstance(const objINSTANCE& instance);
