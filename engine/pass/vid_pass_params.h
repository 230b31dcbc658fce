// The mechanics of the render passes' parameter records and of the object
// record's text form: reading a field from an override in an object's
// property text or else from its parameter-script section, writing it
// back, and the record kinds' create, copy, compare, destroy and texture
// collection.
//
// A record is a plain structure of fields of a few kinds: bool (a byte, 0
// or 1), enum (a byte, the position of the value's name in its list), int,
// float, colour (four floats, the text's 0-255 components divided by 255,
// in the order the shader constant receives them), texture (a counted
// reference, txmTEXTURE_REF; null when empty) and group (a sub-record in a
// sub-section named after it).
//
// vidPASS_READER reads the fields of one record or group. Each field has a
// short key in the section and a long key, the reader's prefix ("vid.sdr."
// and the pass name, then the group keys) joined by points with the short
// key ("vid.sdr.base.blendMode"). With a property text, a block whose name
// line is exactly the long key overrides the section: its presence makes a
// bool true; the value line of its first pair gives the other kinds (a
// block without a pair leaves the section's value). Numbers read as the C
// library reads them in the "C" locale, whatever the process's locale.
// Texts (enum names, texture names) are cut to 127 characters, as
// psSECTION::GetText cuts into the passes' 128-character buffers. A
// missing enum or texture key answers false: the pass's ReadParams stops
// there, keeping what it read so far.
//
// vidPASS_WRITER writes fields under their short keys: an enum by name, a
// colour as the stored components (0-1) in the text's order, a texture by
// name or "" for none.
//
// vidPASS_RECORD_OPS<RECORD> gives a record kind its create (the record
// value-initialised: its own field defaults), copy (by assignment: texture
// references take their uses) and destroy (null ignored; the references
// give their uses back, unless the texture manager is gone).
//
// Readers and writers are used by one thread at a time; the property text's
// selection is state of its own (objPROP_TEXT), not shared between
// threads.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <new>
#include <string>

#include "engine/ps/ps_section.h"

class objPROP_TEXT;
class txmTEXTURE;
class txmTEXTURE_REF;
class vidRESOURCE_COLLECTOR;

// The longest text a record reads (names of enum values and textures).
inline constexpr int32_t vidPASS_TEXT_MAX = 127;

// The long keys' first part: "vid.sdr.".
inline constexpr const char* vidPASS_LONG_KEY_ROOT = "vid.sdr.";

// Colours: the text's components are divided by this.
inline constexpr float vidPASS_COLOUR_SCALE = 1.0f / 255.0f;

class vidPASS_READER {
public:
    // A record's reader: the section (null: every key missing), the
    // property text of overrides (null: none) and the long keys' prefix
    // without its trailing point ("vid.sdr.base").
    vidPASS_READER(const psSECTION& section, objPROP_TEXT* overrides, const char* prefix);

    // The reader of a group: its sub-section (empty when missing) and the
    // prefix extended by the group's key.
    vidPASS_READER Group(const char* key) const;
    const psSECTION& GetSection() const { return m_section; }

    // Field reads; a missing key leaves `def`.
    void Bool(const char* key, uint8_t& out, bool def);
    void Int(const char* key, int32_t& out, int32_t def);
    void Float(const char* key, float& out, float def);
    // The four components from the override's "%i %i %i %i" (decimal, 0x
    // hexadecimal or 0 octal; components missing from a shorter line keep
    // their value) or the section's four-component value (default 0 0 0
    // 0), each divided by 255.
    void Colour(const char* key, float out[4]);
    // The position of the text in the names (without regard to case; 0 for
    // none). False, out untouched, when the key is missing.
    bool Enum(const char* key, const char* const* names, int32_t count, uint8_t& out);
    // The texture of the text's name, looked up in the texture manager
    // without creating it unless the manager allows creation; an empty
    // name gives null. A name that gives no texture is retried, when a
    // fallback base is given and not empty, as base + suffix (skipped when
    // that is longer than 127 characters). False, out untouched, when the
    // key is missing.
    bool Texture(const char* key, txmTEXTURE_REF& out, const char* fallbackBase = nullptr, const char* suffix = "");
    // The text of a key (cut to 127 characters); false when missing.
    bool Text(const char* key, std::string& out);

private:
    // The override block's first value, when the long key's block exists
    // and has a pair (selected: true; `value` set when it has a pair).
    bool SelectOverride(const char* key);
    bool OverrideValue(std::string& value) const;
    std::string LongKey(const char* key) const;

    psSECTION m_section;
    objPROP_TEXT* m_overrides;
    std::string m_prefix;
};

class vidPASS_WRITER {
public:
    // Writes into `section`, made when it has no body.
    explicit vidPASS_WRITER(psSECTION& section) : m_section(section) {}

    bool Bool(const char* key, bool value);
    bool Int(const char* key, int32_t value);
    bool Float(const char* key, float value);
    // The stored components, written so that the reader's section form
    // reads them back (before its division by 255).
    bool Colour(const char* key, const float value[4]);
    // The name at the value's position (the first name for one past the
    // list).
    bool Enum(const char* key, const char* const* names, int32_t count, uint8_t value);
    bool Texture(const char* key, const txmTEXTURE_REF& texture);
    bool Text(const char* key, const char* text);
    // Stores a written group's section under its key.
    bool Group(const char* key, const psSECTION& group);
    // A group written into a section of its own by fill(vidPASS_WRITER&),
    // stored under its key.
    template <class FILL>
    bool FillGroup(const char* key, FILL fill)
    {
        psSECTION group;
        group.Create();
        vidPASS_WRITER writer(group);
        fill(writer);
        return Group(key, group);
    }

private:
    psSECTION& m_section;
};

// A number as atof (float) or atoi (int) reads the text in the "C" locale:
// leading white space, a sign, the longest number that follows; 0 when
// none does. Ints beyond 32 bits are clamped.
float vidPassTextToFloat(const char* text);
int32_t vidPassTextToInt(const char* text);

// The texture of a name for a record: the texture manager's texture of
// that name (lookup-only, no creation flags), null for an empty name or
// without a manager.
txmTEXTURE* vidPassFindTexture(const char* name);

// Terms of the screen passes over a size: n / d, or 0 where d is 0, so
// that a missing size (a null texture's, a record's zero) loads no
// infinity; and a texture's width and height, 0 and 0 for a null texture.
float vidPassRatio(float n, float d);
void vidPassTextureSize(const txmTEXTURE* texture, float& width, float& height);

// Appends each of the textures that is set to the collector, in order.
void vidPassCollectTextures(vidRESOURCE_COLLECTOR& collector, std::initializer_list<const txmTEXTURE_REF*> textures);

// Create, copy, compare and destroy of a record kind (see the file comment).
template <class RECORD>
struct vidPASS_RECORD_OPS {
    static void* Create() { return new (std::nothrow) RECORD(); }
    static void Copy(void* destination, const void* source)
    {
        if (destination && source && destination != source)
            *static_cast<RECORD*>(destination) = *static_cast<const RECORD*>(source);
    }
    // A kind's CompareParams: 1 for one record given twice (a record equals
    // itself, whatever its fields hold), 0 when only one is null, else
    // whether equal(const RECORD&, const RECORD&) holds.
    template <class EQUAL>
    static int32_t Compare(const void* a, const void* b, EQUAL equal)
    {
        if (a == b)
            return 1;
        if (!a || !b)
            return 0;
        return equal(*static_cast<const RECORD*>(a), *static_cast<const RECORD*>(b)) ? 1 : 0;
    }
    static void Destroy(void* record) { delete static_cast<RECORD*>(record); }
};
