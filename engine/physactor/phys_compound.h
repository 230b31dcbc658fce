// Compound entities: an entity that gathers many placed 3D instances of a
// level into a few merged render objects, its units, so that the scene
// draws a handful of combined meshes in place of many small ones.
//
// A selector decides which instances belong to a compound (Accept), which
// unit key each gets (Key) and whether an instance's geometry fits a unit
// (Compatible); the compound adds each accepted instance to the first unit
// of its key that it fits, or to a new one. The concrete compound is the
// level compound "cmpdLvl": it takes the instances whose template name is
// in its template list and keys them by the cell of a voxel grid. Level
// compounds are described by the parameter-script package record
// "lvl_compounds", made at start-up (cmpdLoadLevelCompounds) and ended at
// shut-down (cmpdReleaseLevelCompounds).
//
// A unit holds at most 65,535 vertices (its faces index them with 16
// bits): an instance that would take a unit past that starts a new unit
// of the same key.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ent_desc.h"
#include "engine/actor/ent_entity.h"
#include "engine/ds/ds_string.h"
#include "engine/ds/ds_vector.h"
#include "engine/m3d/m3d_box.h"
#include "engine/ps/ps_section.h"

class m3dOBJECT;
class objINSTANCE;

// The most vertices one unit holds.
inline constexpr int32_t cmpdUNIT_MAX_VERTICES = 65535;
// The message a level unit sends the entity of each instance it takes in.
inline constexpr int32_t cmpdMSG_MERGED = 1034;

// The descriptions of "compound" and "cmpdLvl": the entity's, with a class
// bit of their own.
class entCOMPOUND_DESC : public entity {
public:
    entCOMPOUND_DESC() = default;
    entCOMPOUND_DESC(const entCOMPOUND_DESC&) = default;
    entCOMPOUND_DESC& operator=(const entCOMPOUND_DESC&) = default;
    ~entCOMPOUND_DESC() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;
};

class entCOMPOUND_LVL_DESC : public entCOMPOUND_DESC {
public:
    entCOMPOUND_LVL_DESC() = default;
    entCOMPOUND_LVL_DESC(const entCOMPOUND_LVL_DESC&) = default;
    entCOMPOUND_LVL_DESC& operator=(const entCOMPOUND_LVL_DESC&) = default;
    ~entCOMPOUND_LVL_DESC() override;
    void GetClassMask(dsCLASS_MASK& out) const override;
    static dsCLASS_MASK s_classMask;
};

// One merged render object.
class cmpdUNIT {
public:
    cmpdUNIT();
    virtual ~cmpdUNIT();
    cmpdUNIT(const cmpdUNIT&) = delete;
    cmpdUNIT& operator=(const cmpdUNIT&) = delete;

    // A new empty node, with empty geometry, as the last child of the
    // instance's root object; object flag 0x200 and flags 0x40000 on it.
    // False without an instance root.
    virtual bool Init(objINSTANCE* compoundInstance);
    // The box grows by the instance's position and the instance is counted.
    virtual void AddInstance(objINSTANCE* instance);
    // Appends the object's geometry, in world space, to the unit's node:
    // the first object merged gives the unit its vertex layout. False when
    // the merge is refused (nothing changed).
    virtual bool MergeObject(m3dOBJECT* object);
    // MergeObject for an object with faces, then its children, depth first.
    virtual void Visit(m3dOBJECT* object);
    // The box of the unit's node in world space joins the unit box.
    virtual void GetBox();

    m3dOBJECT* GetObject() const { return m_object; }
    const m3dBOX& GetUnitBox() const { return m_box; }
    void ResetBox() { m_box.Reset(); }
    int32_t GetKey() const { return m_key; }
    void SetKey(int32_t key) { m_key = key; }
    int32_t GetInstanceCount() const { return m_count; }
    // The vertex layout (the elements its geometry has) of the first object
    // merged; false before one.
    bool GetLayout(uint64_t& out) const;
    // The vertices merged so far.
    int32_t GetVertexCount() const;

protected:
    void Visit(m3dOBJECT* object, int32_t depth);

    m3dOBJECT* m_object = nullptr;
    m3dBOX m_box;
    int32_t m_key = -1;
    int32_t m_count = 0;
    uint64_t m_layout = 0;
    bool m_hasLayout = false;
};

// A unit of a level compound: the instance's whole geometry is merged and
// the instance's entity is told (cmpdMSG_MERGED) unless it is ending.
class cmpdLEVEL_UNIT : public cmpdUNIT {
public:
    void AddInstance(objINSTANCE* instance) override;
};

class cmpdSELECTOR {
public:
    virtual ~cmpdSELECTOR() = default;
    virtual bool Accept(objINSTANCE* instance) = 0;
    virtual int32_t Key(objINSTANCE* instance) = 0;
    // Whether the instance's geometry may join the unit.
    virtual bool Compatible(const cmpdUNIT& unit, objINSTANCE* instance) = 0;
};

// "compound": the entity that owns the units.
class entCOMPOUND : public entENTITY {
public:
    entCOMPOUND();
    ~entCOMPOUND() override;

    uint32_t GetSuspendableMask() const override { return 0; }
    // Lists the compound under cmpdMSG_LIST_KEY with the actor manager.
    bool Init(intptr_t data) override;
    void Update() override {}
    void Term() override;
    // The level start builds the compound (Build); the level end releases
    // it (Release).
    bool LevelStart() override;
    void LevelEnd() override;

    // Gathers the scene's accepted instances into units and finishes the
    // compound's instance. True.
    virtual bool Build();
    // The compound's instance leaves the scene; the units are deleted.
    void Release();
    // The selector of the class; null for the plain compound, which then
    // gathers nothing.
    virtual cmpdSELECTOR* GetSelector() { return nullptr; }
    // A new unit of the class's kind; the plain compound's.
    virtual cmpdUNIT* CreateUnit();
    // The instance joins the first unit of its key it fits, or a new one
    // ("unit_N", N the unit's number).
    void AddInstance(cmpdSELECTOR& selector, objINSTANCE* instance);
    // The units' tree becomes the instance's objects: numbered, in the
    // instance's node table, its derived data and every node's render
    // records marked out of date, and the instance in the renderer's sets
    // (drawn, its views computed; Release takes it out of them).
    void Finish();

    const dsVECTOR<cmpdUNIT*>& GetUnits() const { return m_units; }

    // The key the compounds are listed under.
    static constexpr int32_t LIST_KEY = 1022;

private:
    dsVECTOR<cmpdUNIT*> m_units;
};

class entCOMPOUND_LVL;

// The level compound's selector: accepted are instances with an entity
// whose template name is in the compound's template list (ignoring case);
// the key is the voxel-grid cell of the instance's position.
class cmpdLEVEL_SELECTOR : public cmpdSELECTOR {
public:
    explicit cmpdLEVEL_SELECTOR(entCOMPOUND_LVL* owner) : m_owner(owner) {}
    bool Accept(objINSTANCE* instance) override;
    int32_t Key(objINSTANCE* instance) override;
    // Every object with faces in the instance's tree has the unit's vertex
    // layout (any while the unit has none yet), and the unit stays within
    // cmpdUNIT_MAX_VERTICES with them.
    bool Compatible(const cmpdUNIT& unit, objINSTANCE* instance) override;

    // The grid: its origin, cell sizes and counts per axis. Sizes not
    // above 0 count as one cell over the axis; counts whose product would
    // not fit a key are halved along the longest axis until it does.
    void SetGrid(const m3dV& origin, const m3dV& cellSize, const int32_t counts[3]);

private:
    entCOMPOUND_LVL* m_owner;
    m3dV m_origin{0.0f, 0.0f, 0.0f};
    m3dV m_cell{0.0f, 0.0f, 0.0f};
    int32_t m_counts[3] = {1, 1, 1};
};

// "cmpdLvl": a level compound.
class entCOMPOUND_LVL : public entCOMPOUND {
public:
    entCOMPOUND_LVL();
    ~entCOMPOUND_LVL() override;

    // Leaves the level compound list.
    void Term() override;
    // What builds a level compound is not this class: nothing here.
    bool Build() override { return true; }
    cmpdSELECTOR* GetSelector() override { return &m_selector; }
    cmpdUNIT* CreateUnit() override { return new cmpdLEVEL_UNIT(); }

    // The description entry: "tplList" (any number of names) and
    // "voxGrid" { sizeX sizeY sizeZ } (a missing or negative size is one
    // cell over the level).
    void ReadParams(const psSECTION& section);
    const dsVECTOR<dsSTRING>& GetTemplateList() const { return m_templates; }
    const m3dV& GetCellSize() const { return m_size; }
    // The voxel grid over the level's box: the origin its minimum, the cell
    // counts its extent over the stored sizes (at least 1 per axis).
    void SetLevelBox(const m3dBOX& level);

private:
    psSECTION m_section;
    dsVECTOR<dsSTRING> m_templates;
    m3dV m_size{-1.0f, -1.0f, -1.0f};
    cmpdLEVEL_SELECTOR m_selector;
};

// Registers "compound" and "cmpdLvl" under "entity", then makes the level
// compounds of the record "lvl_compounds". False without the actor brand or
// its "entity"; a missing record makes none and is no failure.
bool physRegisterCompound();
// The level compounds of the record (the list is emptied first).
void cmpdLoadLevelCompounds();
// Ends every listed level compound and empties the list.
void cmpdReleaseLevelCompounds();
// The listed level compounds, in creation order (ended ones removed).
const dsVECTOR<entCOMPOUND_LVL*>& cmpdGetLevelCompounds();
