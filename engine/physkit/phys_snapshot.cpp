/*
 * Saves the state of bodies, constraints and broken records to a file and reads it back, naming a
 * piece of a breakable tree by its path of child positions rather than by its index. Writing runs
 * from a list function through each record's Write to WriteExtra, and reading mirrors it field by
 * field, so both sides must change together. Every read goes through physSNAPSHOT_READER, whose
 * first failure sticks, and a list that fails part way comes back empty. Once read, a record can
 * be tested against a live body with Matches, or a breakable one turned into a frame and leaves
 * with ResolveShape.
 */
#include "engine/physkit/phys_snapshot.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/fio/fio_file.h"
#include "engine/physkit/phys_asset.h"
#include "engine/physkit/phys_breakable.h"
#include "engine/physkit/phys_destructible.h"
#include "engine/physkit/phys_kit_convert.h"
#include "engine/physkit/phys_rigid_object.h"

namespace {

// The least bytes of a body record (kind 2, fixed or asleep), of a
// constraint record with an empty name, of a broken record with empty
// paths, of a compound child with an empty path, of a path step.
constexpr int32_t kLeastBodyBytes = 1 + 4 + 4 + 1 + 16 + 16;
constexpr int32_t kLeastConstraintBytes = 4 + 4 + 4 + 1 + 4;
// Three ints and two path counts, 20 bytes. These sizes are lower bounds handed to Count: one set
// too high would refuse good data, one set too low only weakens the limit on how many records are
// allocated.
constexpr int32_t kLeastBrokenBytes = 4 + 4 + 4 + 4 + 4;
constexpr int32_t kLeastChildBytes = 4 + 16 + 16;
// A leaf sits where a record placed it within this (metres, and the
// quaternion's parts).
constexpr float kPlaceTolerance = 1e-3f;
// How far from 1 a saved quaternion's squared length may be.
constexpr float kRotationTolerance = 1e-2f;

// Every leaf below piece (or the piece itself when it is one), in tree
// order.
std::vector<int32_t> LeavesBelow(const physASSET_BREAKABLE& tree, int32_t piece)
{
    // Which pieces have a child, in one pass over the parents.
    std::vector<uint8_t> parents(tree.pieces.size(), 0);
    // A parent outside the array, such as -1, marks nothing.
    for (const physASSET_PIECE& p : tree.pieces)
        if (p.parent >= 0 && size_t(p.parent) < parents.size())
            parents[size_t(p.parent)] = 1;
    std::vector<int32_t> leaves;
    // Indices rise, so the leaves come out in ascending order. physIsWholePiece compares vectors
    // and so depends on that order.
    for (size_t p = 0; p < tree.pieces.size(); ++p)
        if (!parents[p] && physWalkToFrame(tree, piece, int32_t(p), [](int32_t) {}))
            leaves.push_back(int32_t(p));
    return leaves;
}

bool SamePlace(const float a[4], const float b[4], const float qa[4], const float qb[4])
{
    // Written as a negated <= so that a NaN difference counts as a mismatch. The fourth position
    // value is padding and is not compared.
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(a[i] - b[i]) <= kPlaceTolerance))
            return false;
    // q and -q are one rotation.
    bool same = true;
    bool opposite = true;
    // Both signs are followed across all four parts, since one sign has to hold for the whole
    // quaternion. For (0,0,0,1) and (0,0,0,-1), same fails at the last part while opposite holds
    // throughout.
    for (int i = 0; i < 4; ++i) {
        same = same && std::fabs(qa[i] - qb[i]) <= kPlaceTolerance;
        opposite = opposite && std::fabs(qa[i] + qb[i]) <= kPlaceTolerance;
    }
    return same || opposite;
}

// A rotation as saved: a quaternion of about unit length (a saved body
// never has another; one far from it would give a body a degenerate
// frame).
bool IsRotation(const float q[4])
{
    // The squared length may run from 0.99 to 1.01, so the length itself from about 0.995 to
    // 1.005. A NaN part fails the comparison too.
    const float length2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    return std::fabs(length2 - 1.0f) <= kRotationTolerance;
}

void WriteFloats(fioFILE* file, const float* values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        file->WriteSwapped(&values[i], 4, 4);
}

void WriteI32(fioFILE* file, int32_t value) { file->WriteSwapped(&value, 4, 4); }

}   // namespace

// Climbs from piece to the root, piece 0, noting at each level the position among the parent's
// children. The steps are therefore stored deepest first: if piece 5 is the second child of 2, and
// 2 the first child of 0, the path is {1, 0}. The root itself gives a valid path with no steps.
physSHAPE_PATH physBuildShapePath(const physASSET_BREAKABLE& tree, int32_t piece)
{
    physSHAPE_PATH path;
    const int32_t count = int32_t(tree.pieces.size());
    // The parents were checked for cycles when the asset was read; the
    // bound keeps a hand-made tree finite.
    for (int32_t at = piece, steps = 0; steps <= count; ++steps) {
        // Also ends a climb that reaches a top piece other than 0, whose parent is out of range;
        // such a piece has no path.
        if (at < 0 || at >= count)
            return physSHAPE_PATH();
        if (at == 0) {
            path.valid = 1;
            return path;
        }
        const int32_t parent = tree.pieces[size_t(at)].parent;
        const std::vector<int32_t> children = physPieceChildren(tree, parent);
        const auto found = std::find(children.begin(), children.end(), at);
        if (found == children.end())
            return physSHAPE_PATH();
        path.steps.push_back(int32_t(found - children.begin()));
        at = parent;
    }
    return physSHAPE_PATH();
}

// Goes down from the root, reading the steps from last to first because physBuildShapePath stores
// them deepest first. {1, 0} takes child 0 of the root, then child 1 of that piece. An empty path
// gives piece 0, and a step with no such child gives -1.
int32_t physFollowShapePath(const physASSET_BREAKABLE& tree, const physSHAPE_PATH& path)
{
    // A path with more steps than the tree has pieces cannot be a real descent, so it is refused
    // before any walking.
    if (tree.pieces.empty() || path.steps.size() > tree.pieces.size())
        return -1;
    int32_t at = 0;
    for (size_t k = path.steps.size(); k-- > 0;) {
        const std::vector<int32_t> children = physPieceChildren(tree, at);
        const int32_t step = path.steps[k];
        if (step < 0 || size_t(step) >= children.size())
            return -1;
        at = children[size_t(step)];
    }
    return at;
}

// Builds the path of piece afresh and compares the steps. A piece that has no path matches
// nothing, not even an empty path.
bool physValidateShapePath(const physASSET_BREAKABLE& tree, const physSHAPE_PATH& path, int32_t piece)
{
    const physSHAPE_PATH built = physBuildShapePath(tree, piece);
    return built.valid && built.steps == path.steps;
}

void physSavedPlace(const m3dMATR& place, float position[4], float rotation[4])
{
    const btTransform t = physToKit(place);
    const btQuaternion q = t.getRotation();
    for (int i = 0; i < 3; ++i)
        position[i] = float(t.getOrigin()[i]);
    // The fourth float is written to the file with the others, and reading refuses a record with a
    // non-finite one, so it needs a definite value.
    position[3] = 0.0f;
    rotation[0] = float(q.x());
    rotation[1] = float(q.y());
    rotation[2] = float(q.z());
    rotation[3] = float(q.w());
}

// Whole means that the body still holds exactly the leaves below its frame, in the same order.
// This decides between the two breakable record kinds: single needs true and compound needs false,
// so one object cannot match both.
bool physIsWholePiece(const physBREAKABLE_BODY& b) { return LeavesBelow(*b.GetTree(), b.GetFrame()) == b.GetLeaves(); }

int32_t physPieceShapeOf(const physBREAKABLE_BODY& b)
{
    if (physIsWholePiece(b) || b.GetLeaves().empty())
        return b.GetFrame();
    // A partial body is represented by its first leaf. The empty test above has to come first for
    // this index to be valid.
    return b.GetLeaves()[0];
}

// Equal written forms give equal stamps, so a differing stamp proves the asset's written form
// differs. With 32 bits, an equal stamp is strong evidence but no proof.
uint32_t physAssetStamp(const physASSET& asset)
{
    std::vector<uint8_t> bytes;
    physWriteAsset(asset, bytes);
    // FNV-1a over the asset's written form.
    uint32_t hash = 2166136261u;
    for (uint8_t b : bytes) {
        hash ^= b;
        hash *= 16777619u;
    }
    return hash;
}

// --- reading and writing -----------------------------------------------------------------------

bool physSNAPSHOT_READER::Take(void* out, int32_t bytes, int32_t elementSize)
{
    // The tests run in order: an earlier failure or a null file stops before the file is touched,
    // and the space left before m_end is checked before reading. m_ok is not set back to true
    // here, so after one failure later reads fail as well.
    if (!m_ok || !m_file || m_end - m_file->GetPosition() < bytes || m_file->Read(out, bytes, elementSize) != bytes)
        m_ok = false;
    return m_ok;
}

bool physSNAPSHOT_READER::U8(uint8_t& out) { return Take(&out, 1, 1); }

bool physSNAPSHOT_READER::I32(int32_t& out) { return Take(&out, 4, 4); }

// Reads one value at a time, so on failure the leading elements of out may already be overwritten.
bool physSNAPSHOT_READER::F32(float* out, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        if (!Take(&out[i], 4, 4))
            return false;
    return true;
}

bool physSNAPSHOT_READER::Count(int32_t& out, int32_t itemBytes, int32_t most)
{
    if (!I32(out))
        return false;
    // I32 has succeeded by now, so m_file is known to be non-null.
    const int32_t left = m_end - m_file->GetPosition();
    // Dividing the bytes left avoids the overflow that multiplying a huge count could cause. With
    // 100 bytes left and 42 per item, 2 passes and 3 fails. Callers size their arrays by this
    // count, so it also bounds what a damaged file can make them allocate.
    if (out < 0 || out > most || (itemBytes > 0 && out > left / itemBytes))
        m_ok = false;
    return m_ok;
}

bool physSNAPSHOT_READER::Path(physSHAPE_PATH& out)
{
    int32_t count = 0;
    if (!Count(count, 4, physSNAPSHOT_MAX_PATH))
        return false;
    out.steps.assign(size_t(count), 0);
    for (int32_t& step : out.steps)
        if (!I32(step))
            return false;
    // Set once every step has been read. It says the path was read in full, not that it exists in
    // some tree; physFollowShapePath finds that out.
    out.valid = 1;
    return true;
}

bool physSNAPSHOT_READER::Text(std::string& out)
{
    int32_t length = 0;
    if (!Count(length, 1, physSNAPSHOT_MAX_NAME))
        return false;
    out.assign(size_t(length), '\0');
    // An empty string needs no further read, and the length check has already settled m_ok.
    return length == 0 || Take(out.data(), length, 1);
}

void physWriteShapePath(fioFILE* file, const physSHAPE_PATH& path)
{
    WriteI32(file, int32_t(path.steps.size()));
    for (int32_t step : path.steps)
        WriteI32(file, step);
}

void physSNAPSHOT_BODY::Write(fioFILE* file) const
{
    // The kind goes first because the reader must know which class to create. Read does not take
    // it: physReadSnapshotBodies has consumed it by then.
    const uint8_t kind = Kind();
    file->Write(&kind, 1);
    WriteI32(file, system);
    WriteI32(file, body);
    file->Write(&flags, 1);
    WriteFloats(file, position, 4);
    WriteFloats(file, rotation, 4);
    // Fixed and inactive bodies leave out both velocities, which makes the common part 42 bytes
    // instead of 74. Read tests the same two flags, so the conditions must stay alike.
    if (!(flags & (physSNAP_FIXED | physSNAP_INACTIVE))) {
        WriteFloats(file, linear, 4);
        WriteFloats(file, angular, 4);
    }
    WriteExtra(file);
}

bool physSNAPSHOT_BODY::Read(physSNAPSHOT_READER& in)
{
    if (!in.I32(system) || !in.I32(body) || !in.U8(flags) || !in.F32(position, 4) || !in.F32(rotation, 4))
        return false;
    // The velocities are absent here, and zeroing them also lets the finite check below cover all
    // four arrays.
    if (flags & (physSNAP_FIXED | physSNAP_INACTIVE)) {
        std::fill(linear, linear + 4, 0.0f);
        std::fill(angular, angular + 4, 0.0f);
    } else if (!in.F32(linear, 4) || !in.F32(angular, 4)) {
        return false;
    }
    for (const float* v : {position, rotation, linear, angular})
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(v[i]))
                return false;
    return IsRotation(rotation) && ReadExtra(in);
}

// Returns the breakable side of object only when its owner reports the same system and body index
// as this record; otherwise null, including for a null object.
const physBREAKABLE_BODY* physSNAPSHOT_BODY::PieceOf(physBODY* object) const
{
    const physBREAKABLE_BODY* b = object ? object->GetBreakable() : nullptr;
    int32_t s = 0;
    int32_t i = 0;
    // s and i are compared only after GetAssetIndex has reported success.
    if (!b || !b->GetOwner() || !b->GetOwner()->GetAssetIndex(object, s, i) || s != system || i != body)
        return nullptr;
    return b;
}

void physSNAPSHOT_SINGLE_BODY::WriteExtra(fioFILE* file) const { physWriteShapePath(file, path); }

bool physSNAPSHOT_SINGLE_BODY::ReadExtra(physSNAPSHOT_READER& in) { return in.Path(path); }

bool physSNAPSHOT_SINGLE_BODY::Matches(physBODY* object) const
{
    const physBREAKABLE_BODY* b = PieceOf(object);
    return b && physIsWholePiece(*b) && physValidateShapePath(*b->GetTree(), path, b->GetFrame());
}

void physSNAPSHOT_SINGLE_BODY::CaptureExtra(const physBREAKABLE_BODY& breakable)
{
    path = physBuildShapePath(*breakable.GetTree(), breakable.GetFrame());
}

bool physSNAPSHOT_SINGLE_BODY::ResolveShape(const physASSET_BREAKABLE& tree, physSNAPSHOT_SHAPE& out) const
{
    const int32_t piece = physFollowShapePath(tree, path);
    if (piece < 0)
        return false;
    // The piece the path leads to is itself the frame, so nothing has to be searched for as in the
    // compound case.
    out.frame = piece;
    out.leaves = LeavesBelow(tree, piece);
    return !out.leaves.empty();
}

void physSNAPSHOT_COMPOUND_BODY::WriteExtra(fioFILE* file) const
{
    WriteI32(file, int32_t(children.size()));
    for (const CHILD& child : children) {
        physWriteShapePath(file, child.path);
        WriteFloats(file, child.position, 4);
        WriteFloats(file, child.rotation, 4);
    }
}

bool physSNAPSHOT_COMPOUND_BODY::ReadExtra(physSNAPSHOT_READER& in)
{
    int32_t count = 0;
    // At 36 bytes or more per child, the bytes left limit the count before the vector is sized.
    if (!in.Count(count, kLeastChildBytes, INT32_MAX))
        return false;
    children.assign(size_t(count), CHILD());
    for (CHILD& child : children) {
        if (!in.Path(child.path) || !in.F32(child.position, 4) || !in.F32(child.rotation, 4))
            return false;
        for (int i = 0; i < 4; ++i)
            if (!std::isfinite(child.position[i]) || !std::isfinite(child.rotation[i]))
                return false;
        if (!IsRotation(child.rotation))
            return false;
    }
    return true;
}

bool physSNAPSHOT_COMPOUND_BODY::Matches(physBODY* object) const
{
    const physBREAKABLE_BODY* b = PieceOf(object);
    if (!b || physIsWholePiece(*b) || b->GetLeaves().size() != children.size())
        return false;
    // Child k is checked against leaf k, so order matters. CaptureExtra keeps it by walking the
    // leaves in the body's own order.
    for (size_t k = 0; k < children.size(); ++k)
        if (!physValidateShapePath(*b->GetTree(), children[k].path, b->GetLeaves()[k]))
            return false;
    return true;
}

void physSNAPSHOT_COMPOUND_BODY::CaptureExtra(const physBREAKABLE_BODY& breakable)
{
    children.clear();
    for (int32_t leaf : breakable.GetLeaves()) {
        CHILD& child = children.emplace_back();
        child.path = physBuildShapePath(*breakable.GetTree(), leaf);
        m3dMATR place;
        physPlaceInFrame(*breakable.GetTree(), breakable.GetFrame(), leaf, place);
        physSavedPlace(place, child.position, child.rotation);
    }
}

// The frame piece is not saved, so it is found again from the children's places. First every path
// is resolved to a distinct leaf, then the first leaf and its ancestors are tried in turn as
// frames. The nearest one in which all the leaves sit where the record placed them, within
// tolerance, is taken.
bool physSNAPSHOT_COMPOUND_BODY::ResolveShape(const physASSET_BREAKABLE& tree, physSNAPSHOT_SHAPE& out) const
{
    out.leaves.clear();
    for (const CHILD& child : children) {
        const int32_t leaf = physFollowShapePath(tree, child.path);
        // Leaves only, each once.
        if (leaf < 0 || !physPieceChildren(tree, leaf).empty() ||
            std::find(out.leaves.begin(), out.leaves.end(), leaf) != out.leaves.end())
            return false;
        out.leaves.push_back(leaf);
    }
    if (out.leaves.empty())
        return false;
    const int32_t count = int32_t(tree.pieces.size());
    // The loop above added one leaf per child, so leaves[k] and children[k] belong together. The
    // step bound ends the climb even if the parents form a cycle.
    for (int32_t at = out.leaves[0], steps = 0; at >= 0 && at < count && steps <= count; ++steps) {
        bool placed = true;
        for (size_t k = 0; k < children.size() && placed; ++k) {
            m3dMATR place;
            placed = physPlaceInFrame(tree, at, out.leaves[k], place);
            if (placed) {
                float position[4];
                float rotation[4];
                physSavedPlace(place, position, rotation);
                placed = SamePlace(position, children[k].position, rotation, children[k].rotation);
            }
        }
        if (placed) {
            out.frame = at;
            return true;
        }
        // The root is the last candidate; if it does not fit either, the shape cannot be resolved.
        if (at == 0)
            break;
        at = tree.pieces[size_t(at)].parent;
    }
    return false;
}

bool physSNAPSHOT_RIGID_BODY::Matches(physBODY* object) const
{
    // Breakable bodies are left to the single and compound records.
    if (!object || object->GetBreakable())
        return false;
    auto* owner = dynamic_cast<physDESTRUCTIBLE*>(physGetBodySet(object->GetOwner()));
    int32_t s = 0;
    int32_t i = 0;
    // The null test comes first, since the cast gives null when the body set is not a
    // physDESTRUCTIBLE.
    return owner && owner->GetAssetIndex(object, s, i) && s == system && i == body;
}

std::unique_ptr<physSNAPSHOT_BODY> physNewSnapshotRecord(uint8_t kind)
{
    switch (kind) {
    case physSNAPSHOT_SINGLE: return std::make_unique<physSNAPSHOT_SINGLE_BODY>();
    case physSNAPSHOT_COMPOUND: return std::make_unique<physSNAPSHOT_COMPOUND_BODY>();
    case physSNAPSHOT_RIGID: return std::make_unique<physSNAPSHOT_RIGID_BODY>();
    default: return nullptr;
    }
}

bool physReadSnapshotBodies(physSNAPSHOT_READER& in, physSNAPSHOT_LIST& out)
{
    out.records.clear();
    int32_t count = 0;
    if (!in.Count(count, kLeastBodyBytes, INT32_MAX))
        return false;
    // Records carry no length, so one of an unknown kind cannot be skipped; any failure ends the
    // loop.
    for (int32_t r = 0; r < count; ++r) {
        uint8_t kind = 0;
        if (!in.U8(kind))
            break;
        std::unique_ptr<physSNAPSHOT_BODY> record = physNewSnapshotRecord(kind);
        if (!record || !record->Read(in))
            break;
        out.records.push_back(std::move(record));
    }
    // A short list means the loop stopped early. The records already read are then dropped, so the
    // caller gets the whole list or none of it. A count of zero succeeds with an empty list.
    if (int32_t(out.records.size()) == count)
        return true;
    out.records.clear();
    return false;
}

bool physReadSnapshotConstraints(physSNAPSHOT_READER& in, std::vector<physSNAPSHOT_CONSTRAINT>& out)
{
    out.clear();
    int32_t count = 0;
    if (!in.Count(count, kLeastConstraintBytes, INT32_MAX))
        return false;
    // Count has allowed at least 17 bytes per entry, so this size is bounded by the data left.
    out.resize(size_t(count));
    for (physSNAPSHOT_CONSTRAINT& c : out)
        if (!in.I32(c.system) || !in.I32(c.entityA) || !in.I32(c.entityB) || !in.U8(c.flags) || !in.Text(c.name)) {
            // Clears the half-filled entries too, since the vector was given its full size up
            // front.
            out.clear();
            return false;
        }
    return true;
}

bool physReadSnapshotBroken(physSNAPSHOT_READER& in, std::vector<physSNAPSHOT_BROKEN>& out)
{
    out.clear();
    int32_t count = 0;
    if (!in.Count(count, kLeastBrokenBytes, INT32_MAX))
        return false;
    out.resize(size_t(count));
    // Each path has its own length, so pathB can only be located by reading pathA first.
    for (physSNAPSHOT_BROKEN& b : out)
        if (!in.I32(b.system) || !in.I32(b.bodyA) || !in.I32(b.bodyB) || !in.Path(b.pathA) || !in.Path(b.pathB)) {
            out.clear();
            return false;
        }
    return true;
}

void physWriteSnapshotBodies(fioFILE* file, const physSNAPSHOT_LIST& list)
{
    WriteI32(file, int32_t(list.records.size()));
    for (const auto& record : list.records)
        record->Write(file);
}

void physWriteSnapshotConstraints(fioFILE* file, const std::vector<physSNAPSHOT_CONSTRAINT>& list)
{
    WriteI32(file, int32_t(list.size()));
    for (const physSNAPSHOT_CONSTRAINT& c : list) {
        WriteI32(file, c.system);
        WriteI32(file, c.entityA);
        WriteI32(file, c.entityB);
        file->Write(&c.flags, 1);
        // The name is stored as a length and its raw bytes with no terminator, the form Text
        // expects.
        WriteI32(file, int32_t(c.name.size()));
        if (!c.name.empty())
            file->Write(c.name.data(), int32_t(c.name.size()));
    }
}

void physWriteSnapshotBroken(fioFILE* file, const std::vector<physSNAPSHOT_BROKEN>& list)
{
    WriteI32(file, int32_t(list.size()));
    for (const physSNAPSHOT_BROKEN& b : list) {
        WriteI32(file, b.system);
        WriteI32(file, b.bodyA);
        WriteI32(file, b.bodyB);
        physWriteShapePath(file, b.pathA);
        physWriteShapePath(file, b.pathB);
    }
}
