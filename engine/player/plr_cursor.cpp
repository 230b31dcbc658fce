/*
 * Turns the player's view into an aim line and answers what lies on it, by ray or by sphere sweep.
 * Both queries build the line through AimLine, share the filter that Init creates, and keep their
 * hit with a frame stamp and a miss flag that decide whether the next request casts again. Update
 * pulls the ray query once and passes the resulting distance to the UI. The rest registers the
 * class and finds a cursor in a property tree.
 */
#include "engine/player/plr_cursor.h"

#include "engine/actor/brand.h"
#include "engine/actor/ent_entity.h"
#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_container.h"
#include "engine/actor/prop_find.h"
#include "engine/appstate/gs_frame_state.h"
#include "engine/col/cdt_world.h"
#include "engine/m3d/m3d_camera.h"
#include "engine/m3d/m3d_matrix.h"
#include "engine/player/plr_camera.h"
#include "engine/player/plr_cursor_filter.h"
#include "engine/player/plr_fly_camera.h"
#include "engine/ps/ps_section.h"
#include "engine/ui/ui_cursor.h"

namespace {

// Depth-first search that tests the property itself before its children, so a cursor that is also
// a container is returned without being entered. A null property fails the cast and ends at the
// second check.
plrCURSOR* CursorFindIn(propBASE* property, int depth)
{
    if (auto* cursor = dynamic_cast<plrCURSOR*>(property))
        return cursor;
    // Trees are shallow; a bound keeps a broken one from running away.
    if (!property || !property->IsContainer() || depth > 64)
        return nullptr;
    const auto* container = static_cast<const propCONTAINER*>(property);
    // Plain properties are searched before named ones, which settles which cursor wins when a tree
    // holds several.
    for (const dsVECTOR<propBASE*>* list : {&container->GetPlainProperties(), &container->GetNamedProperties()}) {
        for (int i = 0; i < list->Count(); ++i) {
            if (plrCURSOR* found = CursorFindIn((*list)[i], depth + 1))
                return found;
        }
    }
    return nullptr;
}

// The record of a cast that met nothing: a point at the line's end.
void SetMiss(entHIT_INFO& hit, const m3dV& end)
{
    cdtRESULT result;
    result.SetPoint(end);
    result.SetDistance(plrCURSOR_RAY_LENGTH);
    hit.SetFromResult(result);
}

}   // namespace

// --- plrCURSOR_DESC ---------------------------------------------------------------------------

dsCLASS_MASK plrCURSOR_DESC::s_classMask;

const dsCLASS_MASK& plrCURSOR_DESC::GetClassMask() const { return s_classMask; }

void plrCURSOR_DESC::ReadParams(const psSECTION& section, const char* context)
{
    propDESC::ReadParams(section, context);
    nameRefine = section.GetStrIdDef("nameRefine", nameRefine);
    section.ReadStrings("ignoreNames", ignoreNames);
}

// --- plrCURSOR --------------------------------------------------------------------------------

bool plrCURSOR::Init()
{
    const auto* desc = dynamic_cast<const plrCURSOR_DESC*>(GetDesc());
    // A name the registry cannot create gives null here and falls through to the default filter
    // below, so m_filter is set either way.
    cdtFILTER* filter = desc && !desc->nameRefine.IsEmpty() ? cdtGetFilterRegistry().Create(desc->nameRefine) : nullptr;
    m_filter.reset(filter ? filter : new cdtCURSOR_FILTER());
    const auto* owner = dynamic_cast<const entENTITY*>(GetOwner());
    m_filter->ignoredInstance = owner ? owner->GetInstance() : nullptr;
    // A refine filter of another base has no cursor to be told of, and so does not consult
    // ignoreNames.
    if (auto* cursorFilter = dynamic_cast<cdtCURSOR_FILTER*>(m_filter.get()))
        cursorFilter->cursor = this;
    ResetSweepQuery();
    return true;
}

propBASE* plrCURSOR::Camera()
{
    if (!m_cameraLooked) {
        iaIACTOR* owner = GetOwner();
        propCONTAINER* container = owner ? owner->GetContainer() : nullptr;
        m_camera = container ? propFindPlayerCamera(container) : nullptr;
        // Set on success alone: a failed lookup is tried again at the next call, while a found
        // camera is kept.
        m_cameraLooked = m_camera != nullptr;
    }
    return m_camera;
}

bool plrCURSOR::AimLine(m3dV& start, m3dV& direction, float& offset)
{
    // Needed even while the fly camera supplies the view, because the offset comes from this
    // camera's rig.
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(Camera());
    if (!camera)
        return false;
    flyCAMERA* fly = plrFindPlayerFlyCamera(GetOwner());
    m3dV position;
    // A fly camera that is on but has no render camera falls back to the player camera's view
    // matrix.
    if (m3dCAMERA* view = fly && fly->IsOn() ? fly->GetCamera() : nullptr) {
        view->GetAxes(&position, nullptr, nullptr, &direction);
    } else {
        m3dMATR matrix;
        camera->GetViewMatrix(matrix);
        // Row 3 of the view matrix is read as the position and row 2 as the forward axis.
        position = {matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
        direction = {matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    }
    offset = camera->GetRig().distance;
    start = position + direction * offset;
    return true;
}

const entHIT_INFO& plrCURSOR::GetAimHit()
{
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    if (frame == m_rayFrame && !m_rayMissed && m_rayHit.IsValid())
        return m_rayHit;
    m3dV start, direction;
    float offset = 0.0f;
    // Without a line the frame stamp and miss flag stay untouched, and the stored hit goes out as
    // it is.
    if (!AimLine(start, direction, offset))
        return m_rayHit;
    cdtRESULT result;
    result.Clear();
    m_rayMissed = !cdtWORLD::CastRay(start, direction, plrCURSOR_RAY_LENGTH, m_filter.get(), &result);
    if (m_rayMissed)
        SetMiss(m_rayHit, start + direction * plrCURSOR_RAY_LENGTH);
    else
        m_rayHit.SetFromResult(result);
    m_rayFrame = frame;
    return m_rayHit;
}

const entHIT_INFO& plrCURSOR::GetSweepHit()
{
    const int32_t frame = gsFRAME_STATE::GetFrameCounter();
    if (frame == m_sweepFrame && !m_sweepMissed && m_sweepHit.IsValid())
        return m_sweepHit;
    m3dV start, direction;
    float offset = 0.0f;
    if (!AimLine(start, direction, offset))
        return m_sweepHit;
    const m3dV end = start + direction * plrCURSOR_RAY_LENGTH;
    cdtSWEEP_RESULT result;
    m_sweepMissed = !cdtWORLD::CastSphere(start, end, plrCURSOR_SWEEP_RADIUS, m_filter.get(), &result);
    if (m_sweepMissed)
        SetMiss(m_sweepHit, end);
    else
        m_sweepHit.SetFromResult(result);
    m_sweepFrame = frame;
    return m_sweepHit;
}

void plrCURSOR::ResetSweepQuery()
{
    // Unlike ResetQuery this leaves the stored hit in place, so it is still returned when no aim
    // line can be built.
    m_sweepFrame = -1;
    m_sweepMissed = true;
}

void plrCURSOR::ResetQuery()
{
    m_rayHit.Clear();
    m_rayFrame = -1;
    m_rayMissed = true;
}

void plrCURSOR::SetAimHit(const entHIT_INFO& hit)
{
    m_rayHit = hit;
    m_rayFrame = gsFRAME_STATE::GetFrameCounter();
    // Clearing the miss flag lets GetAimHit return this hit for the rest of the frame, provided it
    // is valid.
    m_rayMissed = false;
}

float plrCURSOR::GetAimDistance()
{
    const entHIT_INFO& hit = GetAimHit();
    auto* camera = dynamic_cast<plrCAMERA_BASE*>(Camera());
    // The ray starts the offset ahead of the view, so the offset is added back: a hit at 10 with
    // an offset of 4 gives 14, and a miss gives 504.
    return hit.GetDistance() + (camera ? camera->GetRig().distance : 0.0f);
}

void plrCURSOR::Update() { uiSetCursorDistance(GetAimDistance()); }

bool plrRegisterCursorClass()
{
    BRAND_KIND* brand = propGetBrand();
    // Without the property registry there is nothing to register into.
    if (!brand)
        return true;
    if (!brand->FindDesc("prop_ent"))
        return false;
    if (!brand->FindDesc("plr_cursor"))
        RegisterKindClass<plrCURSOR_DESC, plrCURSOR>("plr_cursor", "prop_ent", brand, plrCURSOR_DESC::s_classMask,
                                                     &propENT_DESC::s_classMask);
    // Looks the class up again, so the result tells whether it is really registered.
    return brand->FindDesc("plr_cursor") != nullptr;
}

plrCURSOR* plrFindCursor(iaIACTOR* entity) { return entity ? CursorFindIn(entity->GetContainer(), 0) : nullptr; }
