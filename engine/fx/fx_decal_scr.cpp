/*
 * Decodes a level's decal list from memory, stopping at the first record that the bytes cannot
 * complete. SCR_CURSOR does the bounds checks for the numeric fields, while fxReadPlacedDecals
 * checks the name and the final alias byte itself before touching them. Records vary in length, so
 * nothing after a broken one can be located, but a complete record with bad numbers is skipped
 * alone.
 */
#include "engine/fx/fx_decal_scr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A cursor over the list's bytes that never reads past them.
struct SCR_CURSOR {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    // Cannot wrap, because at moves only after a check that the bytes are there.
    size_t Left() const { return size - at; }
    bool Int(int32_t& out)
    {
        if (Left() < 4)
            return false;
        uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                     uint32_t(data[at + 3]) << 24;
        at += 4;
        std::memcpy(&out, &v, 4);
        return true;
    }
    bool Float(float& out)
    {
        int32_t bits = 0;
        if (!Int(bits))
            return false;
        std::memcpy(&out, &bits, 4);
        return true;
    }
    bool Vector(m3dV& out) { return Float(out.x) && Float(out.y) && Float(out.z); }
};

}   // namespace

std::vector<PlacedDecal> fxReadPlacedDecals(const uint8_t* data, size_t size, const char* name, bool* cut)
{
    std::vector<PlacedDecal> out;
    if (cut)
        *cut = false;
    const char* label = name ? name : "";
    SCR_CURSOR cursor{data, data ? size : 0};
    int32_t count = 0;
    if (!cursor.Int(count)) {
        if (cursor.size > 0) {
            std::fprintf(stderr, "decals: %s: cut at decal 0 of ?\n", label);
            if (cut)
                *cut = true;
        }
        return out;
    }
    // A negative count is reported but leaves cut false.
    if (count < 0) {
        std::fprintf(stderr, "decals: %s: a count of %d read as none\n", label, count);
        return out;
    }
    // Room only for what the bytes can hold.
    const size_t fit = cursor.Left() / fxPLACED_DECAL_MIN_BYTES;
    // With 100 bytes left fit is 100 / 37 = 2, so a count of 1000000 reserves only 2 entries.
    out.reserve(size_t(count) < fit ? size_t(count) : fit);
    for (int32_t i = 0; i < count; ++i) {
        PlacedDecal decal;
        int32_t length = 0;
        bool whole = cursor.Int(length) && length >= 0 && size_t(length) <= cursor.Left();
        if (whole) {
            decal.typeName.assign(reinterpret_cast<const char*>(cursor.data + cursor.at), size_t(length));
            cursor.at += size_t(length);
            // The last test covers the alias byte, which is read below without a check of its own.
            whole = cursor.Vector(decal.position) && cursor.Vector(decal.normal) && cursor.Float(decal.size) &&
                    cursor.Float(decal.rotation) && cursor.Left() >= 1;
        }
        if (!whole) {
            std::fprintf(stderr, "decals: %s: cut at decal %d of %d\n", label, i, count);
            if (cut)
                *cut = true;
            break;
        }
        decal.alias = cursor.data[cursor.at++];
        // A name with a zero byte ends at it, as the type registry reads it.
        decal.typeName.resize(std::strlen(decal.typeName.c_str()));
        // Tested only once the whole record is consumed, so that continue leaves the cursor at the
        // next one.
        if (!decal.position.IsFinite() || !decal.normal.IsFinite() || !std::isfinite(decal.size) ||
            !std::isfinite(decal.rotation)) {
            std::fprintf(stderr, "decals: %s: decal %d is not finite, skipped\n", label, i);
            continue;
        }
        out.push_back(std::move(decal));
    }
    return out;
}
