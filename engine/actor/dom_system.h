// gsDOMAIN_SYS: the domain system, which makes domains (dom_domain.h) out of
// marked scene nodes and supplies the candidates they test; and the
// registration of domain kinds with their systems.
//
// A level designer marks a node of the level scene or of an entity's model
// as a domain with a property block "domain" whose key "type" names a kind.
// Each system keeps a table of {kind, domain class}; while a level loads
// (gsDomainWalkLevelScene) and whenever an entity whose template holds
// domain nodes starts, the system walks the tree and makes one domain per
// matching node, named after the node ("INSTANCE|NODE" inside an entity's
// model) and given a description of its own when the node carries a
// parameter section. A node below another "domain" node makes none. The
// domains of a removed entity are dropped; level end removes them all.
//
// Candidates are the players of the player list (online/gs_player_list.h)
// by default, where each stands (gsGetPlayerPosition, dom_player_pos.h).
// The system keeps two masks, candidates inside one of its
// domains this frame and as of its last update, and calls OnCandidateInAny
// and OnCandidateOutOfAll as they change. The masks are 64 bits wide and
// track candidates 0-63; a later index never touches a bit.
//
// Registration: gsDomainRegisterWithSystem registers a domain class and its
// system class (the class name with "_sys" appended, derived from
// "domain_sys", which derives from "iactor") and creates the system actor;
// domRegisterSystemClass registers a domain class and binds its short
// name (its kind) in the live system of the nearest class, itself or an
// ancestor, that has one. The
// system's update priority (82) is above its domains' (81): the domains
// mark their candidates first in a frame and the system compares after.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dom_domain.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/ia_startup.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_vector.h"

class m3dOBJECT;

// The default update priority of a domain system.
inline constexpr int32_t gsDOMAIN_SYS_PRIORITY = 82;
// The candidates a system's masks track.
inline constexpr int32_t gsDOMAIN_MASK_CANDIDATES = 64;

class gsDOMAIN_SYS_DESC : public iactor {
public:
    // Update priority 82.
    gsDOMAIN_SYS_DESC();
    // The actor keys; the priority is 82 unless the section gave one.
    void DeclareFields(const psSECTION& section, const char* context) override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    // The mask of every domain-system class; zero until the first is
    // registered.
    static dsCLASS_MASK& ClassMask();
};

class gsDOMAIN_SYS : public iaIACTOR {
public:
    // Listens to iaMSG_STARTED.
    gsDOMAIN_SYS();
    ~gsDOMAIN_SYS() override;

    // iaMSG_STARTED: OnObjectStarted (the sender); iaMSG_REMOVING of an
    // entity: OnObjectRemoved, of one of its domains: the domain leaves the
    // list; iaMSG_LEVEL_LOADING: OnLevelLoading.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    // Listens to iaMSG_REMOVING, then the container's start.
    bool Init(intptr_t data) override;
    // OnCandidateInAny / OnCandidateOutOfAll for the candidates whose bit
    // changed, the inside-now mask cleared, the container's update.
    void Update() override;
    void Term() override;
    // Clears the inside-now mask.
    bool LevelStart() override;
    // Removes every domain of the list.
    void LevelEnd() override;

    // --- the system's own operations ---
    virtual bool Start();
    virtual void OnStarted() {}
    virtual int32_t GetCandidateCount();
    // The point and (when known) up vector of candidate i as the asking
    // domain sees it; false when the candidate cannot be supplied.
    virtual bool GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking);
    virtual iaIACTOR* GetCandidateObject(int32_t index);
    // Whether the candidates are the cameras' views (the visibility and fog
    // systems): a static domain then wakes near the views in the activation
    // grid (its kind 1), else near the players (0).
    virtual bool IsCameraViewer() const { return false; }
    int32_t GetGridKind() const { return IsCameraViewer() ? 1 : 0; }
    virtual void MarkInside(gsDOMAIN* domain, int32_t index);
    virtual void OnObjectStarted(iaOBJECT* object);
    virtual void OnObjectRemoved(iaOBJECT* object);
    virtual void OnLevelLoading() {}
    virtual void OnCandidateInAny(int32_t index);
    virtual void OnCandidateOutOfAll(int32_t index);

    // The first domain whose name equals the name, ignoring letter case.
    gsDOMAIN* FindDomain(const char* name) const;
    // Appends {kind, class} to the system's kind table.
    static void AddKind(const char* className, gsDOMAIN_SYS* system, const char* kindName);
    // Makes the domains of the tree (pre-order); false for a null node.
    bool WalkNode(m3dOBJECT* node);
    // The class of the node's kind when it is a domain node of this system.
    bool MatchNode(m3dOBJECT* node, dsSTRING& className) const;
    // A started domain of the class for the node; null when none is made.
    gsDOMAIN* CreateDomain(const char* className, m3dOBJECT* node);
    void AddDomain(const char* className, m3dOBJECT* node);
    // Lists a started domain made otherwise (not by a walk) as one of this
    // system's; nothing for null or a listed one.
    void AdoptDomain(gsDOMAIN* domain);
    // Walks the model of an entity whose template holds domain nodes.
    void ScanInstance(iaIACTOR* entity);

    const dsVECTOR<gsDOMAIN*>& GetDomains() const { return m_domains; }
    uint64_t GetInsideNow() const { return m_insideNow; }
    uint64_t GetInsideLast() const { return m_insideLast; }

protected:
    // The bit of a candidate; 0 past the tracked ones.
    static uint64_t CandidateBit(int32_t index)
    {
        return index >= 0 && index < gsDOMAIN_MASK_CANDIDATES ? uint64_t{1} << index : 0;
    }

private:
    struct KIND {
        dsSTRING kind;
        dsSTRING className;
    };

    uint64_t m_insideNow = 0;
    uint64_t m_insideLast = 0;
    dsVECTOR<gsDOMAIN*> m_domains;
    dsVECTOR<KIND> m_kinds;
};

// The system of "dom_act_local": the local players only.
class gsDOMAIN_LOCAL_SYS : public gsDOMAIN_SYS {
public:
    int32_t GetCandidateCount() override;
};

// The views the cameras look from: the first, and a second one while a
// second view is in use (split screen). The renderer keeps them current;
// the camera domains test them and the activation grid wakes domains near
// them.
struct gsDOMAIN_VIEWS {
    m3dV first = {0.0f, 0.0f, 0.0f};
    m3dV second = {0.0f, 0.0f, 0.0f};
    bool hasFirst = false;
    bool hasSecond = false;
};
gsDOMAIN_VIEWS& gsGetDomainViews();

// The system of "dom_camera": the views; no up vector, no object; its static
// domains wake near the views.
class gsDOMAIN_CAMERA_SYS : public gsDOMAIN_SYS {
public:
    int32_t GetCandidateCount() override;
    bool GetCandidate(int32_t index, m3dV& point, m3dV& up, gsDOMAIN* asking) override;
    iaIACTOR* GetCandidateObject(int32_t index) override;
    bool IsCameraViewer() const override { return true; }
};

// What a domain kind gives its registration: how its descriptions, domains
// and (for a kind with a system of its own) its system's descriptions and
// system are made.
struct gsDOMAIN_KIND_FACTORIES {
    BRAND_CREATE_FUNC createDesc = nullptr;
    BRAND_COPY_FUNC copyDesc = nullptr;
    BRAND_OBJECT_CREATE_FUNC createDomain = nullptr;
    BRAND_CREATE_FUNC createSysDesc = nullptr;
    BRAND_COPY_FUNC copySysDesc = nullptr;
    BRAND_OBJECT_CREATE_FUNC createSystem = nullptr;
};

template <class DESC, class DOMAIN, class SYS = gsDOMAIN_SYS, class SYS_DESC = gsDOMAIN_SYS_DESC>
gsDOMAIN_KIND_FACTORIES gsDomainKindFactories()
{
    gsDOMAIN_KIND_FACTORIES f;
    f.createDesc = &BrandCreateDesc<DESC>;
    f.copyDesc = &BrandCopyDesc<DESC>;
    f.createDomain = &iaCreateActorObject<DOMAIN>;
    f.createSysDesc = &BrandCreateDesc<SYS_DESC>;
    f.copySysDesc = &BrandCopyDesc<SYS_DESC>;
    f.createSystem = &iaCreateActorObject<SYS>;
    return f;
}

// Registers the domain class and its system class and creates the system
// actor (named like its class, not started: the caller starts it). Null
// when the actor registry is missing or the system cannot be made.
gsDOMAIN_SYS* gsDomainRegisterWithSystem(const char* className, const char* parentName, const char* kindName,
                                         const gsDOMAIN_KIND_FACTORIES& factories);
// The one registration of a domain class in its family's system: the
// class under the parent ("null": a root class, no parent link), with the
// factories' description and objects (by default the plain domain's);
// then, from the new class up through its parents, the first whose name
// with "_sys" appended is a registered class names the system: its live
// actor of that name gets the pair (class, short name) in its kind table
// and is answered. Null, with the class registered and no short name
// bound, when that actor is not alive (or is no domain system) or no class
// of the chain has a system class. The parent links are data: the walk
// stops after 256 classes.
gsDOMAIN_SYS* domRegisterSystemClass(const char* className, const char* parentName, const char* shortName,
                                     const gsDOMAIN_KIND_FACTORIES& factories);
gsDOMAIN_SYS* domRegisterSystemClass(const char* className, const char* parentName, const char* shortName);
// The same operation under its older name.
inline gsDOMAIN_SYS* gsDomainRegisterInAncestorSystem(const char* className, const char* parentName,
                                                      const char* kindName, const gsDOMAIN_KIND_FACTORIES& factories)
{
    return domRegisterSystemClass(className, parentName, kindName, factories);
}
// Every live domain system walks the scene for domain nodes (the level
// loader calls it while a level loads, with the level scene's root).
void gsDomainWalkLevelScene(m3dOBJECT* root);
