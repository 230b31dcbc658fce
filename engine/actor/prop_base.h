// Properties: the pieces an actor's behaviour is made of.
//
// A property is a run-time object of a class derived from propBASE. It
// belongs to one owner actor, sits in that actor's property tree (a tree of
// containers, actor/prop_container.h) and receives the owner's lifecycle
// through its container. Every property class has a description class
// derived from propDESC and is registered in the property registry
// "properties", a BRAND_KIND whose description files end in ".prop"
// (propBRAND). A property refers to a description: first its class's
// prototype, then the description under which its container declared it.
//
// The description gives the class mask (by which properties are found,
// actor/prop_find.h), the class's script texts ("ssl_programm") and whether
// the property gets a script object of its own ("createSslObject"). A
// property without its own script object shares its container's, and its
// texts compile into its owner's script class.
//
// The roots of the class tree: "prop_base", "prop_container" (registered
// with the registry, actor/ia_startup.cpp), "prop_ent", "prop_entcontainer"
// and "prop_sfx" (propRegisterClasses). The effect code supplies the
// description and the object of "prop_sfx" (propSetEffectClassFuncs).
//
// Main thread only. Description counts and the weak-reference block change
// by interlocked operations.
#pragma once

#include <cstdint>

#include "engine/actor/brand.h"
#include "engine/actor/dsc_desc.h"
#include "engine/ds/ds_data.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/os/ds_class_mask.h"
#include "engine/ssl/ssl_obj_ref.h"

namespace ds {
class BIT_STREAM;
}
class fioFILE;
struct m3dMATR;
class entENTITY;
class iaIACTOR;
struct mpCREATION_HOLDER;
class psSECTION;
class propCONTAINER;
struct physCOLLISION_EVENT;

// What a container hands a property when it attaches it; nothing yet.
struct propCREATE_CONTEXT {};

namespace snd {
struct NOTIFICATION;
}
struct sndPLAY_PARAMS;

// What the properties may add to one sound the owner starts: listeners
// (its play request's list, two places; the sound calls each with its start,
// snd::NOTIFICATION kind 0, and its stop, kind 1) and, through `params`
// (engine/sound/snd_class_sounds.h), the request's volume
// (propBASE::CollectSoundCallbacks).
struct propSOUND_CALLBACKS {
    using NOTIFY = void (*)(const snd::NOTIFICATION* notification, void* user);
    // Appends a listener; false without a request or when both places are
    // taken.
    bool Add(NOTIFY callback, void* user);

    sndPLAY_PARAMS* params = nullptr;
};

// propDESC flag bits.
enum : uint8_t {
    propFLAG_NO_CREATE = 0x1,            // "isNoCreateProperty": a container makes no property of it
    propFLAG_SHARES_OWNER_CLASS = 0x2,   // the script class is the owner description's
    propFLAG_CREATE_SSL_OBJECT = 0x4,    // "createSslObject": a script object of its own
};

// The description of a property class.
class propDESC : public sslDESC {
public:
    // Flags propFLAG_SHARES_OWNER_CLASS, no owner, no name, no scripts.
    propDESC();
    propDESC(const propDESC&) = default;
    propDESC& operator=(const propDESC&) = default;
    ~propDESC() override;

    // The registry's parse step: ReadParams.
    void DeclareFields(const psSECTION& section, const char* context) override;
    // "createSslObject" and "isNoCreateProperty" (bools) set or clear their
    // flags; a missing key keeps the value copied from the parent. A
    // non-empty "ssl_programm" text is queued after the inherited ones.
    // Then the sslDESC step (the next build derives a new class).
    virtual void ReadParams(const psSECTION& section, const char* context);
    // Compiles the queued texts in order, each into a freshly built class
    // (BuildClass forced). A compile error goes to the script log with
    // "Hint: <context>"; the next text still compiles. Empties the queue.
    // True.
    virtual bool CompileScripts(const char* context);
    // With an owner description and propFLAG_SHARES_OWNER_CLASS: builds the
    // owner's class and takes it as this description's class. Otherwise
    // the sslDESC build.
    bool BuildClass(bool argument, bool force) override;
    // True when forced, else while the class is not built.
    bool NeedsBuild(bool force) const override;

    // The mask of the description's property class.
    virtual const dsCLASS_MASK& GetClassMask() const;
    // The class mask an owner actor must include: any actor here.
    virtual const dsCLASS_MASK& GetOwnerMask() const;
    virtual void SetOwnerDesc(sslDESC* owner);
    sslDESC* GetOwnerDesc() const { return m_ownerDesc; }
    bool IsCreateSslObject() const { return (m_flags & propFLAG_CREATE_SSL_OBJECT) != 0; }
    bool SharesOwnerClass() const { return (m_flags & propFLAG_SHARES_OWNER_CLASS) != 0; }
    bool IsNoCreate() const { return (m_flags & propFLAG_NO_CREATE) != 0; }
    // After CompileScripts, by the container that compiled it. Nothing here.
    virtual void OnCompiled();
    // Told by a container that replaces this child with a class it shares
    // `common` with. Nothing here.
    virtual void OnReplaced(const dsCLASS_MASK& common);
    // Private descriptions of entity templates: nothing, false and 0 here.
    virtual void MakePrivate(const dsDATA& first, const dsDATA& second);
    virtual bool NeedsPrivateDesc() const;
    virtual uint32_t Query(const dsDATA& value) const;
    // Whether entities of a class carrying this description are created
    // through the multiplayer layer (ent_create.h); false here.
    virtual bool IsNetworkManaged() const { return false; }
    // Whether BuildClass binds script functions or events on the class it
    // builds (the description's script interface); false here.
    virtual bool HasScriptInterface() const { return false; }
    // The class whose script interface a container bound through this
    // description (copied with it, so that derived classes find it on the
    // class they inherit); null before.
    const BRAND_ENTRY* GetInterfaceEntry() const { return m_interfaceEntry; }
    void SetInterfaceEntry(const BRAND_ENTRY* entry) { m_interfaceEntry = entry; }

    uint8_t GetFlags() const { return m_flags; }
    void SetFlags(uint8_t flags) { m_flags = flags; }
    // The name under which a container declared the description.
    dsSTRID GetName() const { return m_name; }
    void SetName(dsSTRID name) { m_name = name; }
    // Texts waiting for CompileScripts.
    const dsVECTOR<dsSTRING>& GetScripts() const { return m_scripts; }

    // Takes `cls` as the description's script class (built).
    void TakeClass(const sslCLASS_REF& cls);

    // The mask of "prop_base", the root of the registry.
    static dsCLASS_MASK s_classMask;

private:
    sslDESC* m_ownerDesc = nullptr;
    dsVECTOR<dsSTRING> m_scripts;
    uint8_t m_flags = propFLAG_SHARES_OWNER_CLASS;
    dsSTRID m_name;
    const BRAND_ENTRY* m_interfaceEntry = nullptr;
};

// The run-time property. Every operation but the constructor and the
// accessors is a virtual the property classes replace; the base behaviour
// is given with each.
class propBASE : public dsWEAK_TARGET {
public:
    // No owner, container or description; no script object; mask all zero.
    propBASE();
    propBASE(const propBASE&) = delete;
    propBASE& operator=(const propBASE&) = delete;
    // Cuts the weak references, then releases the script object and the
    // description.
    virtual ~propBASE();

    // Stores the owner.
    virtual void Attach(iaIACTOR* owner, const propCREATE_CONTEXT& context);
    virtual void OnShow();
    virtual void OnHide();
    // The owner was hidden from, or shown again to, one camera's views.
    virtual void OnHideFromCamera(int32_t camera);
    virtual void OnShowToCamera(int32_t camera);
    // True.
    virtual bool Init();
    virtual void PostInit();
    virtual void OnLevelStart();
    virtual void OnLevelEnd();
    virtual void OnLevelStarted();
    virtual void Update();
    virtual void PostUpdate();
    virtual void PreUpdate();
    virtual void OnHook1();
    virtual void OnHook2();
    virtual void OnValue(const dsDATA& value);
    virtual void PreTerm();
    // With "createSslObject": removes the property's script object from the
    // script system.
    virtual void Term();
    // Makes the children of a container; nothing here.
    virtual void CreateChildren();
    virtual void OnSuspendChanged(bool suspended);
    virtual void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask);
    virtual void OnSuspend(int mode);
    virtual void OnResume(int mode);
    // The owner starts the sound of that id (its name): the property may
    // append listeners to it or change its volume. Nothing here.
    virtual void CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks);
    // False: the property does not change the owner's suspendable mask.
    virtual bool AdjustSuspendableMask(uint32_t* mask);
    // True.
    virtual bool IsFarmable();
    virtual void SaveState(fioFILE* file);
    virtual void LoadState(fioFILE* file);
    // The network state: nothing written, nothing read.
    virtual void WriteState(ds::BIT_STREAM& stream);
    virtual void ReadState(ds::BIT_STREAM& stream);
    // The name the property's state goes by; false (use the description's).
    virtual bool GetStateName(dsSTRID& out);
    virtual void OnHookValue(const dsDATA& value);
    // True when the property placed the owner; false here.
    virtual bool OnSetMatrix(const m3dMATR& matrix);
    virtual bool HookQuery();
    // The multiplayer session's notices on managed entities.
    virtual void OnManagedStartHost();
    virtual void OnManagedSyncClient(int32_t client);
    virtual void OnManagedHostChanged(int32_t client);
    virtual void OnManagedSyncStart();
    virtual void OnManagedSyncEnd();
    virtual void OnManagedClientJoined(int32_t client);
    virtual void OnManagedClientLeft(int32_t client);
    virtual void OnManagedMessage(const dsDATA& first, const dsDATA& second, const dsDATA& third);
    // A remote creation this machine asked for (under the creation index)
    // completed; entity null when none was made. Nothing here.
    virtual void OnNetEntityCreated(int32_t creationIndex, entENTITY* entity);
    virtual void OnHookPair(const dsDATA& first, const dsDATA& second);
    // A property that makes its owner on the other machines in a way of
    // its own fills the holder (mpactor/mp_creation_handler.h) with its
    // handler and record; the first property that does wins over the
    // default record. Nothing here.
    virtual void GetCreationData(mpCREATION_HOLDER& holder);
    // A contact the physics reported for one of the owner's bodies, handed
    // over after the step (physkit/phys_world_listener.h); nothing here.
    virtual void OnContact(const physCOLLISION_EVENT& contact);
    // Debug text; empty here.
    virtual void Dump(dsSTRING& out);
    // Whether the property has nothing in progress that its owner should
    // wait for; true here.
    virtual bool IsIdle();

    // Takes a counted reference (releasing the previous one); the class mask
    // becomes the description's, or the root mask without one; then
    // OnDescSet.
    void SetDesc(propDESC* desc);
    propDESC* GetDesc() const { return m_desc.Get(); }
    // A new reference to the property's script object.
    sslOBJ_REF GetSslObj() const { return m_sslObj; }
    // The property's own reference, no count taken: for a caller that
    // keeps it past no call that may replace it (a script handler may, so
    // one that raises an event takes a GetSslObj copy first).
    const sslOBJ_REF& BorrowSslObj() const { return m_sslObj; }
    void SetSslObj(const sslOBJ_REF& object) { m_sslObj = object; }
    // The description's name; the null id without a description.
    dsSTRID GetName() const;
    // One of the owner's 64 state bits; 64 and beyond, or no owner: nothing.
    void SetOwnerStateBit(uint32_t bit);
    void ClearOwnerStateBit(uint32_t bit);

    bool IsContainer() const { return m_isContainer != 0; }
    iaIACTOR* GetOwner() const { return m_owner; }
    propCONTAINER* GetParentContainer() const { return m_parent; }
    void SetParentContainer(propCONTAINER* parent) { m_parent = parent; }
    const dsCLASS_MASK& GetClassMask() const { return m_classMask; }

protected:
    // Called by SetDesc once the description is in place: a property that
    // reads its own description class keeps the cast from here.
    virtual void OnDescSet() {}

    uint8_t m_isContainer = 0;

private:
    propCONTAINER* m_parent = nullptr;
    iaIACTOR* m_owner = nullptr;
    dsREF_PTR<propDESC> m_desc;
    sslOBJ_REF m_sslObj;
    dsCLASS_MASK m_classMask;
};

// "prop_ent": a property of entities.
class propENT_DESC : public propDESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propENT : public propBASE {};

// The registry "properties": a kind registry whose description files end
// in ".prop". The actor registration makes it (actor/ia_startup.h).
class propBRAND : public BRAND_KIND {
public:
    propBRAND();
    dsSTRING GetExtension() const override;
};

// The registry's name.
inline constexpr const char* propBRAND_NAME = "properties";

// The "properties" registry of the brand list; null before the actor
// registration made it.
BRAND_KIND* propGetBrand();

// Makes a property of the entry's class with its object-create function;
// null for a null entry, one without the function, or an object that is no
// property.
propBASE* propCreateObject(const BRAND_ENTRY* entry);

// The description and object functions of "prop_sfx", which the effect
// code supplies; its class mask is propGetSfxClassMask.
struct propCLASS_FUNCS {
    BRAND_CREATE_FUNC create = nullptr;
    BRAND_COPY_FUNC copy = nullptr;
    BRAND_OBJECT_CREATE_FUNC objectCreate = nullptr;
};
// Installed before propRegisterClasses runs; until then (and with any null
// function) "prop_sfx" is registered with the "prop_ent" description and
// object.
void propSetEffectClassFuncs(const propCLASS_FUNCS& funcs);
dsCLASS_MASK& propGetSfxClassMask();

// Registers "prop_ent" under "prop_base", "prop_entcontainer" under
// "prop_container" and "prop_sfx" under "prop_ent" in the property
// registry, each with its object-create function and its class mask.
// True; nothing when the registry does not exist.
bool propRegisterClasses();
