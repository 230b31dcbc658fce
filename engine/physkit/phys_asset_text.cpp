/*
 * Turns a physics asset into script text and back through a tree of sections and arrays. Writing
 * fills that tree with TEXT_OUT, which remembers a name it can't write until physAssetToText looks
 * at the end. Reading parses the text into the same tree, then walks it with one BLOCK per
 * section; these blocks share one problem string, and a false result stops the walk at once. The
 * contents are then judged by physCheckAsset, so the readers here check only keys, value kinds,
 * list lengths and number ranges. A field's key must agree in three places: the writer, the
 * reader's allowed keys and its getter.
 */
#include "engine/physkit/phys_asset_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/ps/ps_array.h"
#include "engine/ps/ps_getters.h"
#include "engine/ps/ps_section.h"
#include "engine/ps/ps_text_reader.h"
#include "engine/ps/ps_text_writer.h"

namespace {

// Indexed by the shape kind's value, so the order must follow physASSET_SHAPE_KIND: kind 5 is
// "hull". The writer and the reader share the table, and its words are part of the text format:
// renaming one makes texts that use the old word unreadable.
const char* const kShapeWords[] = {"none", "sphere", "box", "capsule", "cylinder", "hull", "mesh", "list"};
// Constraint kinds 1 to 6.
const char* const kConstraintWords[] = {"ballAndSocket", "hinge", "limitedHinge", "ragdoll", "generic", "fixed"};
// Taken from the table itself, so a word added at its end is both written and read without another
// change.
constexpr int kShapeWordCount = int(sizeof kShapeWords / sizeof kShapeWords[0]);
constexpr int kConstraintWordCount = int(sizeof kConstraintWords / sizeof kConstraintWords[0]);
// Motor kinds 0 to 3.
const char* const kMotorWords[] = {"none", "position", "velocity", "springDamper"};
constexpr int kMotorWordCount = int(sizeof kMotorWords / sizeof kMotorWords[0]);

// --- writing ---------------------------------------------------------------

class TEXT_OUT {
public:
    // Cleared by String when a name can't be written, and not set again. Building goes on
    // regardless, so the result must be dropped when this is false after the last section.
    bool ok = true;
    std::string problem;

    // Words go out as strings of fixed width, so 255 becomes "0x000000FF". The reader's Word takes
    // only this string form, not a plain number.
    static dsDATA WordValue(uint32_t value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08X", unsigned(value));
        return dsDATA::FromString(dsSTRING(text));
    }
    // A number where the script's number text holds the float exactly, else
    // the "0x" string of its 32 bits (beyond 2^31, and some of the smallest).
    static dsDATA FloatValue(float value)
    {
        const dsDATA number = dsDATA::FromFloat(value);
        // An empty text means the number form would not give the same float back. For example 2^32
        // is then written as its bits, "0x4F800000", which ToFloat turns back into the same float.
        if (!psValueToText(1, number).IsEmpty())
            return number;
        uint32_t bits = 0;
        // Copies the bits unchanged; a cast to uint32_t would convert the value instead.
        std::memcpy(&bits, &value, sizeof bits);
        return WordValue(bits);
    }
    static void Float(psSECTION& s, const char* key, float value) { s.SetValue(key, FloatValue(value)); }
    static void Int(psSECTION& s, const char* key, int value) { s.SetValue(key, dsDATA(value)); }
    static void Word(psSECTION& s, const char* key, uint32_t value) { s.SetValue(key, WordValue(value)); }
    // Each element picks its own form, so one list may mix numbers and "0x" strings. ToFloat
    // accepts either for each element.
    static void Floats(psSECTION& s, const char* key, const float* values, size_t n)
    {
        psARRAY array;
        for (size_t i = 0; i < n; ++i)
            array.Append(FloatValue(values[i]));
        s.SetValue(key, dsDataFromArray(array));
    }
    void String(psSECTION& s, const char* key, const std::string& value)
    {
        // The text is built from a C string, which ends at the first NUL, so such a name would be
        // cut short without notice. The search covers the whole std::string, including what lies
        // behind a NUL.
        if (std::memchr(value.data(), 0, value.size())) {
            // Keeps the first problem when several names are bad.
            if (ok)
                problem = "a name holding a NUL byte";
            ok = false;
        }
        s.SetValue(key, dsDATA::FromString(dsSTRING(value.c_str())));
    }
    static psSECTION NewSection()
    {
        psSECTION s;
        s.Create();
        return s;
    }
    static void Transform(psSECTION& s, const char* key, const physASSET_TRANSFORM& t)
    {
        psSECTION block = NewSection();
        Floats(block, "position", t.position, 3);
        Floats(block, "rotation", t.rotation, 4);
        s.SetValue(key, dsDataFromSection(block));
    }
    // Calls itself for list children, each of which becomes a block of "transform" and "shape",
    // the layout ReadShape expects. It can be static because a shape holds no names and so can't
    // fail as String can.
    static void Shape(psSECTION& s, const physASSET_SHAPE& shape)
    {
        psSECTION block = NewSection();
        // A kind without a word is written as its number, which BLOCK::Kind also reads, so the
        // value survives the trip through text.
        if (shape.kind < kShapeWordCount)
            block.SetValue("kind", dsDATA::FromString(dsSTRING(kShapeWords[shape.kind])));
        else
            Int(block, "kind", shape.kind);
        Float(block, "radius", shape.radius);
        Float(block, "halfHeight", shape.halfHeight);
        Floats(block, "halfExtents", shape.halfExtents, 3);
        // Empty lists are left out; the reader takes an absent key as an empty list, so nothing is
        // lost.
        if (!shape.points.empty())
            Floats(block, "points", shape.points.data(), shape.points.size());
        if (!shape.triangles.empty()) {
            psARRAY array;
            for (uint32_t index : shape.triangles)
                array.Append(dsDATA(int(index)));
            block.SetValue("triangles", dsDataFromArray(array));
        }
        if (!shape.children.empty()) {
            psARRAY array;
            for (const physASSET_CHILD& child : shape.children) {
                psSECTION c = NewSection();
                Transform(c, "transform", child.transform);
                Shape(c, child.shape);
                array.Append(dsDataFromSection(c));
            }
            block.SetValue("children", dsDataFromArray(array));
        }
        s.SetValue("shape", dsDataFromSection(block));
    }
    psSECTION Body(const physASSET_BODY& b)
    {
        psSECTION s = NewSection();
        String(s, "name", b.name);
        Int(s, "motion", b.motion);
        Float(s, "mass", b.mass);
        Floats(s, "inertia", b.inertia, 3);
        Floats(s, "centreOfMass", b.centreOfMass, 3);
        Float(s, "friction", b.friction);
        Float(s, "restitution", b.restitution);
        Float(s, "linearDamping", b.linearDamping);
        Float(s, "angularDamping", b.angularDamping);
        Int(s, "quality", b.quality);
        Word(s, "filter", b.filter);
        Transform(s, "transform", b.transform);
        Shape(s, b.shape);
        return s;
    }
    psSECTION Constraint(const physASSET_CONSTRAINT& c)
    {
        psSECTION s = NewSection();
        // An empty name is left out, and the reader then keeps the field's default, which is empty
        // too.
        if (!c.name.empty())
            String(s, "name", c.name);
        // The words start at kind 1, hence the shift: a hinge, kind 2, takes kConstraintWords[1].
        // Kind 0 has no word and must not reach the table, as its index would be -1.
        if (c.kind >= 1 && c.kind <= kConstraintWordCount)
            s.SetValue("kind", dsDATA::FromString(dsSTRING(kConstraintWords[c.kind - 1])));
        else
            Int(s, "kind", c.kind);
        Int(s, "bodyA", c.bodyA);
        Int(s, "bodyB", c.bodyB);
        Floats(s, "pivotA", c.pivotA, 3);
        Floats(s, "pivotB", c.pivotB, 3);
        Floats(s, "axisA", c.axisA, 3);
        Floats(s, "axisB", c.axisB, 3);
        Floats(s, "limits", c.limits, 6);
        // The motors only when one of them is set: a text without them
        // reads as motors of kind none.
        bool motors = false;
        // Compares whole motors, not just their kinds, so a motor of kind none with a target still
        // gets written.
        for (const physASSET_MOTOR& m : c.motors)
            motors = motors || !(m == physASSET_MOTOR());
        if (motors) {
            psARRAY array;
            // All the motors are written once one is set, because a motor's place in the list says
            // which one it is. With only a ragdoll joint's plane motor set, the list still starts
            // with a motor of kind none.
            for (const physASSET_MOTOR& m : c.motors) {
                psSECTION block = NewSection();
                if (m.kind < kMotorWordCount)
                    block.SetValue("kind", dsDATA::FromString(dsSTRING(kMotorWords[m.kind])));
                else
                    Int(block, "kind", m.kind);
                Float(block, "target", m.target);
                Float(block, "maxForce", m.maxForce);
                Float(block, "spring", m.spring);
                Float(block, "damping", m.damping);
                array.Append(dsDataFromSection(block));
            }
            s.SetValue("motors", dsDataFromArray(array));
        }
        Float(s, "breakThreshold", c.breakThreshold);
        return s;
    }
    psSECTION Piece(const physASSET_PIECE& p)
    {
        psSECTION s = NewSection();
        Int(s, "parent", p.parent);
        Transform(s, "transform", p.transform);
        Float(s, "strength", p.strength);
        Shape(s, p.shape);
        String(s, "partName", p.partName);
        Int(s, "fixed", p.fixed);
        Int(s, "controller", p.controller);
        return s;
    }
    psSECTION Bone(const physASSET_BONE& b)
    {
        psSECTION s = NewSection();
        String(s, "name", b.name);
        Int(s, "parent", b.parent);
        Int(s, "body", b.body);
        Int(s, "constraint", b.constraint);
        Transform(s, "bindPose", b.bindPose);
        return s;
    }
};

// --- reading ---------------------------------------------------------------

// One block of the text being read: its keys are checked against the
// allowed ones, and each getter leaves its field as it was when the key is
// absent. The first problem is kept with its key path.
class BLOCK {
public:
    // The path is empty for the root and otherwise ends in a dot, so that Fail can append the key
    // directly.
    BLOCK(const psSECTION& section, std::string path, std::string& problem)
        : m_section(section), m_path(std::move(path)), m_problem(problem)
    {
    }

    const std::string& Path() const { return m_path; }
    // A key whose value is empty counts as absent here, as it does in the getters.
    bool Has(const char* key) const { return !m_section.GetValue(key).IsEmpty(); }
    // Returns false so that a getter can fail and report in one statement. With the path
    // "systems[0].bodies[2]." and the key "mass", the message begins "systems[0].bodies[2].mass:
    // ".
    bool Fail(const char* key, const char* what)
    {
        m_problem = m_path + key + ": " + what;
        return false;
    }

    // Absent keys quietly keep their defaults, so without this check a misspelt key would look
    // like a missing one and its value would be ignored. The comparison is case-sensitive. Readers
    // call it before their getters, so an unknown key is reported ahead of a bad value in the same
    // block.
    bool Keys(std::initializer_list<const char*> allowed)
    {
        for (int i = 0; i < m_section.Count(); ++i) {
            const char* name = m_section.GetKeyName(i).GetStr();
            bool known = false;
            for (const char* a : allowed)
                known = known || std::strcmp(a, name) == 0;
            if (!known)
                return Fail(name, "an unknown key");
        }
        return true;
    }

    bool Float(const char* key, float& out)
    {
        const dsDATA value = m_section.GetValue(key);
        return value.IsEmpty() || ToFloat(key, value, out);
    }
    // The list must have exactly n elements; a shorter one is refused, not padded. Elements are
    // written straight into out, so a failure can leave it half filled, which is harmless only
    // because physAssetFromText empties the asset on failure.
    bool Floats(const char* key, float* out, int n)
    {
        const dsDATA value = m_section.GetValue(key);
        if (value.IsEmpty())
            return true;
        psARRAY array;
        // The wording knows the lengths 3, 4 and 6, the ones the readers here ask for; another
        // length needs its own message.
        if (psValueKind(value) != PS_KIND_ARRAY || !psDataToArray(value, array) || array.Count() != n)
            return Fail(key, n == 3   ? "not a list of 3 numbers"
                             : n == 4 ? "not a list of 4 numbers"
                                      : "not a list of 6 numbers");
        for (int i = 0; i < n; ++i)
            if (!ToFloat(key, array.Get(i), out[i]))
                return false;
        return true;
    }
    bool FloatList(const char* key, std::vector<float>& out)
    {
        psARRAY array;
        if (!List(key, array))
            return false;
        out.resize(size_t(array.Count()));
        for (int i = 0; i < array.Count(); ++i)
            if (!ToFloat(key, array.Get(i), out[size_t(i)]))
                return false;
        return true;
    }
    // The bounds must fit in T, since the cast comes after the range test. For a uint8_t field
    // with bounds 0 and 255, the number 300 is refused instead of wrapping to 44. A value of kind
    // float is refused too, not rounded.
    template <typename T>
    bool Int(const char* key, T& out, long long low, long long high)
    {
        const dsDATA value = m_section.GetValue(key);
        if (value.IsEmpty())
            return true;
        if (psValueKind(value) != PS_KIND_INT)
            return Fail(key, "not a whole number");
        const long long n = value.AsInt();
        if (n < low || n > high)
            return Fail(key, "a number out of range");
        out = T(n);
        return true;
    }
    bool String(const char* key, std::string& out)
    {
        const dsDATA value = m_section.GetValue(key);
        if (value.IsEmpty())
            return true;
        if (psValueKind(value) != PS_KIND_STRING)
            return Fail(key, "not a string");
        const dsSTRING text = value.AsString();
        // Counts bytes, not characters: 1024 pass and 1025 are refused.
        if (text.Length() > physASSET_MAX_STRING)
            return Fail(key, "a string longer than 1024 bytes");
        out.assign(text.CStr(), size_t(text.Length()));
        return true;
    }
    // A kind given by its word (index + first) or by its number.
    bool Kind(const char* key, uint8_t& out, const char* const* words, int count, int first)
    {
        const dsDATA value = m_section.GetValue(key);
        if (value.IsEmpty())
            return true;
        // A number may be any byte, even one without a word, so that what the writer puts out for
        // such kinds can be read. It is the kind's own value, and first is not added to it.
        if (psValueKind(value) == PS_KIND_INT)
            return Int(key, out, 0, 255);
        if (psValueKind(value) != PS_KIND_STRING)
            return Fail(key, "not a kind");
        const dsSTRING text = value.AsString();
        for (int i = 0; i < count; ++i)
            if (std::strcmp(words[i], text.CStr()) == 0) {
                // Undoes the writer's shift: with first 1, "hinge" at index 1 gives kind 2; for
                // shapes first is 0 and "box" at index 2 stays 2.
                out = uint8_t(i + first);
                return true;
            }
        return Fail(key, "an unknown kind");
    }
    bool Word(const char* key, uint32_t& out)
    {
        const dsDATA value = m_section.GetValue(key);
        if (value.IsEmpty())
            return true;
        if (psValueKind(value) != PS_KIND_STRING || !ParseWord(value.AsString().CStr(), out))
            return Fail(key, "not a word (\"0x\" and up to 8 hex digits)");
        return true;
    }
    // An absent key is an empty list.
    bool List(const char* key, psARRAY& out)
    {
        const dsDATA value = m_section.GetValue(key);
        // Cleared before anything else, so the caller gets an empty list for an absent key and
        // never an earlier one's elements.
        out = psARRAY();
        if (value.IsEmpty())
            return true;
        if (psValueKind(value) != PS_KIND_ARRAY || !psDataToArray(value, out))
            return Fail(key, "not a list");
        return true;
    }
    // The block at key; null when absent.
    bool Section(const char* key, psSECTION& out)
    {
        const dsDATA value = m_section.GetValue(key);
        out = psSECTION();
        if (value.IsEmpty())
            return true;
        if (psValueKind(value) != PS_KIND_SECTION)
            return Fail(key, "not a block");
        out = m_section.GetSectionDef(key);
        return true;
    }

private:
    // "0x" and 1 to 8 hex digits.
    static bool ParseWord(const char* text, uint32_t& out)
    {
        const size_t length = std::strlen(text);
        // The length is tested first, so text[1] and text + 2 lie inside the string. Setting bit
        // 0x20 lets "0X" pass as "0x". strspn demands hex digits up to the end, because strtoul
        // alone would skip spaces, take a sign and stop quietly at the first bad character. "0x1F"
        // has length 4 and two digits, and gives 31.
        if (length < 3 || length > 10 || text[0] != '0' || (text[1] | 0x20) != 'x' ||
            std::strspn(text + 2, "0123456789abcdefABCDEF") != length - 2)
            return false;
        out = uint32_t(std::strtoul(text + 2, nullptr, 16));
        return true;
    }
    // A number, or the "0x" string of a float's 32 bits.
    bool ToFloat(const char* key, const dsDATA& value, float& out)
    {
        const psVALUE_KIND kind = psValueKind(value);
        uint32_t bits = 0;
        if (kind == PS_KIND_STRING && ParseWord(value.AsString().CStr(), bits)) {
            std::memcpy(&out, &bits, sizeof out);
            return true;
        }
        if ((kind != PS_KIND_INT && kind != PS_KIND_FLOAT) || !psDataToFloat(value, out))
            return Fail(key, "not a number");
        return true;
    }

    // The problem string is held by reference and belongs to physAssetFromText, so nested blocks
    // write to the same one and it outlives them all.
    psSECTION m_section;
    std::string m_path;
    std::string& m_problem;
};

// The elements of a list of blocks, each read by read(block, index).
template <typename READ>
bool ReadBlocks(BLOCK& in, const char* key, READ read)
{
    // An absent key gives an empty array, so read is never called and the result is true. The
    // first element that fails ends the loop.
    psARRAY array;
    if (!in.List(key, array))
        return false;
    for (int i = 0; i < array.Count(); ++i) {
        const dsDATA value = array.Get(i);
        // Gives paths such as "bodies[2]", counted from 0 like the indices the asset itself uses.
        const std::string element = std::string(key) + "[" + std::to_string(i) + "]";
        if (psValueKind(value) != PS_KIND_SECTION)
            return in.Fail(element.c_str(), "not a block");
        if (!read(array.GetSection(i), in.Path() + element + ".", i))
            return false;
    }
    return true;
}

// An absent block keeps what out holds, the identity for a fresh record. Either key may be missing
// on its own: a block with only a position keeps the rotation 0, 0, 0, 1.
bool ReadTransform(BLOCK& in, const char* key, physASSET_TRANSFORM& out, std::string& problem)
{
    psSECTION s;
    if (!in.Section(key, s))
        return false;
    if (s.IsNull())
        return true;
    BLOCK t(s, in.Path() + key + ".", problem);
    return t.Keys({"position", "rotation"}) && t.Floats("position", out.position, 3) &&
           t.Floats("rotation", out.rotation, 4);
}

// Fields are read whatever the kind is, so a radius on a box is no error here. An absent block
// leaves the shape as kind none.
bool ReadShape(BLOCK& in, physASSET_SHAPE& out, int depth, std::string& problem)
{
    psSECTION s;
    if (!in.Section("shape", s))
        return false;
    if (s.IsNull())
        return true;
    // A body's or a piece's own shape has depth 0 and each list adds 1, so depth 16 is still read
    // and 17 is refused. This also bounds the recursion for text nested without end.
    if (depth > physASSET_MAX_SHAPE_DEPTH)
        return in.Fail("shape", "shape lists nested too deep");
    BLOCK b(s, in.Path() + "shape.", problem);
    if (!b.Keys({"kind", "radius", "halfHeight", "halfExtents", "points", "triangles", "children"}) ||
        !b.Kind("kind", out.kind, kShapeWords, kShapeWordCount, 0) || !b.Float("radius", out.radius) ||
        !b.Float("halfHeight", out.halfHeight) || !b.Floats("halfExtents", out.halfExtents, 3) ||
        !b.FloatList("points", out.points))
        return false;
    // Points are stored flat, so 6 numbers are two points and 7 are refused.
    if (out.points.size() % 3)
        return b.Fail("points", "not a list of x, y, z triples");
    psARRAY triangles;
    if (!b.List("triangles", triangles))
        return false;
    if (triangles.Count() % 3)
        return b.Fail("triangles", "not a list of index triples");
    out.triangles.resize(size_t(triangles.Count()));
    for (int i = 0; i < triangles.Count(); ++i) {
        const dsDATA value = triangles.Get(i);
        // Negative numbers must be stopped before the cast, which would turn -1 into 4294967295.
        // Whether an index has a point behind it is not looked at here.
        if (psValueKind(value) != PS_KIND_INT || value.AsInt() < 0)
            return b.Fail("triangles", "not a list of point indices");
        out.triangles[size_t(i)] = uint32_t(value.AsInt());
    }
    return ReadBlocks(b, "children", [&](const psSECTION& c, std::string path, int) {
        BLOCK child(c, std::move(path), problem);
        // The child is added first and filled in place. The recursion grows the child's own list,
        // not this one, so back() still names the same child throughout.
        out.children.emplace_back();
        return child.Keys({"transform", "shape"}) &&
               ReadTransform(child, "transform", out.children.back().transform, problem) &&
               ReadShape(child, out.children.back().shape, depth + 1, problem);
    });
}

bool ReadBody(BLOCK& b, physASSET_BODY& out, std::string& problem)
{
    // The chain runs left to right and stops at the first failure, so the problem reported is the
    // first in this order, not in the order of the text. A field added to TEXT_OUT::Body must also
    // be in the key list, or the texts written here are refused.
    return b.Keys({"name", "motion", "mass", "inertia", "centreOfMass", "friction", "restitution", "linearDamping",
                   "angularDamping", "quality", "filter", "transform", "shape"}) &&
           b.String("name", out.name) && b.Int("motion", out.motion, 0, 255) && b.Float("mass", out.mass) &&
           b.Floats("inertia", out.inertia, 3) && b.Floats("centreOfMass", out.centreOfMass, 3) &&
           b.Float("friction", out.friction) && b.Float("restitution", out.restitution) &&
           b.Float("linearDamping", out.linearDamping) && b.Float("angularDamping", out.angularDamping) &&
           b.Int("quality", out.quality, 0, 255) && b.Word("filter", out.filter) &&
           ReadTransform(b, "transform", out.transform, problem) && ReadShape(b, out.shape, 0, problem);
}

// Either a list of up to three motor blocks ("motors"), or the first
// motor's kind, target and force alone (the keys of texts written before
// constraints had names).
bool ReadMotors(BLOCK& b, physASSET_CONSTRAINT& out, std::string& problem)
{
    // The two forms exclude each other, since both would set the first motor. Without either, the
    // getters find nothing and the motors stay as they are, of kind none.
    const bool list = b.Has("motors");
    for (const char* old : {"motorKind", "motorTarget", "motorMaxForce"})
        if (list && b.Has(old))
            return b.Fail(old, "given beside motors");
    // This form takes the kind as a number only, not as a word, and leaves spring and damping at
    // their defaults.
    if (!list)
        return b.Int("motorKind", out.motors[0].kind, 0, 255) && b.Float("motorTarget", out.motors[0].target) &&
               b.Float("motorMaxForce", out.motors[0].maxForce);
    return ReadBlocks(b, "motors", [&](const psSECTION& m, std::string path, int i) {
        BLOCK in(m, std::move(path), problem);
        // Must come before motors[i] is touched: the array has three elements, and the list's
        // length comes from the text. A shorter list is fine and leaves the remaining motors at
        // kind none.
        if (i >= physASSET_MOTORS)
            return in.Fail("", "more than three motors");
        physASSET_MOTOR& motor = out.motors[i];
        return in.Keys({"kind", "target", "maxForce", "spring", "damping"}) &&
               in.Kind("kind", motor.kind, kMotorWords, kMotorWordCount, 0) && in.Float("target", motor.target) &&
               in.Float("maxForce", motor.maxForce) && in.Float("spring", motor.spring) &&
               in.Float("damping", motor.damping);
    });
}

bool ReadConstraint(BLOCK& b, physASSET_CONSTRAINT& out, std::string& problem)
{
    // Body indices may be any 32-bit number here, as -1 stands for the world in bodyB. Whether
    // they name a body can't be told by this block alone and is left to physCheckAsset.
    return b.Keys({"name", "kind", "bodyA", "bodyB", "pivotA", "pivotB", "axisA", "axisB", "limits", "motors",
                   "motorKind", "motorTarget", "motorMaxForce", "breakThreshold"}) &&
           b.String("name", out.name) && b.Kind("kind", out.kind, kConstraintWords, kConstraintWordCount, 1) &&
           b.Int("bodyA", out.bodyA, INT32_MIN, INT32_MAX) && b.Int("bodyB", out.bodyB, INT32_MIN, INT32_MAX) &&
           b.Floats("pivotA", out.pivotA, 3) && b.Floats("pivotB", out.pivotB, 3) && b.Floats("axisA", out.axisA, 3) &&
           b.Floats("axisB", out.axisB, 3) && b.Floats("limits", out.limits, 6) && ReadMotors(b, out, problem) &&
           b.Float("breakThreshold", out.breakThreshold);
}

bool ReadPiece(BLOCK& b, physASSET_PIECE& out, std::string& problem)
{
    // An absent parent stays -1, which marks the root, so a piece that forgets its parent reads as
    // a second root and not as an error at this point.
    return b.Keys({"parent", "transform", "strength", "shape", "partName", "fixed", "controller"}) &&
           b.Int("parent", out.parent, INT32_MIN, INT32_MAX) && ReadTransform(b, "transform", out.transform, problem) &&
           b.Float("strength", out.strength) && ReadShape(b, out.shape, 0, problem) &&
           b.String("partName", out.partName) && b.Int("fixed", out.fixed, 0, 255) &&
           b.Int("controller", out.controller, 0, 255);
}

bool ReadBone(BLOCK& b, physASSET_BONE& out, std::string& problem)
{
    return b.Keys({"name", "parent", "body", "constraint", "bindPose"}) && b.String("name", out.name) &&
           b.Int("parent", out.parent, INT32_MIN, INT32_MAX) && b.Int("body", out.body, INT32_MIN, INT32_MAX) &&
           b.Int("constraint", out.constraint, INT32_MIN, INT32_MAX) &&
           ReadTransform(b, "bindPose", out.bindPose, problem);
}

// Appends to out as it goes and may stop halfway, so the caller must pass an empty asset and
// discard it on failure. Indices between systems, breakables and ragdolls are not followed here,
// since that needs the whole asset.
bool ReadAsset(const psSECTION& root, physASSET& out, std::string& problem)
{
    BLOCK top(root, "", problem);
    if (!top.Keys({"flags", "systems", "breakables", "ragdolls"}) || !top.Word("flags", out.flags))
        return false;
    const bool systems = ReadBlocks(top, "systems", [&](const psSECTION& s, std::string path, int) {
        BLOCK b(s, std::move(path), problem);
        // The reference stays valid while the inner lists are read, because they add to system's
        // own vectors and out.systems grows only at the next element. The trees and ragdolls below
        // rely on the same.
        physASSET_SYSTEM& system = out.systems.emplace_back();
        return b.Keys({"name", "bodies", "constraints"}) && b.String("name", system.name) &&
               ReadBlocks(b, "bodies",
                          [&](const psSECTION& body, std::string bodyPath, int) {
                              BLOCK in(body, std::move(bodyPath), problem);
                              return ReadBody(in, system.bodies.emplace_back(), problem);
                          }) &&
               ReadBlocks(b, "constraints", [&](const psSECTION& c, std::string constraintPath, int) {
                   BLOCK in(c, std::move(constraintPath), problem);
                   return ReadConstraint(in, system.constraints.emplace_back(), problem);
               });
    });
    if (!systems)
        return false;
    const bool breakables = ReadBlocks(top, "breakables", [&](const psSECTION& s, std::string path, int) {
        BLOCK b(s, std::move(path), problem);
        physASSET_BREAKABLE& tree = out.breakables.emplace_back();
        return b.Keys({"system", "body", "pieces"}) && b.Int("system", tree.system, INT32_MIN, INT32_MAX) &&
               b.Int("body", tree.body, INT32_MIN, INT32_MAX) &&
               ReadBlocks(b, "pieces", [&](const psSECTION& p, std::string piecePath, int) {
                   BLOCK in(p, std::move(piecePath), problem);
                   return ReadPiece(in, tree.pieces.emplace_back(), problem);
               });
    });
    if (!breakables)
        return false;
    return ReadBlocks(top, "ragdolls", [&](const psSECTION& s, std::string path, int) {
        BLOCK b(s, std::move(path), problem);
        physASSET_RAGDOLL& ragdoll = out.ragdolls.emplace_back();
        return b.Keys({"name", "system", "bones"}) && b.String("name", ragdoll.name) &&
               b.Int("system", ragdoll.system, INT32_MIN, INT32_MAX) &&
               ReadBlocks(b, "bones", [&](const psSECTION& bone, std::string bonePath, int) {
                   BLOCK in(bone, std::move(bonePath), problem);
                   return ReadBone(in, ragdoll.bones.emplace_back(), problem);
               });
    });
}

}   // namespace

// Does not call physCheckAsset; the only failure it reports is a name that can't be written. In
// that case text keeps its old contents, as it is assigned only at the very end.
bool physAssetToText(const physASSET& asset, std::string& text, std::string* problem)
{
    TEXT_OUT out;
    psSECTION root = TEXT_OUT::NewSection();
    TEXT_OUT::Word(root, "flags", asset.flags);
    psARRAY systems;
    for (const physASSET_SYSTEM& s : asset.systems) {
        psSECTION system = TEXT_OUT::NewSection();
        out.String(system, "name", s.name);
        psARRAY bodies;
        // Called on the object and not as a static, because a body's name may clear out.ok. The
        // same goes for constraints, pieces and bones.
        for (const physASSET_BODY& b : s.bodies)
            bodies.Append(dsDataFromSection(out.Body(b)));
        system.SetValue("bodies", dsDataFromArray(bodies));
        psARRAY constraints;
        for (const physASSET_CONSTRAINT& c : s.constraints)
            constraints.Append(dsDataFromSection(out.Constraint(c)));
        system.SetValue("constraints", dsDataFromArray(constraints));
        systems.Append(dsDataFromSection(system));
    }
    root.SetValue("systems", dsDataFromArray(systems));
    psARRAY breakables;
    for (const physASSET_BREAKABLE& t : asset.breakables) {
        psSECTION tree = TEXT_OUT::NewSection();
        TEXT_OUT::Int(tree, "system", t.system);
        TEXT_OUT::Int(tree, "body", t.body);
        psARRAY pieces;
        for (const physASSET_PIECE& p : t.pieces)
            pieces.Append(dsDataFromSection(out.Piece(p)));
        tree.SetValue("pieces", dsDataFromArray(pieces));
        breakables.Append(dsDataFromSection(tree));
    }
    root.SetValue("breakables", dsDataFromArray(breakables));
    psARRAY ragdolls;
    for (const physASSET_RAGDOLL& r : asset.ragdolls) {
        psSECTION ragdoll = TEXT_OUT::NewSection();
        out.String(ragdoll, "name", r.name);
        TEXT_OUT::Int(ragdoll, "system", r.system);
        psARRAY bones;
        for (const physASSET_BONE& b : r.bones)
            bones.Append(dsDataFromSection(out.Bone(b)));
        ragdoll.SetValue("bones", dsDataFromArray(bones));
        ragdolls.Append(dsDataFromSection(ragdoll));
    }
    root.SetValue("ragdolls", dsDataFromArray(ragdolls));
    // Asked once, after the whole tree is built, so a bad name anywhere in the asset stops the
    // text from being made.
    if (!out.ok) {
        if (problem)
            *problem = out.problem;
        return false;
    }
    const dsSTRING written = psValueToText(0, dsDataFromSection(root));
    text.assign(written.CStr(), size_t(written.Length()));
    return true;
}

bool physAssetFromText(const char* start, const char* end, physASSET& out, std::string* problem)
{
    // Emptied up front because ReadAsset appends to the lists; what the caller had in out would
    // otherwise mix with what is read.
    out = physASSET();
    std::string what;
    psPARSER parser;
    psSECTION root;
    bool read = false;
    // A syntax error is reported by line, while a wrong key or value is reported by its path in
    // the tree. The contents are checked only once all of the text has been read.
    if (!parser.Parse(start, end, root))
        what = "line " + std::to_string(parser.GetLine()) + ": " + parser.GetError().CStr();
    else if (ReadAsset(root, out, what)) {
        what = physCheckAsset(out);
        read = what.empty();
    }
    if (!read) {
        // Drops whatever was read before the problem, so the caller gets a whole asset or an empty
        // one. On success problem is left untouched, so the result must be told by the return
        // value.
        out = physASSET();
        if (problem)
            *problem = what;
    }
    return read;
}
