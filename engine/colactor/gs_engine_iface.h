// gsENGINE_IFACE: the engine services the gameplay geometry code reaches
// through one table of virtual operations (the cover geometry, the
// gravity-link weapon, the gravity property, AI behaviours and the player's
// cover controller): file reads and writes, 3D objects and their faces,
// entities and their instances, templates, parameter tables, collision
// queries and the level's static world.
//
// One implementation exists, a static object; gsEngineIface points at it
// from before main runs. Every operation is a thin forwarder to the
// subsystem that owns the data. The slot order of the operations is part of
// the interface (the destructor first, then operations 1 to 70 as numbered
// below); add new operations at the end only.
//
// The table lives in engine_colactor, the first library that reaches entities
// (engine_actor), objects and templates (engine_obj, engine_level) and the
// collision queries (engine_col) without a link cycle.
//
// Counts beside the table: live entity-reference holders and live parameter
// tables (gsGetEngineIfaceCounts).
//
// Main thread, like its callers.
#pragma once

#include <cstdint>

#include "engine/col/cdt_filter.h"
#include "engine/ds/ds_ref.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/m3d/m3d_vector.h"

class entENTITY;
class fioFILE;
class iaOBJECT;
class lvlSTATIC_WORLD;
class m3dOBJECT;
class objINSTANCE;
class objPROP_TEXT;
class objTEMPLATE;

// A record of two reference words (operation 24).
struct gsREF_PAIR {
    const void* first = nullptr;
    const void* second = nullptr;
};

// What a ray or sweep query hit (operations 41 to 43); filled only on a hit.
struct gsRAY_RESULT {
    bool hit = false;
    entENTITY* entity = nullptr;   // null when the hit entity ended or is dead
    m3dOBJECT* object = nullptr;   // the hit object (an instance's part or a static object), or null
    m3dV point{0.0f, 0.0f, 0.0f};
    int32_t face = -1;
    m3dV point2{0.0f, 0.0f, 0.0f};
    float distance = 0.0f;
};

// The settings of a query filter the interface makes for the caller's
// object (operations 42 and 43).
struct gsFILTER_SETTINGS {
    m3dOBJECT* end1 = nullptr;   // the walk up the object tree ends here
    m3dOBJECT* end2 = nullptr;   // ... or here
    uint8_t mode = 0;            // set: objects flagged 0x2000000 are refused
    bool noInstances = false;    // filter bit CDTQ_NO_INSTANCES
    bool noStatic = false;       // filter bit CDTQ_NO_PHYSICS_WORLD
    bool narrowTypes = false;    // type mask 0x5000 in both words
};

// The filter class the interface makes (operation 63): query flags 0, group
// mask 0xFFFF9777, type mask 0x5007, with an object to ignore, two objects
// that end the walk up the object tree and a mode byte.
class gsENGINE_FILTER : public cdtFILTER {
public:
    gsENGINE_FILTER();

    // Refuses the ignored object; accepts an object with flag 0x1000; an
    // object with neither 0x2000000 nor 0x3000 is the base filter's to
    // judge; an object with 0x2000000 is accepted, unless the mode byte is
    // set, when it or one of its ancestors up to (and including) the ignored
    // object or an end object passes the base filter's node test.
    bool AcceptObject(m3dOBJECT* node) override;
    // Refuses an instance with physics bodies whose first body lacks flag
    // 0x8; otherwise the base test decides.
    bool AcceptInstance(objINSTANCE* instance) override;

    m3dOBJECT* ignoredObject = nullptr;
    m3dOBJECT* end1 = nullptr;
    m3dOBJECT* end2 = nullptr;
    uint8_t mode = 0;
};

// The holder of a weak entity reference (operations 49 to 52).
struct gsENTITY_REF {
    dsWEAK_REF<entENTITY> entity;
};

// The parameter table of operations 53 to 57 (a parser over a property
// text, objPROP_TEXT).
struct gsPARAM_TABLE;

// An iterator over the children of an object (operations 58 to 62): the
// children form a ring; the walk ends when it is back at the first.
struct gsOBJECT_ITER {
    m3dOBJECT* object = nullptr;
    m3dOBJECT* first = nullptr;
    m3dOBJECT* current = nullptr;
    bool started = false;
};

// The scene's instance table has this many slots (operation 44).
inline constexpr int32_t gsENGINE_IFACE_INSTANCE_SLOTS = 1500;

class gsENGINE_IFACE {
public:
    virtual ~gsENGINE_IFACE() = default;   // 0

    // --- 1-12: fixed-size values; byte-swapped on a byte-swapping file ---
    virtual void WriteU16(fioFILE* file, const uint16_t* value) = 0;    // 1
    virtual void WriteWord(fioFILE* file, const uint32_t* value) = 0;   // 2
    virtual void WriteLong(fioFILE* file, const uint32_t* value) = 0;   // 3
    virtual void WriteShort(fioFILE* file, const int16_t* value) = 0;   // 4
    virtual void WriteU8(fioFILE* file, const uint8_t* value) = 0;      // 5
    virtual void WriteU32(fioFILE* file, const uint32_t* value) = 0;    // 6
    // Each read answers whether every byte came (out is then set).
    virtual bool ReadU16(fioFILE* file, uint16_t* out) = 0;    // 7
    virtual bool ReadWord(fioFILE* file, uint32_t* out) = 0;   // 8
    virtual bool ReadLong(fioFILE* file, uint32_t* out) = 0;   // 9
    virtual bool ReadShort(fioFILE* file, int16_t* out) = 0;   // 10
    virtual bool ReadU8(fioFILE* file, uint8_t* out) = 0;      // 11
    virtual bool ReadU32(fioFILE* file, uint32_t* out) = 0;    // 12

    // --- 13-14: engine strings (a 4-byte length, then the characters) ---
    virtual void WriteString(fioFILE* file, const char* text) = 0;   // 13
    // Reads into one shared string and answers its text, valid until the
    // next call; "" when the stored length is bad.
    virtual const char* ReadString(fioFILE* file) = 0;   // 14

    // --- 15-30: objects ---
    // The count the static world keeps; 0 without one.
    virtual int32_t GetStaticWorldCount() = 0;   // 15
    // a = the vertex at that corner of the face, b = the one at corner
    // (corner + 1) mod 3; false (a and b -1) for a face or corner out of
    // range.
    virtual bool GetFaceEdge(const m3dOBJECT* object, int32_t face, int32_t corner, int32_t* a, int32_t* b) = 0;   // 16
    // The instance's sub-object of that index, or without instance the
    // static world's object of that index; null for an index outside them.
    virtual m3dOBJECT* GetObjectByIndex(int32_t index, objINSTANCE* instance) = 0;   // 17
    virtual int32_t GetHandle(const iaOBJECT* actor) = 0;                            // 18
    // Flag 0x1000, none of 0x40 and 0x80; in an instance also: the second
    // flag byte without 0x1 and 0x4, the instance not hidden (0x10), a
    // template whose collision test accepts the object.
    virtual bool IsSolidObject(const m3dOBJECT* object) = 0;           // 19
    virtual bool GetObjectFlag(const m3dOBJECT* object) = 0;           // 20: flag 0x2000000
    virtual entENTITY* GetObjectEntity(const m3dOBJECT* object) = 0;   // 21
    virtual int32_t GetObjectIndex(const m3dOBJECT* object) = 0;       // 22
    virtual void RefreshObjectInstance(m3dOBJECT* object) = 0;         // 23: objINSTANCE::Update(3)
    virtual bool IsEmptyPair(const gsREF_PAIR* record) = 0;            // 24
    // The vertex in world space; false out of range.
    virtual bool GetVertexWorld(m3dOBJECT* object, int32_t index, m3dV* out) = 0;   // 25
    // The unit normal of the face in world space; false out of range.
    virtual bool GetFaceNormal(m3dOBJECT* object, int32_t face, m3dV* out) = 0;   // 26
    // The unit normal of the face's local vertices.
    virtual bool GetLocalFaceNormal(const m3dOBJECT* object, int32_t face, m3dV* out) = 0;   // 27
    // A frame at vertex b: y the face normal, z the direction from b to c,
    // x = y x z; when x is not of length 1 within 0.01, the identity axes.
    virtual bool GetFaceFrame(m3dOBJECT* object, int32_t face, int32_t b, int32_t c, m3dMATR* out) = 0;   // 28
    virtual const char* GetObjectName(const m3dOBJECT* object) = 0;   // 29: "" for null
    // The world matrix (made on first use); the identity for null. An
    // object without instance answers its own world matrix (the identity
    // without one, or when its vertices are in world space), the matrix its
    // world-space vertices and its collision are placed by.
    virtual m3dMATR GetObjectMatrix(m3dOBJECT* object) = 0;   // 30

    // --- 31-40: entities, templates, the level ---
    virtual objTEMPLATE* GetEntityTemplate(const entENTITY* entity) = 0;          // 31
    virtual const char* GetTemplateName(const objTEMPLATE* tpl) = 0;              // 32: "" for null
    virtual objTEMPLATE* FindTemplate(const char* name) = 0;                      // 33
    virtual int32_t GetActorHandle(const iaOBJECT* actor) = 0;                    // 34: as 18
    virtual m3dOBJECT* GetEntityRootObject(const entENTITY* entity) = 0;          // 35
    virtual bool IsPvsFarmed(const entENTITY* entity) = 0;                        // 36: "isFarmPVS"
    virtual const char* GetEntityInstanceName(const entENTITY* entity) = 0;       // 37: "" without one
    virtual int32_t GetEntitySubObjectCount(const entENTITY* entity) = 0;         // 38
    virtual m3dOBJECT* const* GetEntitySubObjects(const entENTITY* entity) = 0;   // 39
    virtual bool GetLevelFlag() = 0;                                              // 40: gsLEVEL_STATE_ACTIVE

    // --- 41-43: collision queries ---
    // Kind 1 without entity uses filter B, other kinds filter A; with an
    // entity, filter C ignoring the entity's instance (its bit 0x1 cleared
    // for kind 2, set otherwise). Dynamic instances count when asked.
    virtual bool RayQuery(const m3dV& from, const m3dV& to, entENTITY* entity, gsRAY_RESULT* result,
                          bool includeDynamic, int32_t kind) = 0;   // 41
    // With the given filter, or one made for the object and the settings.
    virtual bool RayQueryFiltered(const m3dV& from, const m3dV& to, m3dOBJECT* object,
                                  const gsFILTER_SETTINGS& settings, void* data, cdtFILTER* filter,
                                  gsRAY_RESULT* result) = 0;   // 42
    virtual bool SweepQuery(const m3dV& from, const m3dV& to, float radius, m3dOBJECT* object,
                            const gsFILTER_SETTINGS& settings, void* data, cdtFILTER* filter,
                            gsRAY_RESULT* result) = 0;   // 43

    // --- 44-48 ---
    // From the scene's instance slots, starting at *cursor: the entity of
    // the next instance with an entity and a root object; *cursor moves past
    // it. Null at the end, for a cursor outside 0..1499 or without a scene.
    virtual entENTITY* NextEntity(int32_t* cursor) = 0;   // 44
    // The instance's scale differs from 1 by 1e-4 or more in an axis.
    virtual bool IsScaled(entENTITY* entity) = 0;   // 45
    // The geometry signature of the tree under holder (gsEngineIface
    // callers pass an instance's root object).
    virtual void SaveGeometrySignature(fioFILE* file, m3dOBJECT* holder) = 0;    // 46
    virtual bool CheckGeometrySignature(fioFILE* file, m3dOBJECT* holder) = 0;   // 47
    virtual void Nothing() = 0;                                                  // 48

    // --- 49-52: weak entity references ---
    virtual gsENTITY_REF* NewEntityRef() = 0;                                 // 49
    virtual void DeleteEntityRef(gsENTITY_REF* holder) = 0;                   // 50
    virtual void SetEntityRef(gsENTITY_REF* holder, entENTITY* entity) = 0;   // 51
    virtual entENTITY* GetEntityRef(const gsENTITY_REF* holder) = 0;          // 52

    // --- 53-57: parameter tables over an object's property text ---
    virtual gsPARAM_TABLE* NewParamTable(const m3dOBJECT* source) = 0;          // 53
    virtual void ParseParamTable(gsPARAM_TABLE* table, const char* text) = 0;   // 54
    // Whether the block `name` holds the key `name2`.
    virtual bool GetParam(gsPARAM_TABLE* table, const char* name, const char* name2) = 0;   // 55
    virtual void DeleteParamTable(gsPARAM_TABLE* table) = 0;                                // 56
    // The float of the key in the selected block.
    virtual bool GetParamFloat(gsPARAM_TABLE* table, const char* name, float* out) = 0;   // 57

    // --- 58-62: child iterators ---
    virtual gsOBJECT_ITER* NewObjectIter(m3dOBJECT* object) = 0;      // 58
    virtual bool IsIterAtEnd(const gsOBJECT_ITER* iter) = 0;          // 59
    virtual m3dOBJECT* GetIterValue(const gsOBJECT_ITER* iter) = 0;   // 60
    virtual void NextIter(gsOBJECT_ITER* iter) = 0;                   // 61
    virtual void DeleteIter(gsOBJECT_ITER* iter) = 0;                 // 62

    // --- 63-65 ---
    virtual gsENGINE_FILTER* NewFilter() = 0;                 // 63
    virtual void DeleteFilter(gsENGINE_FILTER* filter) = 0;   // 64
    virtual lvlSTATIC_WORLD* GetStaticWorld() = 0;            // 65

    // --- 66-67: blocks and values of a parameter table ---
    // Makes the block of that name the selected one; false (none selected)
    // when there is none.
    virtual bool SelectParamBlock(gsPARAM_TABLE* table, const char* name) = 0;   // 66
    // The selected block has the key and its value line equals the text.
    virtual bool HasParamValue(gsPARAM_TABLE* table, const char* key, const char* value) = 0;   // 67

    // --- 68-70: what the cover geometry asks of the scene ---
    // The scene is not to be processed for cover (no static build; level
    // end keeps the static geometry): no scene is loaded.
    virtual bool IsSceneFrozen() = 0;   // 68
    // The entity's instance moves (it has physics bodies): its cover
    // geometry is not cached per template.
    virtual bool IsDynamic(const entENTITY* entity) = 0;   // 69
    // Template geometry read from a cover cache stays in the template cache.
    virtual bool TemplateCacheWanted() = 0;   // 70

    // --- 71-72: a template's own record in a cover cache stream ---
    // The geometry signature of the template's object tree (an empty one,
    // no nodes, for no template or one without a root).
    virtual void WriteTemplateRecord(fioFILE* file, const objTEMPLATE* tpl) = 0;   // 71
    // Reads such a record in full: -1 when it is cut short or its count
    // exceeds the bytes left, 1 when it is the template's own (for no
    // template: an empty one), 0 when the template differs from it.
    virtual int32_t ReadTemplateRecord(fioFILE* file, const objTEMPLATE* tpl) = 0;   // 72
};

// The program's implementation; set at load time, never null, never
// replaced.
extern gsENGINE_IFACE* const gsEngineIface;

// The live entity-reference holders and parameter tables.
struct gsENGINE_IFACE_COUNTS {
    int32_t entityRefs = 0;
    int32_t paramTables = 0;
};
gsENGINE_IFACE_COUNTS gsGetEngineIfaceCounts();
