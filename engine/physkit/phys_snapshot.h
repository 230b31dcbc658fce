// Saved physical states of breakables: the records a breakable's saved
// state is made of and their file form.
//
// A breakable (physDESTRUCTIBLE) saves one record per body (where it is,
// how it moves and, for a piece, which leaves of its body's shape tree it
// holds), one record per asset constraint (whether it was in the world)
// and the constraints broken between pieces since the last save. Bodies
// are named by the asset's (system, body) index pair; a piece of a tree
// by shape paths: from a piece up to the tree's root, each step the index
// of the piece among its parent's children.
//
// Record kinds: 0 a whole piece (the leaves of one tree piece, its path),
// 1 a compound piece (some leaves, each with its path and its place in
// the body), 2 a body without a tree.
//
// The file form (every value in the file's byte order) starts with the
// asset's stamp (physAssetStamp), then three sections:
//  1. body count (i32), per record: kind (u8), system (i32), body (i32),
//     flags (u8), position (4 f32), rotation (4 f32, a quaternion); unless
//     flags has 0x01 or 0x02: linear and angular velocity (4 f32 each);
//     then kind 0: a path; kind 1: a child count (i32), per child a path,
//     a position (4 f32) and a rotation (4 f32); kind 2: nothing.
//  2. constraint count (i32), per record: system (i32), entity A and B
//     (i32 each: the body index, -1 the world, -2 none), flags (u8, 0x01
//     in the world), name (length i32, its bytes).
//  3. broken count (i32), per record: system (i32), body A and B (i32
//     each), path A, path B.
// A path is a count (i32) and that many i32 steps.
//
// Reading is bounded by the end given: every count and length is checked
// against the bytes left, a kind other than 0-2 is refused, every number
// must be finite and every rotation a quaternion of about unit length, and
// a section that ends early refuses the whole state. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class fioFILE;
class physBODY;
class physBREAKABLE_BODY;
struct physASSET;
struct physASSET_BREAKABLE;
struct m3dMATR;

// The body flags a record keeps.
enum : uint8_t {
    physSNAP_FIXED = 0x01,             // the kit body was fixed
    physSNAP_INACTIVE = 0x02,          // the kit body was asleep
    physSNAP_FROZEN = 0x04,            // body flag 0x08 (frozen)
    physSNAP_ANIM_DRIVEN = 0x08,       // body flag 0x2000 (keyframed)
    physSNAP_CONSTRAINTS_OFF = 0x10,   // body flag physBODY_CONSTRAINTS_OFF (phys_body.h)
};

// The longest path and name a state may hold.
inline constexpr int32_t physSNAPSHOT_MAX_PATH = 256;
inline constexpr int32_t physSNAPSHOT_MAX_NAME = 1024;

enum physSNAPSHOT_KIND : uint8_t {
    physSNAPSHOT_SINGLE = 0,
    physSNAPSHOT_COMPOUND = 1,
    physSNAPSHOT_RIGID = 2,
};

// A piece's way to its tree's root; valid 1 once computed.
struct physSHAPE_PATH {
    int32_t valid = 0;
    std::vector<int32_t> steps;
    bool operator==(const physSHAPE_PATH&) const = default;
};

// The path of piece `piece` of the tree; invalid (valid 0, no steps) for a
// piece outside it or a parent chain that does not reach the root.
physSHAPE_PATH physBuildShapePath(const physASSET_BREAKABLE& tree, int32_t piece);
// The piece the path leads to from the root (the last step first); -1
// when a step is not below its piece's children count.
int32_t physFollowShapePath(const physASSET_BREAKABLE& tree, const physSHAPE_PATH& path);
// Whether the path is piece's own (physBuildShapePath's, valid): walking
// up from piece takes its steps (each time a parent, an index below its
// children count and that child the piece walked from) and ends at the
// root.
bool physValidateShapePath(const physASSET_BREAKABLE& tree, const physSHAPE_PATH& path, int32_t piece);

// A place as a record keeps it: position (x, y, z, 0) and rotation
// quaternion (x, y, z, w); SavedTransform in the restore reverses it.
void physSavedPlace(const m3dMATR& place, float position[4], float rotation[4]);

// Whether a piece holds every leaf below its frame piece (its record is
// a whole piece's, else a compound's).
bool physIsWholePiece(const physBREAKABLE_BODY& breakable);

// The piece of the tree a breakable's shape stands for: its frame piece
// when it is whole, else its first leaf (the paths of a broken
// constraint's record name these).
int32_t physPieceShapeOf(const physBREAKABLE_BODY& breakable);

// The stamp of an asset's contents: a snapshot is only ever applied to
// the asset it was made from.
uint32_t physAssetStamp(const physASSET& asset);

// What a piece record stands for in a tree: the frame piece whose frame
// the body has and the leaves it holds (in order).
struct physSNAPSHOT_SHAPE {
    int32_t frame = 0;
    std::vector<int32_t> leaves;
};

// A bounded reader of a saved state: every read checks the bytes left up
// to the end; the first failure sticks.
class physSNAPSHOT_READER {
public:
    physSNAPSHOT_READER(fioFILE* file, int32_t end) : m_file(file), m_end(end) {}
    bool U8(uint8_t& out);
    bool I32(int32_t& out);
    bool F32(float* out, int32_t count);
    // A count of at least 0 whose items of at least itemBytes each fit in
    // the bytes left and that is at most most.
    bool Count(int32_t& out, int32_t itemBytes, int32_t most);
    bool Path(physSHAPE_PATH& out);
    bool Text(std::string& out);
    bool Ok() const { return m_ok; }

private:
    bool Take(void* out, int32_t bytes, int32_t elementSize);
    fioFILE* m_file;
    int32_t m_end;
    bool m_ok = true;
};

void physWriteShapePath(fioFILE* file, const physSHAPE_PATH& path);

// One body's record.
class physSNAPSHOT_BODY {
public:
    virtual ~physSNAPSHOT_BODY() = default;
    // The record with its kind byte first.
    void Write(fioFILE* file) const;
    // Whether the record is the body's as it is now.
    virtual bool Matches(physBODY* object) const = 0;
    // The kind's own fields from the body's breakable.
    virtual void CaptureExtra(const physBREAKABLE_BODY& breakable) { (void)breakable; }
    // The piece the record describes in the tree; false when it names
    // none (or for a body without a tree).
    virtual bool ResolveShape(const physASSET_BREAKABLE& tree, physSNAPSHOT_SHAPE& out) const
    {
        (void)tree;
        (void)out;
        return false;
    }
    virtual uint8_t Kind() const = 0;
    // The fields after the kind byte; false when they do not fit.
    bool Read(physSNAPSHOT_READER& in);

    int32_t system = 0;
    int32_t body = 0;
    uint8_t flags = 0;
    float position[4] = {0, 0, 0, 0};
    float rotation[4] = {0, 0, 0, 1};
    float linear[4] = {0, 0, 0, 0};
    float angular[4] = {0, 0, 0, 0};

protected:
    virtual void WriteExtra(fioFILE* file) const { (void)file; }
    virtual bool ReadExtra(physSNAPSHOT_READER& in)
    {
        (void)in;
        return true;
    }
    // The body's breakable when it is a piece of a breakable whose asset
    // index pair is the record's; null otherwise.
    const physBREAKABLE_BODY* PieceOf(physBODY* object) const;
};

// A body whose leaves are every leaf below its frame piece.
class physSNAPSHOT_SINGLE_BODY : public physSNAPSHOT_BODY {
public:
    bool Matches(physBODY* object) const override;
    void CaptureExtra(const physBREAKABLE_BODY& breakable) override;
    bool ResolveShape(const physASSET_BREAKABLE& tree, physSNAPSHOT_SHAPE& out) const override;
    uint8_t Kind() const override { return physSNAPSHOT_SINGLE; }
    physSHAPE_PATH path;

protected:
    void WriteExtra(fioFILE* file) const override;
    bool ReadExtra(physSNAPSHOT_READER& in) override;
};

// A body holding some leaves: each leaf's path and its place in the body.
class physSNAPSHOT_COMPOUND_BODY : public physSNAPSHOT_BODY {
public:
    bool Matches(physBODY* object) const override;
    void CaptureExtra(const physBREAKABLE_BODY& breakable) override;
    // The frame is the piece on the first leaf's way up in whose frame
    // every leaf sits where the record placed it.
    bool ResolveShape(const physASSET_BREAKABLE& tree, physSNAPSHOT_SHAPE& out) const override;
    uint8_t Kind() const override { return physSNAPSHOT_COMPOUND; }
    struct CHILD {
        physSHAPE_PATH path;
        float position[4] = {0, 0, 0, 0};
        float rotation[4] = {0, 0, 0, 1};
    };
    std::vector<CHILD> children;

protected:
    void WriteExtra(fioFILE* file) const override;
    bool ReadExtra(physSNAPSHOT_READER& in) override;
};

// A body without a shape tree.
class physSNAPSHOT_RIGID_BODY : public physSNAPSHOT_BODY {
public:
    bool Matches(physBODY* object) const override;
    uint8_t Kind() const override { return physSNAPSHOT_RIGID; }
};

// The body records of a state, in order; the list owns them.
class physSNAPSHOT_LIST {
public:
    std::vector<std::unique_ptr<physSNAPSHOT_BODY>> records;
};

// A new record of that kind; null for a kind other than 0-2.
std::unique_ptr<physSNAPSHOT_BODY> physNewSnapshotRecord(uint8_t kind);

struct physSNAPSHOT_CONSTRAINT {
    int32_t system = 0;
    int32_t entityA = -2;
    int32_t entityB = -2;
    uint8_t flags = 0;   // 0x01 in the world
    std::string name;
};

// A constraint that broke between two pieces: its system, both bodies and
// the paths of the pieces it held.
struct physSNAPSHOT_BROKEN {
    int32_t system = 0;
    int32_t bodyA = 0;
    int32_t bodyB = 0;
    physSHAPE_PATH pathA;
    physSHAPE_PATH pathB;
};

// Section 1 of a state into the list: false, the list emptied, when a
// record does not fit or names a kind other than 0-2.
bool physReadSnapshotBodies(physSNAPSHOT_READER& in, physSNAPSHOT_LIST& out);
bool physReadSnapshotConstraints(physSNAPSHOT_READER& in, std::vector<physSNAPSHOT_CONSTRAINT>& out);
bool physReadSnapshotBroken(physSNAPSHOT_READER& in, std::vector<physSNAPSHOT_BROKEN>& out);
void physWriteSnapshotBodies(fioFILE* file, const physSNAPSHOT_LIST& list);
void physWriteSnapshotConstraints(fioFILE* file, const std::vector<physSNAPSHOT_CONSTRAINT>& list);
void physWriteSnapshotBroken(fioFILE* file, const std::vector<physSNAPSHOT_BROKEN>& list);
