/*
 * Stores a material as an ordered list of layers, converts a layer to and from a parameter-script
 * section, and orders whole lists against each other. SetTexture and the destructor keep the
 * texture counts in step with the pointers a layer holds, so copying a layer takes new references.
 * The list instead shifts its layers as raw bytes when it grows, shrinks or swaps, which leaves
 * the counts untouched. The meaning of the value words depends on the kind, so the kind has to be
 * set before the values are reset or read. Nothing here locks, so callers must serialise access to
 * a list.
 */
#include "engine/video/vid_mtl_layer.h"

#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/os/os_heap.h"
#include "engine/ps/ps_section.h"
#include "engine/video/txm_manager.h"
#include "engine/video/txm_texture.h"

namespace {

// clang-format off
constexpr const char* kBlendNames[vidMTL_BLEND_COUNT] = {
    "decal", "dis_clr", "blend", "add", "add_no_a", "mult", "mul2x",
    "mulalpha", "muladd", "addsmth", "blend_const", "blend_add", "black", "invalid"};
// A name's position is the number packed into value1, so the order must match the vidMTL_ALPHA_
// values: "vert" at index 2 is vidMTL_ALPHA_VERT.
constexpr const char* kAlphaSourceNames[8] = {
    "none", "const", "vert", "base", "layer", "vert_layer", "other_tex", "other_vert_tex"};
constexpr const char* kSourceNames[2] = {"tex", "vert"};
constexpr const char* kColorCompNames[4] = {"a", "r", "g", "b"};
// Indexed by kind. The unset kind, 3, has no entry, so code must test for kind < 3 before
// indexing.
constexpr const char* kKindNames[3] = {"base", "lm", "base_layer"};
// clang-format on

constexpr uint32_t kDefaultBlend = vidMTL_BLEND_BLEND;
constexpr uint32_t kDefaultAlphaSource = 4;   // "layer"

// Index of text among names ignoring case; -1 when absent.
template <int N>
int IndexOfName(const char* text, const char* const (&names)[N])
{
    for (int i = 0; i < N; ++i)
        if (strcasecmp(text, names[i]) == 0)
            return i;
    return -1;
}

void Hold(txmTEXTURE* t)
{
    if (t)
        t->AddRef();
}

void Drop(txmTEXTURE* t)
{
    // After the texture manager is gone the textures are too.
    if (t && txmGetManager())
        t->DropRef();
}

// The checksum of key crcKey ("%08x") or else of key nameKey (CRC-32 of
// its first 15 characters); 0 when neither is present.
uint32_t ReadChecksum(const psSECTION& section, const char* crcKey, const char* nameKey)
{
    char text[16];
    // The checksum key wins whenever it is present: text that does not parse as hex gives 0, and
    // the name key is not tried.
    if (section.GetText(crcKey, text, sizeof text)) {
        unsigned int value = 0;
        if (std::sscanf(text, "%08x", &value) != 1)
            value = 0;
        return value;
    }
    if (section.GetText(nameKey, text, sizeof text))
        return vidMtlNameCrc(text, int32_t(std::strlen(text)));
    return 0;
}

void WriteText(psSECTION& section, const char* key, const char* text)
{
    section.SetValue(key, dsDATA::FromString(dsSTRING(text)));
}

void WriteChecksum(psSECTION& section, const char* key, uint32_t crc)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", crc);
    WriteText(section, key, text);
}

int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Compares instead of subtracting, because a 32-bit difference can have the wrong sign: 0xFFFFFFFF
// minus 0 would read as -1 in an int, while this gives 1.
int CompareUnsigned(uint32_t a, uint32_t b) { return a > b ? 1 : a < b ? -1 : 0; }

}   // namespace

uint32_t vidMtlBlendFromName(const char* text, uint32_t def)
{
    if (!text)
        return def;
    // The table also holds "invalid", so that text yields 13 and not def.
    int i = IndexOfName(text, kBlendNames);
    return i < 0 ? def : uint32_t(i);
}

const char* vidMtlBlendName(uint32_t value) { return value < vidMTL_BLEND_COUNT ? kBlendNames[value] : ""; }

bool vidMtlBlendIsNotDecalOrMulAlpha(uint32_t mode) { return mode != 0 && mode != 7; }
// The numbers are vidMTL_BLEND values: blend, add, mulalpha and blend_add. The next function has
// decal in place of add.
bool vidMtlBlendIsInSetA(uint32_t mode) { return mode == 2 || mode == 3 || mode == 7 || mode == 11; }
bool vidMtlBlendIsInSetB(uint32_t mode) { return mode == 0 || mode == 2 || mode == 7 || mode == 11; }

// --- vidMTL_LAYER ----------------------------------------------------------

vidMTL_LAYER::vidMTL_LAYER()
    : kind(vidMTL_UNSET), setA0(-1), setA1(-1), setB0(-1), setB1(-1), setC0(-1), setC1(-1), texture{}, value0(0),
      value1(0), value2(0)
{
}

// Runs the default constructor first so the texture pointers are null; the assignment drops
// whatever they hold, which must not be leftover memory.
vidMTL_LAYER::vidMTL_LAYER(const vidMTL_LAYER& other) : vidMTL_LAYER() { *this = other; }

// Goes through SetTexture so that this layer gets its own reference to each texture. Assigning a
// layer to itself is harmless, since SetTexture holds before it drops.
vidMTL_LAYER& vidMTL_LAYER::operator=(const vidMTL_LAYER& other)
{
    kind = other.kind;
    setA0 = other.setA0;
    setA1 = other.setA1;
    setB0 = other.setB0;
    setB1 = other.setB1;
    setC0 = other.setC0;
    setC1 = other.setC1;
    for (int i = 0; i < 4; ++i)
        SetTexture(i, other.texture[i]);
    value0 = other.value0;
    value1 = other.value1;
    value2 = other.value2;
    return *this;
}

vidMTL_LAYER::~vidMTL_LAYER() { DropTextures(); }

void vidMTL_LAYER::DropTextures()
{
    for (txmTEXTURE*& t : texture) {
        Drop(t);
        t = nullptr;
    }
}

void vidMTL_LAYER::SetTexture(int32_t i, txmTEXTURE* t)
{
    if (i < 0 || i > 3)
        return;
    // The new reference first: t may be the texture it replaces.
    Hold(t);
    Drop(texture[i]);
    texture[i] = t;
}

void vidMTL_LAYER::Init(uint32_t layerKind, txmTEXTURE* texture0, int32_t set0, txmTEXTURE* texture1, int32_t set1)
{
    // The kind must be stored before ResetValues below, which picks the defaults by it. The mask
    // keeps the two bits that the field can hold.
    kind = layerKind & 3;
    setA0 = texture0 ? set0 : -1;
    setA1 = texture1 ? set1 : -1;
    setB0 = setB1 = -1;
    setC0 = setC1 = -1;
    SetTexture(0, texture0);
    SetTexture(1, texture1);
    ResetValues();
}

void vidMTL_LAYER::ResetValues()
{
    value0 = value1 = 0;
    value2 = 0;
    if (kind == vidMTL_LM) {
        // The setters fill separate bits of value1: blend 2 in the low four bits and alpha source
        // 4 in the next four make 0x42, and component 0 adds nothing.
        SetBlend(kDefaultBlend);
        SetAlphaSource(kDefaultAlphaSource);
        SetColorComp(0);
    } else if (kind == vidMTL_BASE_LAYER) {
        SetSource(0);
        SetMaxIntensity(1.0f);
    }
}

float vidMTL_LAYER::GetMaxIntensity() const
{
    float f;
    // Copies the bits between the integer word and a float; reading value0 through a float pointer
    // would break the aliasing rules.
    std::memcpy(&f, &value0, sizeof f);
    return f;
}

void vidMTL_LAYER::SetMaxIntensity(float v) { std::memcpy(&value0, &v, sizeof v); }

uint32_t vidMTL_LAYER::GetNameCrc() const { return kind == vidMTL_BASE ? value1 : kind == vidMTL_LM ? value0 : 0; }

void vidMTL_LAYER::SetNameCrc(uint32_t crc)
{
    if (kind == vidMTL_BASE)
        value1 = crc;
    else if (kind == vidMTL_LM)
        value0 = crc;
}

bool vidMTL_LAYER::FromSection(const psSECTION& section)
{
    // Unset first, so that either early return below leaves the layer unset. Textures and slot
    // indices are not touched by reading.
    kind = vidMTL_UNSET;
    char text[256];
    if (!section.GetText("name", text, 64))
        return false;
    int k = IndexOfName(text, kKindNames);
    if (k < 0)
        return false;
    kind = uint32_t(k);
    // Defaults go in before the keys are read, so a missing key keeps its default. This is the
    // counterpart of ToSection, which leaves out keys that equal the default.
    ResetValues();

    if (kind == vidMTL_BASE_LAYER) {
        if (section.GetText("source", text, 64)) {
            int s = IndexOfName(text, kSourceNames);
            if (s >= 0)
                SetSource(uint32_t(s));
        }
        SetMaxIntensity(section.GetFloatDef("maxIntensity", GetMaxIntensity()));
        return true;
    }
    if (kind == vidMTL_LM) {
        // A missing key and an unknown name differ here: without the key the blend stays "blend",
        // while an unrecognised name becomes decal. The two keys after it keep their default in
        // both cases.
        if (section.GetText("blend", text, 64))
            SetBlend(vidMtlBlendFromName(text, vidMTL_BLEND_DECAL));
        if (section.GetText("alphaSource", text, 64)) {
            int a = IndexOfName(text, kAlphaSourceNames);
            if (a >= 0)
                SetAlphaSource(uint32_t(a));
        }
        if (section.GetText("colorComp", text, 64)) {
            int c = IndexOfName(text, kColorCompNames);
            if (c >= 0)
                SetColorComp(uint32_t(c));
        }
        value0 = ReadChecksum(section, "mtlNameCRC", "mtlName");
        return true;
    }
    value1 = ReadChecksum(section, "mtlNameCRC", "mtlName");
    value0 = ReadChecksum(section, "mtlNameGlobalCRC", "mtlNameGlobal");
    value2 = 0;
    if (section.GetText("mtlGlobalType", text, 256))
        value2 = int32_t(std::strtol(text, nullptr, 10));
    return true;
}

bool vidMTL_LAYER::ToSection(psSECTION& section) const
{
    // A layer of the same kind holding only defaults, against which the fields are compared to
    // decide which keys to write.
    vidMTL_LAYER def;
    def.kind = kind;
    def.ResetValues();
    // Removes from the end, so the remaining keys keep their indices while the count falls.
    while (section.Count() > 0)
        section.RemoveKeyAt(section.Count() - 1);

    // "none" is not among the kind names, so reading it back makes FromSection return false and
    // leaves the layer unset.
    WriteText(section, "name", kind < 3 ? kKindNames[kind] : "none");
    if (kind == vidMTL_BASE_LAYER) {
        if (GetSource() != def.GetSource())
            WriteText(section, "source", GetSource() < 2 ? kSourceNames[GetSource()] : "");
        // An intensity within 1e-6 of 1 is left out and therefore reads back as exactly 1.
        if (std::fabs(GetMaxIntensity() - 1.0f) >= 1e-6f)
            section.SetValue("maxIntensity", dsDATA::FromFloat(GetMaxIntensity()));
    } else if (kind == vidMTL_LM) {
        if (GetBlend() != def.GetBlend())
            WriteText(section, "blend", vidMtlBlendName(GetBlend()));
        if (GetAlphaSource() != def.GetAlphaSource())
            WriteText(section, "alphaSource", GetAlphaSource() < 8 ? kAlphaSourceNames[GetAlphaSource()] : "");
        if (GetColorComp() != def.GetColorComp())
            WriteText(section, "colorComp", kColorCompNames[GetColorComp()]);
        if (value0)
            WriteChecksum(section, "mtlNameCRC", value0);
    } else if (kind == vidMTL_BASE) {
        if (value1)
            WriteChecksum(section, "mtlNameCRC", value1);
        if (value0)
            WriteChecksum(section, "mtlNameGlobalCRC", value0);
        char text[16];
        std::snprintf(text, sizeof text, "%d", value2);
        WriteText(section, "mtlGlobalType", text);
    }
    return true;
}

int vidMtlLayerKindOrder(const vidMTL_LAYER& a, const vidMTL_LAYER& b) { return int(a.kind) - int(b.kind); }

// --- vidMTL_LAYERS ---------------------------------------------------------

void vidMTL_LAYERS::SetCapacity(int32_t n)
{
    if (n <= 0) {
        dsFree(m_items);
        m_items = nullptr;
        return;
    }
    m_items = static_cast<vidMTL_LAYER*>(dsRealloc(m_items, sizeof(vidMTL_LAYER) * size_t(n)));
}

void vidMTL_LAYERS::Clear()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_items[i].~vidMTL_LAYER();
    m_count = 0;
    SetCapacity(0);
}

void vidMTL_LAYERS::Assign(const vidMTL_LAYERS& other)
{
    // Empties this list first, so other must be a different list; operator= checks for that before
    // calling.
    Clear();
    if (other.m_count == 0)
        return;
    SetCapacity(other.m_count);
    for (int32_t i = 0; i < other.m_count; ++i)
        new (&m_items[i]) vidMTL_LAYER(other.m_items[i]);
    m_count = other.m_count;
}

vidMTL_LAYER* vidMTL_LAYERS::FindByKind(uint32_t kind)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i].kind == kind)
            return &m_items[i];
    return nullptr;
}

int32_t vidMTL_LAYERS::FindIndexByKind(uint32_t kind, int32_t start, bool fromEnd) const
{
    // Here start counts back from the last layer: with 5 layers and start 1 the search begins at
    // index 3. A negative start begins past the end, and the bound check in the loop skips those
    // indices.
    if (fromEnd) {
        for (int32_t i = m_count - 1 - start; i >= 0; --i)
            if (i < m_count && m_items[i].kind == kind)
                return i;
        return -1;
    }
    for (int32_t i = start < 0 ? 0 : start; i < m_count; ++i)
        if (m_items[i].kind == kind)
            return i;
    return -1;
}

void vidMTL_LAYERS::InsertAt(int32_t index, const vidMTL_LAYER& layer)
{
    if (index < 0 || index > m_count)
        return;
    // layer may live in this list: copy it before the array moves.
    vidMTL_LAYER copy(layer);
    SetCapacity(m_count + 1);
    // Opens a gap: inserting at 1 into 3 layers moves layers 1 and 2 to 2 and 3.
    std::memmove(static_cast<void*>(m_items + index + 1), static_cast<void*>(m_items + index),
                 sizeof(vidMTL_LAYER) * size_t(m_count - index));
    // Constructs rather than assigns: the slot still has the bytes of the layer that moved up, and
    // an assignment would drop textures which that layer still holds.
    new (&m_items[index]) vidMTL_LAYER(copy);
    ++m_count;
}

void vidMTL_LAYERS::Add(const vidMTL_LAYER& layer) { InsertAt(m_count, layer); }

void vidMTL_LAYERS::AddNew(uint32_t kind, txmTEXTURE* texture0, int32_t set0, txmTEXTURE* texture1, int32_t set1)
{
    vidMTL_LAYER layer;
    layer.Init(kind, texture0, set0, texture1, set1);
    Add(layer);
}

void vidMTL_LAYERS::RemoveRange(int32_t index, int32_t n)
{
    if (index < 0 || n <= 0 || index >= m_count)
        return;
    // Compared by subtraction so that a huge n cannot overflow index + n.
    if (n > m_count - index)
        n = m_count - index;
    for (int32_t i = index; i < index + n; ++i)
        m_items[i].~vidMTL_LAYER();
    // Closes the gap over the destroyed layers: removing 2 at index 1 from 5 moves layers 3 and 4
    // to 1 and 2, leaving 3. Their references move with them.
    std::memmove(static_cast<void*>(m_items + index), static_cast<void*>(m_items + index + n),
                 sizeof(vidMTL_LAYER) * size_t(m_count - index - n));
    m_count -= n;
    SetCapacity(m_count);
}

void vidMTL_LAYERS::RemoveKind(uint32_t kind)
{
    // Removes the first layer of that kind; later ones stay.
    int32_t i = FindIndexByKind(kind, 0, false);
    if (i >= 0)
        RemoveAt(i);
}

void vidMTL_LAYERS::Swap(int32_t i, int32_t j)
{
    if (i == j || i < 0 || j < 0 || i >= m_count || j >= m_count)
        return;
    // Layers move bytewise: a swap keeps every texture reference as it is.
    alignas(vidMTL_LAYER) unsigned char t[sizeof(vidMTL_LAYER)];
    std::memcpy(t, static_cast<void*>(&m_items[i]), sizeof t);
    std::memcpy(static_cast<void*>(&m_items[i]), static_cast<void*>(&m_items[j]), sizeof t);
    std::memcpy(static_cast<void*>(&m_items[j]), t, sizeof t);
}

void vidMTL_LAYERS::Move(int32_t from, int32_t to)
{
    if (from < 0 || to < 0 || from >= m_count || to >= m_count)
        return;
    // At most one of the two loops runs. Moving 0 to 2 in A B C swaps to B A C, then B C A, so the
    // other layers keep their relative order.
    for (; from < to; ++from)
        Swap(from, from + 1);
    for (; from > to; --from)
        Swap(from, from - 1);
}

void vidMTL_LAYERS::Sort(int (*compare)(const vidMTL_LAYER&, const vidMTL_LAYER&))
{
    for (int32_t i = 1; i < m_count; ++i)
        for (int32_t j = i; j < m_count; ++j)
            if (compare(m_items[j], m_items[i - 1]) == -1)
                Swap(j, i - 1);
}

int vidMTL_LAYERS::Compare(const vidMTL_LAYERS& other) const
{
    // The raw difference of the counts is returned, so callers should test the sign and not expect
    // only -1 or 1.
    if (m_count != other.m_count)
        return m_count - other.m_count;
    for (int32_t i = 0; i < m_count; ++i) {
        const vidMTL_LAYER& a = m_items[i];
        const vidMTL_LAYER& b = other.m_items[i];
        int64_t d = int64_t(a.kind) - int64_t(b.kind);
        // Textures are ordered by address, so the order holds within one run but says nothing
        // lasting about the textures. The integer casts give a defined order for unrelated
        // pointers.
        if (!d)
            d = Sign(int64_t(reinterpret_cast<uintptr_t>(a.texture[0]) > reinterpret_cast<uintptr_t>(b.texture[0])) -
                     int64_t(reinterpret_cast<uintptr_t>(a.texture[0]) < reinterpret_cast<uintptr_t>(b.texture[0])));
        if (!d)
            d = a.setA0 - b.setA0;
        if (!d)
            d = Sign(int64_t(reinterpret_cast<uintptr_t>(a.texture[1]) > reinterpret_cast<uintptr_t>(b.texture[1])) -
                     int64_t(reinterpret_cast<uintptr_t>(a.texture[1]) < reinterpret_cast<uintptr_t>(b.texture[1])));
        if (!d)
            d = a.setA1 - b.setA1;
        if (!d)
            d = a.setB0 - b.setB0;
        if (!d)
            d = a.setB1 - b.setB1;
        if (!d)
            d = a.setC0 - b.setC0;
        if (!d)
            d = a.setC1 - b.setC1;
        if (d)
            return Sign(d);
        int c = 0;
        // Both kinds are equal by now, so a's kind decides how the value words of both layers are
        // read.
        if (a.kind == vidMTL_BASE_LAYER) {
            c = Sign(int64_t(int32_t(a.GetSource())) - int64_t(int32_t(b.GetSource())));
            if (!c && std::fabs(a.GetMaxIntensity() - b.GetMaxIntensity()) >= 1e-6f)
                c = b.GetMaxIntensity() > a.GetMaxIntensity() ? -1 : 1;
        } else if (a.kind == vidMTL_LM) {
            c = Sign(int64_t(a.GetBlend()) - int64_t(b.GetBlend()));
            if (!c)
                c = Sign(int64_t(a.GetAlphaSource()) - int64_t(b.GetAlphaSource()));
            if (!c)
                c = Sign(int64_t(a.GetColorComp()) - int64_t(b.GetColorComp()));
            if (!c)
                c = CompareUnsigned(a.value0, b.value0);
        } else if (a.kind == vidMTL_BASE) {
            c = Sign(int64_t(a.value2) - int64_t(b.value2));
            // The global checksum counts only when mtlGlobalType is 1; for other types, layers
            // that differ in value0 alone compare equal.
            if (!c && a.value2 == 1)
                c = CompareUnsigned(a.value0, b.value0);
            if (!c)
                c = CompareUnsigned(a.value1, b.value1);
        }
        if (c)
            return c;
    }
    return 0;
}

bool vidMTL_LAYERS::IsSetAUsed(int32_t v) const
{
    // Passing -1 finds layers with an empty slot, since -1 marks one.
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i].setA0 == v || m_items[i].setA1 == v)
            return true;
    return false;
}

bool vidMTL_LAYERS::IsSetBUsed(int32_t v) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i].setB0 == v || m_items[i].setB1 == v)
            return true;
    return false;
}

bool vidMTL_LAYERS::IsSetCUsed(int32_t v) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_items[i].setC0 == v || m_items[i].setC1 == v)
            return true;
    return false;
}

bool vidMTL_LAYERS::IsSetASharedTwice(int32_t v) const
{
    int32_t n = 0;
    // Counts slots, not layers, so a single layer with v in both setA0 and setA1 is enough for
    // true.
    for (int32_t i = 0; i < m_count; ++i)
        n += (m_items[i].setA0 == v) + (m_items[i].setA1 == v);
    return n > 1;
}

bool vidMTL_LAYERS::IsSetBSharedTwice(int32_t v) const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_count; ++i)
        n += (m_items[i].setB0 == v) + (m_items[i].setB1 == v);
    return n > 1;
}

int32_t vidMTL_LAYERS::FindFreeSetA(int32_t excluded) const
{
    // With 0, 1 and 3 in use and -1 excluded this returns 2; excluding -1 rules nothing out.
    for (int32_t v = 0; v <= 4; ++v)
        if (v != excluded && !IsSetAUsed(v))
            return v;
    return -1;
}

int32_t vidMTL_LAYERS::FindFreeSetB(int32_t excluded) const
{
    for (int32_t v = 0; v <= 2; ++v)
        if (v != excluded && !IsSetBUsed(v))
            return v;
    return -1;
}

void vidMTL_LAYERS::ReplaceSetA(int32_t v, int32_t w)
{
    // w must fit the signed 4-bit field, -8 to 7, and a v of -1 would fill empty slots. Exchanging
    // two numbers takes a spare third one: replacing 0 by 1 and then 1 by 0 would merge them.
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i].setA0 == v)
            m_items[i].setA0 = w;
        if (m_items[i].setA1 == v)
            m_items[i].setA1 = w;
    }
}

void vidMTL_LAYERS::ReplaceSetB(int32_t v, int32_t w)
{
    // The B fields are a bit narrower than A and C, so w must lie in -4 to 3.
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i].setB0 == v)
            m_items[i].setB0 = w;
        if (m_items[i].setB1 == v)
            m_items[i].setB1 = w;
    }
}

void vidMTL_LAYERS::ReplaceSetC(int32_t v, int32_t w)
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (m_items[i].setC0 == v)
            m_items[i].setC0 = w;
        if (m_items[i].setC1 == v)
            m_items[i].setC1 = w;
    }
}

void vidMTL_LAYER_REFS::Collect(const vidMTL_LAYERS* list)
{
    // Field by field: a whole temporary's copy reads back the bytes just
    // written in other widths, which waits for the stores.
    base = nullptr;
    baseLayer = nullptr;
    lm[0] = lm[1] = lm[2] = nullptr;
    lmCount = 0;
    if (!list)
        return;
    // The last base and base_layer win, but the first three lm layers are kept and later ones
    // ignored. The pointers lead into the list's array, so collect again after the list changes.
    for (int32_t i = 0; i < list->Count(); ++i) {
        const vidMTL_LAYER& layer = (*list)[i];
        if (layer.kind == vidMTL_BASE)
            base = &layer;
        else if (layer.kind == vidMTL_BASE_LAYER)
            baseLayer = &layer;
        else if (layer.kind == vidMTL_LM && lmCount < 3)
            lm[lmCount++] = &layer;
    }
}
