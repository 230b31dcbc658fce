/*
 * Saves the walk of a unit's current path behaviour as one chunk and rebuilds it on load. The
 * writer puts out version, name, type, flags, waypoint count, ids and current index, and the
 * reader must take them in exactly that order. Reads are bounded by the chunk end, and the stack
 * gets its push only after all fields have passed, so a bad chunk pushes nothing.
 */
#include <cstdint>

#include "engine/ai/ai_bhv_stack.h"
#include "engine/ai/ai_unit.h"
#include "engine/aibhv/ai_bhv_path.h"
#include "engine/ds/ds_vector.h"
#include "engine/fio/fio_file.h"
#include "engine/nav/nav_manager.h"

namespace {

constexpr int32_t kWalkVersion = 1;
// Each waypoint id takes 4 bytes: more than the chunk holds is a bad count.
constexpr int32_t kWalkIdBytes = 4;

void WriteInt(fioFILE& file, int32_t value) { file.WriteSwapped(&value, sizeof value, sizeof value); }

bool PathSaveReadInt(fioFILE& file, int32_t end, int32_t& value)
{
    // Also refuses when the position is already past the end, since the difference is then
    // negative.
    if (end - file.GetPosition() < int32_t(sizeof value))
        return false;
    return file.Read(&value, sizeof value, sizeof value) == int32_t(sizeof value) && !file.HasError();
}

bool ReadText(fioFILE& file, int32_t end, dsSTRING& text)
{
    int32_t length = 0;
    const int32_t at = file.GetPosition();
    if (!PathSaveReadInt(file, end, length) || length < 0 || length > end - file.GetPosition())
        return false;
    // The length was read only to check it against the chunk end; ReadString takes it again
    // itself, so the position goes back first.
    file.SetPosition(at);
    return file.ReadString(text) && !file.HasError();
}

}   // namespace

void bhvSavePathWalk(const aiUNIT& unit, fioFILE& file)
{
    const base_stack* stack = unit.GetSubsystems().best.Get();
    const auto* path = stack ? dynamic_cast<const bhvPATH*>(stack->FindByKind(bhvPATH_KIND)) : nullptr;
    if (!path || !path->IsOpen() || path->Path().IsEmpty())
        return;
    const navPATH& points = path->Path();
    fioCHUNK chunk;
    file.BeginChunk(aiCHUNK_WALK, &chunk);
    WriteInt(file, kWalkVersion);
    fioWriteString(&file, dsSTRING(path->GetName() ? path->GetName() : bhvNO_SCRIPT));
    fioWriteString(&file, dsSTRING(path->Type().GetStr()));
    const uint32_t flags = path->PathFlags();
    // The file has its own bits, which the reader tests by the same numbers: a looping, precise
    // path that does not shoot is saved as 5.
    WriteInt(file, (flags & bhvPATH_LOOP ? 0x1 : 0) | (flags & bhvPATH_SHOOTS ? 0x2 : 0) | (path->Precise() ? 0x4 : 0));
    WriteInt(file, points.Count());
    for (int32_t i = 0; i < points.Count(); ++i)
        WriteInt(file, points.NodeIdAt(i));
    WriteInt(file, path->CurrentIndex());
    file.EndChunk(&chunk);
}

bool bhvLoadPathWalk(aiUNIT& unit, fioFILE& file, int32_t end)
{
    base_stack* stack = unit.GetSubsystems().best.Get();
    int32_t version = 0, flags = 0, count = 0, index = 0;
    dsSTRING name, type;
    // Dividing the bytes left avoids the overflow count * 4 could have: with 10 bytes left, at
    // most 2 ids are accepted.
    if (!stack || !PathSaveReadInt(file, end, version) || version != kWalkVersion || !ReadText(file, end, name) ||
        !ReadText(file, end, type) || !PathSaveReadInt(file, end, flags) || !PathSaveReadInt(file, end, count) ||
        count <= 0 || count > (end - file.GetPosition()) / kWalkIdBytes)
        return false;
    dsVECTOR<const navNODE*> nodes;
    dsVECTOR<int16_t> ids;
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = -1;
        const navNODE* node = PathSaveReadInt(file, end, id) ? navGetNodeById(id) : nullptr;
        if (!node || (node->flags & navNODE_DELETED))
            return false;
        nodes.Push(node);
        ids.Push(int16_t(id));
    }
    if (!PathSaveReadInt(file, end, index))
        return false;
    // The walk goes on at the saved waypoint: the ones passed are left out,
    // or, for a loop, come after the rest (the same round).
    const bool loop = (flags & 0x1) != 0;
    const int32_t from = index >= 0 && index < count ? index : 0;
    bhvPATH_PARAMS params;
    // With 4 waypoints and index 2, a loop takes 2, 3, 0, 1 and a plain path takes 2, 3.
    for (int32_t k = 0; k < (loop ? count : count - from); ++k) {
        const int32_t i = (from + k) % count;
        params.path.AppendFromNode(*nodes[i], ids[i], 0, -1, -1, -1);
    }
    params.type = type.IsEmpty() ? dsSTRID("NONE") : dsSTRID(type.CStr());
    params.loop = loop;
    params.shoot = (flags & 0x2) != 0;
    params.preciseArrival = (flags & 0x4) != 0;
    // The writer puts bhvNO_SCRIPT in place of a missing name, so that text turns back into a null
    // name here.
    const bool named = !name.IsEmpty() && name != dsSTRING(bhvNO_SCRIPT);
    return stack->PushByParams(params, true, named ? name.CStr() : nullptr);
}
