/*
 * Converts the weightless states' requests to and from bits. The point and list helpers carry the
 * hideout places, and the records add their flags around them. Nothing in the stream names a
 * field, so each Read must take the fields in the order and width its Write put them; a failed
 * Read can leave a record partly filled, to be discarded.
 */
#include "game/cover/dro_wln_sync.h"

#include "engine/ds/ds_bit_stream.h"

namespace {

// The smallest network form of a place: its kind alone.
constexpr uint64_t kLeastPlaceBits = 3;

uint64_t BitsLeft(const ds::BIT_STREAM& stream)
{
    // Widened to 64 bits before the multiplication so that it cannot wrap; a position past the end
    // gives 0 rather than a huge difference.
    const uint64_t size = uint64_t(stream.GetCapacity()) * 8;
    return size > stream.GetBitPos() ? size - stream.GetBitPos() : 0;
}

bool ReadFlag(ds::BIT_STREAM& stream, bool& out)
{
    uint32_t bit = 0;
    if (!stream.Read(bit, 1))
        return false;
    out = bit != 0;
    return true;
}

}   // namespace

void bfsmWriteHoPoint(ds::BIT_STREAM& stream, hideout_sys& system, const hoMOVER* point)
{
    // A point without a hideout is written just like a null one, so it arrives as no place.
    system.WritePlace(stream, point ? point->GetHideout() : nullptr);
}

bool bfsmReadHoPoint(ds::BIT_STREAM& stream, hideout_sys& system, dsSHARED_PTR<hoMOVER>& out)
{
    out.Reset();
    hoEDGE_HIDEOUT* place = system.ReadPlace(stream, nullptr);
    // Checked before the place is used, since a stream that ran out may still have produced one.
    // The place belongs to this function until MakeTarget takes it, hence the delete.
    if (stream.IsOverflow()) {
        delete place;
        return false;
    }
    if (place)
        out.Reset(system.MakeTarget(place));
    return true;
}

void bfsmWriteHoPoints(ds::BIT_STREAM& stream, hideout_sys& system, const bfsmHO_TARGETS& points)
{
    stream.Write(uint32_t(points.Count()), 32);
    for (const dsSHARED_PTR<hoMOVER>& point : points)
        bfsmWriteHoPoint(stream, system, point.Get());
}

bool bfsmReadHoPoints(ds::BIT_STREAM& stream, hideout_sys& system, bfsmHO_TARGETS& out)
{
    out.Clear();
    uint32_t count = 0;
    // The limits are tested before the loop makes any target: a count of 20 needs at least 60
    // bits, so with 50 left it is refused. The product is 64-bit and cannot wrap.
    if (!stream.Read(count, 32) || count > bfsmWLN_MOST_TARGETS || count * kLeastPlaceBits > BitsLeft(stream))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        dsSHARED_PTR<hoMOVER> point;
        if (!bfsmReadHoPoint(stream, system, point))
            return false;
        // Unresolved points are skipped, so out can be shorter than count and later points move
        // up.
        if (point)
            out.Push(point);
    }
    return true;
}

void bfsmWLN_SYNC::Write(ds::BIT_STREAM& stream) const
{
    bfsmWriteHoPoints(stream, m_system, targets);
    stream.Write(isAppend ? 1u : 0u, 1);
    stream.Write(isGrappler ? 1u : 0u, 1);
}

bool bfsmWLN_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE&)
{
    return bfsmReadHoPoints(stream, m_system, targets) && ReadFlag(stream, isAppend) && ReadFlag(stream, isGrappler);
}

void bfsmWLN_HO_SYNC::Write(ds::BIT_STREAM& stream) const { stream.WriteRanged(side, 3); }

bool bfsmWLN_HO_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE&)
{
    constexpr uint32_t kMostSide = 2;
    // Two bits can also carry 3, which is no side, so a successful read is not enough.
    return stream.ReadRanged(side, 3) && side <= kMostSide;
}

void bfsmWLN_JUMP_SYNC::Write(ds::BIT_STREAM& stream) const
{
    bfsmWriteHoPoint(stream, m_system, source.Get());
    bfsmWriteHoPoints(stream, m_system, targets);
    // This order is the one Read's chain follows; a flag added or moved here has to change there
    // too.
    for (bool flag : {isFromBody, isAttack, isStartEntry, isAppend, isGrappler})
        stream.Write(flag ? 1u : 0u, 1);
}

bool bfsmWLN_JUMP_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE&)
{
    // The chain stops at the first field that fails. An unresolved source is no failure: it stays
    // null and reading goes on.
    return bfsmReadHoPoint(stream, m_system, source) && bfsmReadHoPoints(stream, m_system, targets) &&
           ReadFlag(stream, isFromBody) && ReadFlag(stream, isAttack) && ReadFlag(stream, isStartEntry) &&
           ReadFlag(stream, isAppend) && ReadFlag(stream, isGrappler);
}
