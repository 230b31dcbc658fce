/*
 * Turns the bytes of a physics asset into a physASSET and back, and checks that its parts fit
 * together. physReadAsset walks the chunks after the header, gives each one a READER of its own
 * bounds, and lets a Read function fill one system, breakable tree or ragdoll; physCheckAsset then
 * follows the indices between them. The reader answers for lengths and finite numbers, the check
 * for ranges, parents and shape sizes. physWriteAsset puts out the same fields in the same order,
 * so a change to a record concerns its Read function, its writer and its least size together.
 */
#include "engine/physkit/phys_asset.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/physkit/phys_byte_reader.h"
#include "engine/physkit/phys_shape.h"

// Named, so that a unity build of this folder keeps these apart from other
// sources' helpers of the same names.
namespace phys_asset_io {

constexpr size_t kHeaderBytes = 12;
// A two-byte id and a four-byte length, which counts these six bytes too.
constexpr size_t kChunkHeaderBytes = 6;
// The fewest bytes one element of each counted list takes, so that a count
// is checked against the bytes left before anything is allocated.
constexpr size_t kTransformBytes = 7 * 4;
constexpr size_t kShapeMinBytes = 1 + 4 + 4 + 12;
// An empty name's length, the motion, eleven floats from the mass to the angular damping, the
// quality, the filter, the transform and a bare shape: 2 + 1 + 44 + 1 + 4 + 28 + 21 = 101 bytes.
constexpr size_t kBodyMinBytes = 2 + 1 + 11 * 4 + 1 + 4 + kTransformBytes + kShapeMinBytes;
constexpr size_t kConstraintV1Bytes = 1 + 4 + 4 + 18 * 4 + 1 + 3 * 4;
constexpr size_t kMotorBytes = 1 + 4 * 4;
// The 18 floats are two pivots, two axes and six limits; the 2 is the length of an empty name,
// which version 1 does not have.
constexpr size_t kConstraintMinBytes = 1 + 2 + 4 + 4 + 18 * 4 + physASSET_MOTORS * kMotorBytes + 4;
constexpr size_t kPieceMinBytes = 4 + kTransformBytes + 4 + kShapeMinBytes + 2 + 1 + 1;
constexpr size_t kBoneMinBytes = 2 + 3 * 4 + kTransformBytes;

// The asset format's reads: a failure is reported once (the first), and
// every read after it fails; numbers must be finite, names and counts fit
// what is left.
class READER : public physBYTE_READER {
public:
    using physBYTE_READER::physBYTE_READER;

    bool Bytes(void* out, size_t n) override
    {
        // Once a problem is set no more bytes are taken, and Fail keeps the first text, so callers
        // can chain reads and look at the result once.
        if (!m_problem.empty() || !physBYTE_READER::Bytes(out, n))
            return Fail("the data ends inside a record");
        return true;
    }
    bool F32(float& out)
    {
        if (!physBYTE_READER::F32(out))
            return false;
        // Stopped here because a NaN would slip through every later "less than" test.
        if (!std::isfinite(out))
            return Fail("a number that is not finite");
        return true;
    }
    bool Floats(float* out, int n)
    {
        for (int i = 0; i < n; ++i)
            if (!F32(out[i]))
                return false;
        return true;
    }
    bool String(std::string& out)
    {
        uint16_t length = 0;
        if (!U16(length))
            return false;
        if (length > physASSET_MAX_STRING)
            return Fail("a name longer than the longest allowed");
        // Checked before the resize, so a false length cannot claim memory the chunk has no bytes
        // for.
        if (length > Left())
            return Fail("a name past the end of its chunk");
        out.resize(length);
        return Bytes(out.data(), length);
    }
    // A count of elements of at least elementBytes each that the bytes left
    // can hold.
    bool Count(uint32_t& out, size_t elementBytes, const char* what)
    {
        if (!U32(out))
            return false;
        // Dividing avoids the overflow that a product could have where size_t has 32 bits. With
        // 100 bytes left and bones of at least 42, two are allowed and three refused.
        if (out > Left() / elementBytes)
            return Fail(what);
        return true;
    }
    bool Transform(physASSET_TRANSFORM& out) { return Floats(out.position, 3) && Floats(out.rotation, 4); }

    bool Fail(const std::string& what)
    {
        if (m_problem.empty())
            m_problem = what;
        return false;
    }
    const std::string& Problem() const { return m_problem; }

private:
    std::string m_problem;
};

bool ReadShape(READER& in, physASSET_SHAPE& out, int32_t depth)
{
    // The outermost shape is depth 0. The limit bounds the recursion, which the data would
    // otherwise control.
    if (depth > physASSET_MAX_SHAPE_DEPTH)
        return in.Fail("shape lists nested too deep");
    if (!in.U8(out.kind) || !in.F32(out.radius) || !in.F32(out.halfHeight) || !in.Floats(out.halfExtents, 3))
        return false;
    switch (out.kind) {
    case physASSET_SHAPE_NONE:
    case physASSET_SHAPE_SPHERE:
    case physASSET_SHAPE_BOX:
    case physASSET_SHAPE_CAPSULE:
    case physASSET_SHAPE_CYLINDER: return true;
    case physASSET_SHAPE_CONVEX_HULL:
    case physASSET_SHAPE_TRIANGLE_MESH: {
        uint32_t points = 0;
        if (!in.Count(points, 12, "a point count past the end of its chunk"))
            return false;
        out.points.resize(size_t(points) * 3);
        if (!in.Floats(out.points.data(), int(out.points.size())))
            return false;
        if (out.kind == physASSET_SHAPE_CONVEX_HULL)
            return true;
        // Indices are taken as they come; CheckShape compares them with the point count later.
        uint32_t triangles = 0;
        if (!in.Count(triangles, 12, "a triangle count past the end of its chunk"))
            return false;
        out.triangles.resize(size_t(triangles) * 3);
        for (uint32_t& index : out.triangles)
            if (!in.U32(index))
                return false;
        return true;
    }
    case physASSET_SHAPE_LIST: {
        uint32_t children = 0;
        // A child takes at least 28 + 21 = 49 bytes, so the resize below is bounded by the size of
        // the chunk.
        if (!in.Count(children, kTransformBytes + kShapeMinBytes, "a child count past the end of its chunk"))
            return false;
        out.children.resize(children);
        for (physASSET_CHILD& child : out.children)
            if (!in.Transform(child.transform) || !ReadShape(in, child.shape, depth + 1))
                return false;
        return true;
    }
    default: return in.Fail("an unknown shape kind");
    }
}

bool ReadBody(READER& in, physASSET_BODY& b)
{
    return in.String(b.name) && in.U8(b.motion) && in.F32(b.mass) && in.Floats(b.inertia, 3) &&
           in.Floats(b.centreOfMass, 3) && in.F32(b.friction) && in.F32(b.restitution) && in.F32(b.linearDamping) &&
           in.F32(b.angularDamping) && in.U8(b.quality) && in.U32(b.filter) && in.Transform(b.transform) &&
           ReadShape(in, b.shape, 0);
}

bool ReadMotor(READER& in, physASSET_MOTOR& m)
{
    return in.U8(m.kind) && in.F32(m.target) && in.F32(m.maxForce) && in.F32(m.spring) && in.F32(m.damping);
}

// Version 1: no name, one motor without spring or damping.
bool ReadConstraint(READER& in, physASSET_CONSTRAINT& c, uint32_t version)
{
    // The other motors, the name and the first motor's spring and damping keep the values the new
    // element started with.
    if (version == 1)
        return in.U8(c.kind) && in.I32(c.bodyA) && in.I32(c.bodyB) && in.Floats(c.pivotA, 3) &&
               in.Floats(c.pivotB, 3) && in.Floats(c.axisA, 3) && in.Floats(c.axisB, 3) && in.Floats(c.limits, 6) &&
               in.U8(c.motors[0].kind) && in.F32(c.motors[0].target) && in.F32(c.motors[0].maxForce) &&
               in.F32(c.breakThreshold);
    if (!in.U8(c.kind) || !in.String(c.name) || !in.I32(c.bodyA) || !in.I32(c.bodyB) || !in.Floats(c.pivotA, 3) ||
        !in.Floats(c.pivotB, 3) || !in.Floats(c.axisA, 3) || !in.Floats(c.axisB, 3) || !in.Floats(c.limits, 6))
        return false;
    for (physASSET_MOTOR& m : c.motors)
        if (!ReadMotor(in, m))
            return false;
    return in.F32(c.breakThreshold);
}

bool ReadSystem(READER& in, physASSET_SYSTEM& s, uint32_t version)
{
    uint32_t bodies = 0;
    if (!in.String(s.name) || !in.Count(bodies, kBodyMinBytes, "a body count past the end of its chunk"))
        return false;
    s.bodies.resize(bodies);
    for (physASSET_BODY& b : s.bodies)
        if (!ReadBody(in, b))
            return false;
    uint32_t constraints = 0;
    // A version 1 constraint takes 94 bytes, fewer than the least of the later layout, so testing
    // it against that one would refuse full lists.
    if (!in.Count(constraints, version == 1 ? kConstraintV1Bytes : kConstraintMinBytes,
                  "a constraint count past the end of its chunk"))
        return false;
    s.constraints.resize(constraints);
    for (physASSET_CONSTRAINT& c : s.constraints)
        if (!ReadConstraint(in, c, version))
            return false;
    return true;
}

bool ReadBreakable(READER& in, physASSET_BREAKABLE& t)
{
    uint32_t pieces = 0;
    if (!in.I32(t.system) || !in.I32(t.body) ||
        !in.Count(pieces, kPieceMinBytes, "a piece count past the end of its chunk"))
        return false;
    t.pieces.resize(pieces);
    // A piece's parent may name a later piece, so nothing about parents can be judged until all
    // are read.
    for (physASSET_PIECE& p : t.pieces)
        if (!in.I32(p.parent) || !in.Transform(p.transform) || !in.F32(p.strength) || !ReadShape(in, p.shape, 0) ||
            !in.String(p.partName) || !in.U8(p.fixed) || !in.U8(p.controller))
            return false;
    return true;
}

bool ReadRagdoll(READER& in, physASSET_RAGDOLL& r)
{
    uint32_t bones = 0;
    if (!in.String(r.name) || !in.I32(r.system) ||
        !in.Count(bones, kBoneMinBytes, "a bone count past the end of its chunk"))
        return false;
    r.bones.resize(bones);
    for (physASSET_BONE& b : r.bones)
        if (!in.String(b.name) || !in.I32(b.parent) || !in.I32(b.body) || !in.I32(b.constraint) ||
            !in.Transform(b.bindPose))
            return false;
    return true;
}

// Whether every parent index is in range and every chain of parents reaches
// a root within count steps (so there is no cycle).
template <class NODE>
std::string CheckParents(const std::vector<NODE>& nodes, const char* what)
{
    const int32_t count = int32_t(nodes.size());
    // The ranges of all nodes are settled first because the walk below uses parents as indices.
    // Minus one marks a root.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t parent = nodes[size_t(i)].parent;
        if (parent < -1 || parent >= count || parent == i)
            return std::string("a bad parent in ") + what;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t at = i;
        int32_t steps = 0;
        // A chain without a cycle visits each node at most once and so ends within count steps.
        // Parents {-1, 0, 1} take node 2 to 1, 0 and -1 in three steps; parents {1, 0} are still
        // going after three steps with a count of 2, which is a cycle.
        while (at != -1 && steps <= count) {
            at = nodes[size_t(at)].parent;
            ++steps;
        }
        if (at != -1)
            return std::string("a cycle of parents in ") + what;
    }
    return {};
}

std::string CheckShape(const physASSET_SHAPE& s, int32_t depth)
{
    // Tested here as well as in ReadShape because physCheckAsset can be called on an asset that no
    // reader built.
    if (depth > physASSET_MAX_SHAPE_DEPTH)
        return "shape lists nested too deep";
    if (s.kind > physASSET_SHAPE_LIST)
        return "an unknown shape kind";
    // Holds for all kinds, even for sizes the kind has no use for; zero is allowed at this point.
    if (s.radius < 0 || s.halfHeight < 0 || s.halfExtents[0] < 0 || s.halfExtents[1] < 0 || s.halfExtents[2] < 0)
        return "a negative shape size";
    // The sizes a primitive is made of: none below the kit's least size.
    const bool round =
        s.kind == physASSET_SHAPE_SPHERE || s.kind == physASSET_SHAPE_CAPSULE || s.kind == physASSET_SHAPE_CYLINDER;
    // A capsule may have a half height of zero, a cylinder may not.
    const bool tooSmall = (round && s.radius < physMIN_SHAPE_SIZE) ||
                          (s.kind == physASSET_SHAPE_CYLINDER && s.halfHeight < physMIN_SHAPE_SIZE) ||
                          (s.kind == physASSET_SHAPE_BOX &&
                           (s.halfExtents[0] < physMIN_SHAPE_SIZE || s.halfExtents[1] < physMIN_SHAPE_SIZE ||
                            s.halfExtents[2] < physMIN_SHAPE_SIZE));
    if (tooSmall) {
        char text[64];
        std::snprintf(text, sizeof text, "a shape size below the kit's least, %g", double(physMIN_SHAPE_SIZE));
        return text;
    }
    if (s.points.size() % 3 != 0 || s.triangles.size() % 3 != 0)
        return "a point or triangle list cut short";
    const size_t points = s.points.size() / 3;
    for (uint32_t index : s.triangles)
        if (index >= points)
            return "a triangle naming a point out of range";
    for (const physASSET_CHILD& child : s.children) {
        std::string problem = CheckShape(child.shape, depth + 1);
        if (!problem.empty())
            return problem;
    }
    return {};
}

bool Finite(const float* values, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

bool Finite(const physASSET_TRANSFORM& t) { return Finite(t.position, 3) && Finite(t.rotation, 4); }

bool FiniteShape(const physASSET_SHAPE& s)
{
    // Callers run this before CheckShape, whose comparisons with zero and the least size are all
    // false for a NaN.
    if (!std::isfinite(s.radius) || !std::isfinite(s.halfHeight) || !Finite(s.halfExtents, 3) ||
        !Finite(s.points.data(), s.points.size()))
        return false;
    for (const physASSET_CHILD& child : s.children)
        if (!Finite(child.transform) || !FiniteShape(child.shape))
            return false;
    return true;
}

std::string CheckSystem(const physASSET_SYSTEM& s)
{
    const int32_t bodies = int32_t(s.bodies.size());
    for (const physASSET_BODY& b : s.bodies) {
        if (!std::isfinite(b.mass) || !Finite(b.inertia, 3) || !Finite(b.centreOfMass, 3) ||
            !std::isfinite(b.friction) || !std::isfinite(b.restitution) || !std::isfinite(b.linearDamping) ||
            !std::isfinite(b.angularDamping) || !Finite(b.transform) || !FiniteShape(b.shape))
            return "a number that is not finite";
        if (b.mass < 0)
            return "a negative mass";
        if (b.motion > 4)
            return "an unknown motion kind";
        std::string problem = CheckShape(b.shape, 0);
        if (!problem.empty())
            return problem;
    }
    for (const physASSET_CONSTRAINT& c : s.constraints) {
        if (c.kind < physASSET_BALL_AND_SOCKET || c.kind > physASSET_FIXED)
            return "an unknown constraint kind";
        // With three bodies, bodyA runs from 0 to 2 and bodyB from -1 to 2: only the second side
        // may name no body.
        if (c.bodyA < 0 || c.bodyA >= bodies || c.bodyB < -1 || c.bodyB >= bodies || c.bodyA == c.bodyB)
            return "a constraint naming a body out of range";
        if (!Finite(c.pivotA, 3) || !Finite(c.pivotB, 3) || !Finite(c.axisA, 3) || !Finite(c.axisB, 3) ||
            !Finite(c.limits, 6) || !std::isfinite(c.breakThreshold))
            return "a number that is not finite";
        // All motors are checked, including those a version 1 file does not fill, so their
        // starting values have to pass too.
        for (const physASSET_MOTOR& m : c.motors) {
            if (m.kind > physASSET_MOTOR_SPRING_DAMPER)
                return "an unknown motor kind";
            if (!std::isfinite(m.target) || !std::isfinite(m.maxForce) || !std::isfinite(m.spring) ||
                !std::isfinite(m.damping))
                return "a number that is not finite";
        }
    }
    return {};
}

std::string CheckBreakable(const physASSET& asset, size_t index)
{
    const physASSET_BREAKABLE& t = asset.breakables[index];
    // Each index is tested for a negative value before the cast to size_t, and the system before
    // its bodies are looked up.
    if (t.system < 0 || size_t(t.system) >= asset.systems.size() || t.body < 0 ||
        size_t(t.body) >= asset.systems[size_t(t.system)].bodies.size())
        return "a breakable tree naming a body out of range";
    // FindBreakable returns the first match, so it would never find a second tree for the same
    // body. Looking only at earlier trees meets each pair once.
    for (size_t k = 0; k < index; ++k)
        if (asset.breakables[k].system == t.system && asset.breakables[k].body == t.body)
            return "two breakable trees for one body";
    if (t.pieces.empty() || t.pieces[0].parent != -1)
        return "a breakable tree whose first piece is no root";
    // One root, at index 0, together with the parent check below means that every piece descends
    // from piece 0.
    for (size_t i = 1; i < t.pieces.size(); ++i)
        if (t.pieces[i].parent == -1)
            return "a breakable tree with two roots";
    std::string problem = CheckParents(t.pieces, "a breakable tree");
    if (!problem.empty())
        return problem;
    std::vector<bool> hasChild(t.pieces.size(), false);
    for (const physASSET_PIECE& p : t.pieces)
        if (p.parent >= 0)
            hasChild[size_t(p.parent)] = true;
    for (size_t i = 0; i < t.pieces.size(); ++i) {
        const physASSET_PIECE& p = t.pieces[i];
        if (!Finite(p.transform) || !std::isfinite(p.strength) || !FiniteShape(p.shape))
            return "a number that is not finite";
        problem = CheckShape(p.shape, 0);
        if (!problem.empty())
            return problem;
        // With parents {-1, 0, 0}, piece 0 may go without a shape while 1 and 2 need one. A tree
        // of one piece is root and leaf at once, so it needs one too.
        if (!hasChild[i] && p.shape.kind == physASSET_SHAPE_NONE)
            return "a leaf piece without a shape";
    }
    return {};
}

std::string CheckRagdoll(const physASSET& asset, const physASSET_RAGDOLL& r)
{
    if (r.system < 0 || size_t(r.system) >= asset.systems.size())
        return "a ragdoll naming a system out of range";
    const physASSET_SYSTEM& s = asset.systems[size_t(r.system)];
    for (const physASSET_BONE& b : r.bones) {
        if (b.body < 0 || size_t(b.body) >= s.bodies.size())
            return "a bone naming a body out of range";
        if (b.constraint < -1 || (b.constraint >= 0 && size_t(b.constraint) >= s.constraints.size()))
            return "a bone naming a constraint out of range";
        if (!Finite(b.bindPose))
            return "a number that is not finite";
    }
    // Unlike a breakable tree, a ragdoll may have several roots in any position, or no bones at
    // all.
    return CheckParents(r.bones, "a ragdoll");
}

void PutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Low byte first on every platform: 0x1234 becomes 34 12.
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
// Negative values keep their two's complement bits, so -1 becomes four FF bytes.
void PutI32(std::vector<uint8_t>& out, int32_t v) { PutU32(out, uint32_t(v)); }
void PutF32(std::vector<uint8_t>& out, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}
void PutFloats(std::vector<uint8_t>& out, const float* values, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        PutF32(out, values[i]);
}
void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    // A longer name is cut, because READER::String would refuse the whole file for it; the cut
    // counts bytes, not letters.
    const size_t length = s.size() < size_t(physASSET_MAX_STRING) ? s.size() : size_t(physASSET_MAX_STRING);
    PutU16(out, uint16_t(length));
    out.insert(out.end(), s.begin(), s.begin() + std::ptrdiff_t(length));
}
void PutTransform(std::vector<uint8_t>& out, const physASSET_TRANSFORM& t)
{
    PutFloats(out, t.position, 3);
    PutFloats(out, t.rotation, 4);
}

void PutShape(std::vector<uint8_t>& out, const physASSET_SHAPE& s)
{
    PutU8(out, s.kind);
    PutF32(out, s.radius);
    PutF32(out, s.halfHeight);
    PutFloats(out, s.halfExtents, 3);
    // Only the lists that belong to the kind are written, matching the branches of ReadShape.
    // Points left on a sphere are not saved.
    if (s.kind == physASSET_SHAPE_CONVEX_HULL || s.kind == physASSET_SHAPE_TRIANGLE_MESH) {
        PutU32(out, uint32_t(s.points.size() / 3));
        // Rounds down to whole triples: for seven floats the count says two points and six floats
        // follow.
        PutFloats(out, s.points.data(), s.points.size() / 3 * 3);
    }
    if (s.kind == physASSET_SHAPE_TRIANGLE_MESH) {
        PutU32(out, uint32_t(s.triangles.size() / 3));
        for (size_t i = 0; i < s.triangles.size() / 3 * 3; ++i)
            PutU32(out, s.triangles[i]);
    }
    if (s.kind == physASSET_SHAPE_LIST) {
        PutU32(out, uint32_t(s.children.size()));
        for (const physASSET_CHILD& child : s.children) {
            PutTransform(out, child.transform);
            PutShape(out, child.shape);
        }
    }
}

// Opens a chunk; CloseChunk writes its end.
size_t OpenChunk(std::vector<uint8_t>& out, uint16_t id)
{
    // An offset, not a pointer, since the vector may move while the chunk grows. The zero written
    // after the id holds the place of the length.
    const size_t at = out.size();
    PutU16(out, id);
    PutU32(out, 0);
    return at;
}

void CloseChunk(std::vector<uint8_t>& out, size_t at)
{
    // Measured from the id, so a payload of 40 bytes gives 46, and the reader reaches the next
    // chunk by adding it. Call this right after the payload's last field, since everything
    // appended up to now is counted. The length goes two bytes past the start, behind the id.
    const uint32_t end = uint32_t(out.size() - at);
    for (int i = 0; i < 4; ++i)
        out[at + 2 + size_t(i)] = uint8_t(end >> (8 * i));
}

}   // namespace phys_asset_io

bool physASSET_SHAPE::operator==(const physASSET_SHAPE& o) const
{
    return kind == o.kind && radius == o.radius && halfHeight == o.halfHeight && halfExtents[0] == o.halfExtents[0] &&
           halfExtents[1] == o.halfExtents[1] && halfExtents[2] == o.halfExtents[2] && points == o.points &&
           triangles == o.triangles && children == o.children;
}

// A linear search that gives null when the body has no tree. The pointer leads into the breakables
// vector, so it does not outlive a change to that vector.
const physASSET_BREAKABLE* physASSET::FindBreakable(int32_t system, int32_t body) const
{
    for (const physASSET_BREAKABLE& tree : breakables)
        if (tree.system == system && tree.body == body)
            return &tree;
    return nullptr;
}

// Direct children only, in rising index order. Asking for -1 gives the root.
std::vector<int32_t> physPieceChildren(const physASSET_BREAKABLE& tree, int32_t piece)
{
    std::vector<int32_t> children;
    for (size_t i = 0; i < tree.pieces.size(); ++i)
        if (tree.pieces[i].parent == piece)
            children.push_back(int32_t(i));
    return children;
}

// Gives the first problem found, or an empty string, which is also the answer for an asset with
// nothing in it. The trees and ragdolls are passed with the whole asset because they name its
// systems by index.
std::string physCheckAsset(const physASSET& asset)
{
    using namespace phys_asset_io;
    for (const physASSET_SYSTEM& s : asset.systems) {
        std::string problem = CheckSystem(s);
        if (!problem.empty())
            return problem;
    }
    for (size_t i = 0; i < asset.breakables.size(); ++i) {
        std::string problem = CheckBreakable(asset, i);
        if (!problem.empty())
            return problem;
    }
    for (const physASSET_RAGDOLL& r : asset.ragdolls) {
        std::string problem = CheckRagdoll(asset, r);
        if (!problem.empty())
            return problem;
    }
    return {};
}

// On failure the asset is left empty, never half filled, and the reason goes to problem unless
// that is null; on success problem is not touched.
bool physReadAsset(const uint8_t* data, size_t size, physASSET& out, std::string* problem)
{
    using namespace phys_asset_io;
    out = physASSET();
    auto fail = [&](const std::string& what) {
        if (problem)
            *problem = what;
        out = physASSET();
        return false;
    };
    READER head(data, size);
    uint32_t magic = 0;
    uint32_t version = 0;
    // The size test comes first so that the three header reads cannot run short, which is why the
    // flags below are read without a test.
    if (size < kHeaderBytes || !head.U32(magic) || magic != physASSET_MAGIC)
        return fail("not a physics asset (no TVPA magic)");
    if (!head.U32(version) || version < physASSET_OLDEST_VERSION || version > physASSET_VERSION)
        return fail("an asset version other than 1 or 2");
    head.U32(out.flags);
    size_t at = kHeaderBytes;
    while (at < size) {
        READER chunkHead(data + at, size - at);
        uint16_t id = 0;
        uint32_t end = 0;
        if (!chunkHead.U16(id) || !chunkHead.U32(end))
            return fail("the data ends inside a chunk header");
        // The length includes its header, so anything under six is false, and a zero would keep
        // the loop in place for ever. At offset 12 of 60 bytes it may be at most 48.
        if (end < kChunkHeaderBytes || end > size - at)
            return fail("a chunk that ends past the data");
        // This reader ends with the chunk, so a bad count or name cannot reach into the next one.
        READER in(data + at + kChunkHeaderBytes, end - kChunkHeaderBytes);
        bool read = false;
        switch (id) {
        case physASSET_CHUNK_SYSTEM:
            out.systems.emplace_back();
            read = ReadSystem(in, out.systems.back(), version);
            break;
        case physASSET_CHUNK_BREAKABLE:
            out.breakables.emplace_back();
            read = ReadBreakable(in, out.breakables.back());
            break;
        case physASSET_CHUNK_RAGDOLL:
            out.ragdolls.emplace_back();
            read = ReadRagdoll(in, out.ragdolls.back());
            break;
        // An unknown chunk fails the whole file, even though its length would allow a skip.
        default: return fail("an unknown chunk id " + std::to_string(id));
        }
        if (!read)
            return fail(in.Problem());
        // Each chunk holds one record, which has to use it up exactly.
        if (in.Left() != 0)
            return fail("bytes left over at the end of a chunk");
        at += end;
    }
    // Indices across chunks are judged only now, so a ragdoll's chunk may come before that of its
    // system.
    std::string bad = physCheckAsset(out);
    if (!bad.empty())
        return fail(bad);
    return true;
}

// Checks nothing itself; physCheckAsset is the way to learn beforehand whether the indices and
// sizes hold. The version written is always the current one, so an asset read from version 1 is
// saved in the later layout.
void physWriteAsset(const physASSET& asset, std::vector<uint8_t>& out)
{
    using namespace phys_asset_io;
    out.clear();
    PutU32(out, physASSET_MAGIC);
    PutU32(out, physASSET_VERSION);
    PutU32(out, asset.flags);
    // Order within the systems is kept because trees and ragdolls name their system by position.
    for (const physASSET_SYSTEM& s : asset.systems) {
        const size_t chunk = OpenChunk(out, physASSET_CHUNK_SYSTEM);
        PutString(out, s.name);
        PutU32(out, uint32_t(s.bodies.size()));
        for (const physASSET_BODY& b : s.bodies) {
            PutString(out, b.name);
            PutU8(out, b.motion);
            PutF32(out, b.mass);
            PutFloats(out, b.inertia, 3);
            PutFloats(out, b.centreOfMass, 3);
            PutF32(out, b.friction);
            PutF32(out, b.restitution);
            PutF32(out, b.linearDamping);
            PutF32(out, b.angularDamping);
            PutU8(out, b.quality);
            PutU32(out, b.filter);
            PutTransform(out, b.transform);
            PutShape(out, b.shape);
        }
        PutU32(out, uint32_t(s.constraints.size()));
        for (const physASSET_CONSTRAINT& c : s.constraints) {
            PutU8(out, c.kind);
            PutString(out, c.name);
            PutI32(out, c.bodyA);
            PutI32(out, c.bodyB);
            PutFloats(out, c.pivotA, 3);
            PutFloats(out, c.pivotB, 3);
            PutFloats(out, c.axisA, 3);
            PutFloats(out, c.axisB, 3);
            PutFloats(out, c.limits, 6);
            // No count is written: the number of motors is fixed, and changing it changes the file
            // layout.
            for (const physASSET_MOTOR& m : c.motors) {
                PutU8(out, m.kind);
                PutF32(out, m.target);
                PutF32(out, m.maxForce);
                PutF32(out, m.spring);
                PutF32(out, m.damping);
            }
            PutF32(out, c.breakThreshold);
        }
        CloseChunk(out, chunk);
    }
    for (const physASSET_BREAKABLE& t : asset.breakables) {
        const size_t chunk = OpenChunk(out, physASSET_CHUNK_BREAKABLE);
        PutI32(out, t.system);
        PutI32(out, t.body);
        PutU32(out, uint32_t(t.pieces.size()));
        for (const physASSET_PIECE& p : t.pieces) {
            PutI32(out, p.parent);
            PutTransform(out, p.transform);
            PutF32(out, p.strength);
            PutShape(out, p.shape);
            PutString(out, p.partName);
            PutU8(out, p.fixed);
            PutU8(out, p.controller);
        }
        CloseChunk(out, chunk);
    }
    for (const physASSET_RAGDOLL& r : asset.ragdolls) {
        const size_t chunk = OpenChunk(out, physASSET_CHUNK_RAGDOLL);
        PutString(out, r.name);
        PutI32(out, r.system);
        PutU32(out, uint32_t(r.bones.size()));
        for (const physASSET_BONE& b : r.bones) {
            PutString(out, b.name);
            PutI32(out, b.parent);
            PutI32(out, b.body);
            PutI32(out, b.constraint);
            PutTransform(out, b.bindPose);
        }
        CloseChunk(out, chunk);
    }
}
