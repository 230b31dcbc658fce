// Parameter-script sections: named, ordered tables of keys holding values.
//
// A psSECTION is a handle: one pointer to a section body, or null. A null
// handle is a valid, empty section: every read finds nothing and every write
// first creates a body. Each key holds one dsDATA; a value may itself be a
// section, so sections form trees. A section stored as a key value becomes
// owned by the section that holds the key: its parent is set and it joins
// the holder's tree. A section may also be linked to other sections whose
// keys it inherits, and a sub-section inherits from the same-named
// sub-sections of its parent's links.
//
// Key paths are texts whose components are joined by "." (at most
// psKEY_PATH_MAX components); each component is an interned dsSTRID. Reads
// intern lookup-only, so a name never seen fails at once. The lookup order
// for a path K in a section S with parent P: S's own keys (descending into
// own sub-sections, each searching its own links and inheritance), S's
// links from the last linked to the first, then "S.K" in P's links, then
// "P.S.K" in the links of P's parent, and so on up to the root.
//
// Lifetime: the bodies of one tree share one reference block that counts
// the references held on them from outside the tree (key values holding
// sections of the same tree and links inside the tree are not counted). A
// handle on any body keeps the whole tree alive; when the last outside
// reference goes, the whole tree is freed at once. Removing a key that holds
// an owned section detaches it as the root of a tree of its own. A tree read
// from text that nothing changed since and nothing outside holds a value of
// goes with its reader's arena chunks, without a walk (ps_section_body.h).
//
// Threads: sections take no locks. Reference counts change by plain
// increments, and reads write into bodies (the lazy sort of the key order,
// the lazy recount of a tree): a section tree is a single-thread object,
// used by one thread at a time. Only the process-wide null handle
// (psSECTION::Null) may be read anywhere; it is never written.
//
// Bad structure cannot hang a lookup: link cycles and chains of links and
// parent steps are cut (a state already being searched is skipped, and a
// lookup gives up after a fixed number of link and parent steps); a section
// cannot become the child of one of its own descendants; merging a section
// into itself or into one of its own sub-sections is refused.
#pragma once

#include <cstdint>

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_strid.h"
#include "engine/ds/ds_string.h"

struct psSECTION_BODY;
class psARRAY;
struct m3dV;
struct m3dV2;
struct m3dVI;
struct m3dQUAT;
struct m3dCOLOR;
class m3dSPL_LINEAR1D;
class m3dSPL_LINEAR3D;
class m3dSPL_QUAT;
class m3dSPL_COLOR;
template <class T>
class dsREF_COUNT_PTR;
template <class T>
class dsVECTOR;

// Lookup flags.
enum {
    PS_FIND_DEFAULT = 0,     // own keys, then links, then inherited keys through the parent
    PS_FIND_SKIP_OWN = 1,    // skip own keys; only links and what the parent gives
    PS_FIND_OWN_ONLY = 2,    // own keys and own sub-sections along the path only
    PS_FIND_NO_PARENT = 4,   // do not continue through the parent
    PS_FIND_PREFIX = 8,      // the last component is a name prefix (the last-added match wins)
};

// Set and merge flags.
enum {
    PS_SET_REPLACE = 1,   // an existing key is removed and the new one added at the end
};

// Body flags.
enum {
    PS_SECTION_NO_LINK_SEARCH = 1,
    PS_SECTION_NO_PARENT_SEARCH = 2,
    PS_SECTION_LINEAR_LOOKUP = 4,
    PS_SECTION_ORDER_DIRTY = 8,
};

// Components a key path may have; a longer path finds nothing and sets nothing.
inline constexpr int psKEY_PATH_MAX = 20;

class psSECTION {
public:
    // A null handle.
    constexpr psSECTION() noexcept : m_body(nullptr) {}
    psSECTION(const psSECTION& other) noexcept;
    psSECTION(psSECTION&& other) noexcept : m_body(other.m_body) { other.m_body = nullptr; }
    psSECTION& operator=(const psSECTION& other) noexcept;
    psSECTION& operator=(psSECTION&& other) noexcept;
    ~psSECTION();

    // The process-wide null handle.
    static const psSECTION Null;

    // --- handle and body -----------------------------------------------------

    bool IsNull() const noexcept { return m_body == nullptr; }
    // Null, or a body without keys (links do not count).
    bool IsEmpty() const;
    int Count() const;
    // Releases the body held, then gives the handle a new empty body that is
    // the root of a tree of its own.
    void Create();
    // Drops the handle's reference; the handle becomes null.
    void Release();
    // True when both handles hold the same body (or both are null).
    bool IsSame(const psSECTION& other) const noexcept { return m_body == other.m_body; }

    dsSTRID GetName() const;
    // Every "." of the text becomes "_"; the result is interned and stored.
    // On a null handle an empty text returns the null id and changes nothing.
    dsSTRID SetName(const char* text);
    // A new handle on the parent; null for a root or a null handle.
    psSECTION GetParent() const;
    // Makes `parent` this section's parent (null: none), moving this section
    // and what it owns into the parent's tree. Refused (nothing changes) when
    // `parent` is this section or one of its descendants. A null handle gets
    // a body first unless `parent` is null too.
    void SetParent(const psSECTION& parent);
    // The parent's path, ".", and the name; for a root its name alone (an
    // unnamed root gives paths beginning with ".").
    dsSTRING GetPath() const;
    // The section written as parameter-script text at the top level (its keys
    // without braces); the empty string for a null handle.
    dsSTRING ToText() const;

    int GetLinkCount() const;
    // Link i; null when out of range.
    psSECTION GetLink(int i) const;
    // Links `section` (a null one does nothing); a section linked before is
    // unlinked first, so linking it again makes it the first consulted.
    void LinkSection(const psSECTION& section);
    void UnlinkSection(const psSECTION& section);
    void SetNoLinkSearch(bool on);
    void SetNoParentSearch(bool on);
    // The lookup mode flags (PS_SECTION_LINEAR_LOOKUP while a reader adds
    // keys, PS_SECTION_ORDER_DIRTY once it is done). Key names are unique in
    // a section, so both modes find the same key; either way a large section
    // finds it through its hash index of key names, a small one by scanning
    // its keys from the last added back.
    void SetSortedLookup(bool on);
    // Body flags (PS_SECTION_...); 0 for a null handle.
    int GetFlags() const;
    // Trims the links and the key table to their counts.
    void Compact();

    // A deep copy: owned sub-sections are copied, links and sections of
    // other trees shared. Null for a null handle.
    psSECTION Clone() const;
    // True for a null handle; false when any link (recursively) is not
    // empty-deep; else true when there are no keys. Parents do not count.
    bool IsEmptyDeep() const;

    // --- keys by index (insertion order) -------------------------------------

    // The null id when out of range.
    dsSTRID GetKeyName(int i) const;
    // A copy of the value; empty when out of range.
    dsDATA GetValueAt(int i) const;
    // Removes key i (out of range: nothing). A removed owned section becomes
    // the root of a tree of its own. When the body is left with no keys and
    // no links, this handle is released and becomes null.
    void RemoveKeyAt(int i);

    // --- keys by path ----------------------------------------------------------

    // Stores a copy of `value` under `path`, creating the body and missing
    // intermediate sections (an intermediate key that holds no section is
    // replaced by one). The empty path adds an anonymous key. False when the
    // last key exists and PS_SET_REPLACE is not given, or when the path has
    // an empty component or too many components.
    bool SetValue(const char* path, const dsDATA& value, int flags = 0);
    // A copy of the value found (a section comes back as a handle on the same
    // body); empty when nothing is found.
    dsDATA GetValue(const char* path, int flags = 0) const;
    // True when the lookup finds a key whose value is not empty.
    bool HasKey(const char* path, int flags = 0) const;
    // Removes the key at the path among own keys only; true when one was
    // removed. Releases the handle when the body is left empty and unlinked.
    bool RemoveKey(const char* path);

    // Copies the source's keys into this section, key by key: plain values
    // are added with the set flags, sections absent here are added as deep
    // copies, sections present here as sections are merged recursively. A
    // null source does nothing. Merging a section into itself or into one of
    // its own sub-sections is refused (false).
    bool Merge(const psSECTION& source, int flags = 0);

    // --- typed getters (ps_getters.cpp) ----------------------------------------
    //
    // Each finds the value with GetValue(path, flags) and converts it; the
    // out-parameter forms return true on success and leave the out untouched
    // otherwise; the ...Def forms return the default instead.

    bool GetInt(const char* path, int& out, int flags = 0) const;
    bool GetFloat(const char* path, float& out, int flags = 0) const;
    bool GetBool(const char* path, int& out, int flags = 0) const;
    bool GetString(const char* path, dsSTRING& out, int flags = 0) const;
    // At most length - 1 characters, the rest of the buffer zero-filled.
    bool GetText(const char* path, char* buffer, int length, int flags = 0) const;
    bool ReadArray(const char* path, psARRAY& out, int flags = 0) const;
    bool ReadSection(const char* path, psSECTION& out, int flags = 0) const;
    // The texts of an array value (a single value counts as an array of
    // one; an element that is no text as "") replace out's; a missing or
    // null value leaves out untouched (false).
    bool ReadStrings(const char* path, dsVECTOR<dsSTRING>& out, int flags = 0) const;

    int GetIntDef(const char* path, int def, int flags = 0) const;
    int GetBoolDef(const char* path, int def, int flags = 0) const;
    float GetFloatDef(const char* path, float def, int flags = 0) const;
    dsSTRING GetStringDef(const char* path, const dsSTRING& def, int flags = 0) const;
    // The converted text interned (with creation), or the default id.
    dsSTRID GetStrIdDef(const char* path, dsSTRID def, int flags = 0) const;
    // The value as an array (a single value becomes an array of one); a
    // null array when missing.
    psARRAY GetArray(const char* path, int flags = 0) const;
    // The section value; null when missing or not a section. A null path
    // gives a new handle on this section.
    psSECTION GetSectionDef(const char* path, int flags = 0) const;

    // An array value sets low from element 0 and high from element 1 (or
    // low when there is only one); a single number sets both. A missing key
    // leaves both unchanged.
    void GetFloatRange(const char* path, float& low, float& high, int flags = 0) const;
    void GetIntRange(const char* path, int& low, int& high, int flags = 0) const;

    // Sets (key true) or clears (key false) `mask` in *word and returns true.
    // Missing or not convertible: a default of -1 leaves the word as it is,
    // another default sets (non-zero) or clears (zero) the bits; false.
    bool GetFlag(const char* path, int* word, int mask, int def, int flags = 0) const;
    bool GetByteFlag(const char* path, uint8_t* word, uint8_t mask, int def, int flags = 0) const;
    bool GetShortFlag(const char* path, uint16_t* word, uint16_t mask, int def, int flags = 0) const;
    bool GetFlag64(const char* path, uint64_t* word, uint32_t maskLow, uint32_t maskHigh, int def, int flags = 0) const;

    // --- vectors, colours and curves (ps_section_vectors.cpp) -----------------
    //
    // The same pattern with the converters of ps/ps_vectors.h; callers
    // include m3d/m3d_spline.h and ds/ds_ref.h for the record and curve types.

    bool GetVector2(const char* path, m3dV2& out, int flags = 0) const;
    bool GetVector(const char* path, m3dV& out, int flags = 0) const;
    bool GetIntVector(const char* path, m3dVI& out, int flags = 0) const;
    bool GetQuat(const char* path, m3dQUAT& out, int flags = 0) const;
    bool GetColor(const char* path, m3dCOLOR& out, int flags = 0) const;

    m3dV2 GetVector2Def(const char* path, const m3dV2& def, int flags = 0) const;
    m3dV GetVectorDef(const char* path, const m3dV& def, int flags = 0) const;
    m3dVI GetIntVectorDef(const char* path, const m3dVI& def, int flags = 0) const;
    // A four-component value as a colour: the text's e0 e1 e2 e3 come back
    // as {r, g, b, a} = {e1, e2, e3, e0}; three components are r, g, b with
    // a = 255.
    m3dCOLOR GetVector4Def(const char* path, const m3dCOLOR& def, int flags = 0) const;

    // Fill a curve the caller owns; the converter's result. A missing key
    // reads as the empty value and so gives one key (time 0, value 0) for
    // ReadSpline, and fails for ReadColorSpline.
    bool ReadSpline(const char* path, m3dSPL_LINEAR1D& spline, int flags = 0) const;
    bool ReadColorSpline(const char* path, m3dSPL_COLOR& spline, int flags = 0) const;
    // A new curve filled the same way, which the caller deletes; null when
    // the conversion fails.
    m3dSPL_LINEAR1D* NewSpline(const char* path, int flags = 0) const;
    m3dSPL_COLOR* NewColorSpline(const char* path, int flags = 0) const;
    // Shared curves: false, the holder untouched, when the key is missing,
    // its value is empty or the conversion fails. Otherwise a new shared
    // curve (count 1) is filled and handed to the holder, which releases
    // the curve it held; true.
    bool GetSpline(const char* path, dsREF_COUNT_PTR<m3dSPL_LINEAR1D>& holder, int flags = 0) const;
    bool GetSpline3(const char* path, dsREF_COUNT_PTR<m3dSPL_LINEAR3D>& holder, int flags = 0) const;
    bool GetQuatSpline(const char* path, dsREF_COUNT_PTR<m3dSPL_QUAT>& holder, int flags = 0) const;
    bool GetColorSpline(const char* path, dsREF_COUNT_PTR<m3dSPL_COLOR>& holder, int flags = 0) const;

    // --- between sections and values -------------------------------------------

    // The section a value holds; null for a value of any other type.
    static psSECTION FromData(const dsDATA& value);

    // The body, for the section module's own code (iteration, conversion).
    psSECTION_BODY* GetBody() const noexcept { return m_body; }
    // A new handle on `body` (one more reference); null for null.
    static psSECTION FromBody(psSECTION_BODY* body);
    // A handle that takes over one reference the caller holds on `body`.
    static psSECTION Adopt(psSECTION_BODY* body) noexcept
    {
        psSECTION handle;
        handle.m_body = body;
        return handle;
    }

private:
    // Creates the body when the handle is null.
    psSECTION_BODY* Ensure();

    psSECTION_BODY* m_body;
};

// A value of the section type holding the handle; empty for a null handle.
// (Stands for dsDATA::FromSection, which the data system cannot declare.)
dsDATA dsDataFromSection(const psSECTION& section);

// When the value holds a section, assigns it to `out` and returns true;
// otherwise leaves `out` and returns false.
bool psDataToSection(const dsDATA& value, psSECTION& out);

// The value type of sections: type id 22, "psSECTION", registration index 0.
const dsDATA_TYPE& psGetSectionType();
