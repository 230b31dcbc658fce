// Property containers: properties that own other properties.
//
// Every actor holds one container, and containers nest, so an actor's
// properties form a tree. A container's description lists its children
// under the key "properties" of its ".prop" file or class section, one
// sub-section per child: the key is the child's name, "type" its class (the
// name when missing), and the section the child's parameters. A derived
// container class starts with its parent's children (the child
// descriptions are shared, counted) and may re-parameterise, upgrade,
// replace ("replace") or remove ("remove") them.
//
// Two lists: plain children share the container's script object and
// compile their texts into the container's script class; named children
// ("createSslObject") get a script object of their own, named
// "OWNER.CHILD", whose member "owner" is the container's object while the
// container's object has a member CHILD that is the child's.
//
// At run time the container makes the children (CreateChildren), forwards
// the lifecycle to them (plain list first, then named, each in order),
// writes and reads their network state as one record per list, and deletes
// them.
//
// State record of one list: an 8-bit count, then per property that wrote
// anything its name (packed under propCONTAINER_STATE_KEY) and its data.
// At most 255 properties are recorded; more are left out and logged.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/prop_base.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_vector.h"

// The packer key of the property names in state records
// ("propContainerPropertyName_prop_container.cpp"), interned on first use.
dsSTRID propContainerStateKey();
#define propCONTAINER_STATE_KEY propContainerStateKey()

class propCONTAINER_DESC : public propDESC {
public:
    propCONTAINER_DESC();
    propCONTAINER_DESC(const propCONTAINER_DESC&) = default;
    propCONTAINER_DESC& operator=(const propCONTAINER_DESC&) = default;
    ~propCONTAINER_DESC() override;

    // The propDESC keys, then the section "properties" (see the top).
    void ReadParams(const psSECTION& section, const char* context) override;
    // The container's own texts; then every plain child is replaced by a
    // fresh copy that shares the container's owner and script class and
    // compiles into it; every named child gets its own class with a member
    // "owner", and the container's class a member of the child's name,
    // unless that member exists already (the child is then not compiled
    // again). A child compiled that has a script interface is then built
    // (not forced), so that its script functions and events are on its
    // class also when it has no texts; a plain child whose class's
    // interface a parent class's container bound is not. True.
    bool CompileScripts(const char* context) override;
    const dsCLASS_MASK& GetClassMask() const override;
    // Each plain child that needs a private description gets a new one of
    // its class made from it, which then makes itself private.
    void MakePrivate(const dsDATA& first, const dsDATA& second) override;
    // True when a plain child's is.
    bool NeedsPrivateDesc() const override;
    // The OR of the plain children's answers.
    uint32_t Query(const dsDATA& value) const override;

    // Declares a named child: replaces the child of that name in place (a
    // copy of it for the same class, its values carried into the new class
    // when that derives from the old one, a fresh child otherwise), or
    // appends a new one.
    void AddNamedChild(dsSTRID name, BRAND_ENTRY* entry, const psSECTION& section, const char* context);
    // Declares a plain child: with "replace" naming a plain child, a new
    // child goes to the end in its place; otherwise the first child of the
    // same class is re-parameterised in place, the first of an ancestor
    // class upgraded in place, a child of a derived class kept as it is;
    // without any, a new child is appended.
    void AddPlainChild(BRAND_ENTRY* entry, const psSECTION& section, const char* context, dsSTRID name);

    bool IsEmpty() const { return m_plain.IsEmpty() && m_named.IsEmpty(); }
    const dsVECTOR<dsREF_PTR<propDESC>>& GetPlainChildren() const { return m_plain; }
    const dsVECTOR<dsREF_PTR<propDESC>>& GetNamedChildren() const { return m_named; }

    // The mask of "prop_container".
    static dsCLASS_MASK s_classMask;

private:
    dsVECTOR<dsREF_PTR<propDESC>> m_plain;
    dsVECTOR<dsREF_PTR<propDESC>> m_named;
};

class propCONTAINER : public propBASE {
public:
    // A container with no children; search cache not yet used (-100).
    propCONTAINER();
    // Deletes the plain properties, last first, then the named ones.
    ~propCONTAINER() override;

    void OnShow() override;
    void OnHide() override;
    void OnHideFromCamera(int32_t camera) override;
    void OnShowToCamera(int32_t camera) override;
    // Every property in turn; the first false stops and fails.
    bool Init() override;
    void PostInit() override;
    void OnLevelStart() override;
    void OnLevelEnd() override;
    void OnLevelStarted() override;
    void Update() override;
    void PostUpdate() override;
    void PreUpdate() override;
    void OnHook1() override;
    void OnHook2() override;
    void OnValue(const dsDATA& value) override;
    void PreTerm() override;
    // Removes the container's own script object when it has one, then
    // terminates the plain properties, last first, then the named ones,
    // last first, unlinking and removing each named child's script object.
    void Term() override;
    // Makes the children the description lists (see the top).
    void CreateChildren() override;
    void OnSuspendChanged(bool suspended) override;
    void ChangeSuspendMask(uint32_t previousMask, uint32_t newMask) override;
    void OnSuspend(int mode) override;
    void OnResume(int mode) override;
    void CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks) override;
    // Asks every property; the OR of the answers.
    bool AdjustSuspendableMask(uint32_t* mask) override;
    void SaveState(fioFILE* file) override;
    void LoadState(fioFILE* file) override;
    // The plain list's record, then the named list's.
    void WriteState(ds::BIT_STREAM& stream) override;
    void ReadState(ds::BIT_STREAM& stream) override;
    // In order until one answers true.
    bool OnSetMatrix(const m3dMATR& matrix) override;
    // The eight managed notices go to the plain properties only.
    void OnManagedStartHost() override;
    void OnManagedSyncClient(int32_t client) override;
    void OnManagedHostChanged(int32_t client) override;
    void OnManagedSyncStart() override;
    void OnManagedSyncEnd() override;
    void OnManagedClientJoined(int32_t client) override;
    void OnManagedClientLeft(int32_t client) override;
    void OnManagedMessage(const dsDATA& first, const dsDATA& second, const dsDATA& third) override;
    void OnNetEntityCreated(int32_t creationIndex, entENTITY* entity) override;
    void OnHookPair(const dsDATA& first, const dsDATA& second) override;
    void OnContact(const physCOLLISION_EVENT& contact) override;
    // "----<class>----\n" and the text of each property with a non-empty
    // dump, plain list first.
    void Dump(dsSTRING& out) override;

    // One list's record (see the top). A list of more than 255 properties
    // that write state records the first 255 and logs the rest as dropped.
    void WriteList(ds::BIT_STREAM& stream, const dsVECTOR<propBASE*>& list);
    // Reads one record: each entry goes to the first property of the list
    // whose class is the entry's class, derives from it or is one of its
    // ancestors. An entry that no property reads ("property NAME was not
    // found" is logged) ends the record, since its data cannot be skipped:
    // false. A stream that ends early: false. True otherwise.
    bool ReadList(ds::BIT_STREAM& stream, const dsVECTOR<propBASE*>& list);

    // Makes the named child's script object "OWNER.CHILD" of the child
    // description's class (with `native` as its native owner) and links it
    // both ways with the container's; null without a class.
    sslOBJ_REF CreateChildSslObject(const propDESC& child, void* native = nullptr);

    const dsVECTOR<propBASE*>& GetPlainProperties() const { return m_plain; }
    const dsVECTOR<propBASE*>& GetNamedProperties() const { return m_named; }
    // -100 before the cached search ran; then the plain index it found, or -1.
    int32_t GetSearchCache() const { return m_searchCache; }
    void SetSearchCache(int32_t index) { m_searchCache = index; }

    // Appends a made property (the container owns it). For code that builds
    // trees by hand; CreateChildren uses it too.
    void AppendPlain(propBASE* property);
    void AppendNamed(propBASE* property);

private:
    dsVECTOR<propBASE*> m_plain;
    dsVECTOR<propBASE*> m_named;
    // An int rather than the signed byte of the record form, so that more
    // than 127 plain properties cannot wrap it.
    int32_t m_searchCache = -100;
};

// "prop_entcontainer": a container of entities.
class propENT_CONTAINER_DESC : public propCONTAINER_DESC {
public:
    const dsCLASS_MASK& GetClassMask() const override;
    // The entity class mask.
    const dsCLASS_MASK& GetOwnerMask() const override;

    static dsCLASS_MASK s_classMask;
};

class propENT_CONTAINER : public propCONTAINER {};
