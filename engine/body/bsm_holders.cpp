/*
 * Ties a character's body to an interaction, which may be a line, a stored placement or a link to
 * a point on an object, and corrects the body's placement while the tie lasts. The holder base
 * creates the interaction on Enter, puts it in the mover's slot, lets it adjust the placement on
 * Update and gives the slot back on Exit. The states differ in how they create the interaction and
 * in the events that replace it. Paths to the points have to be set before Enter, because they are
 * read there. The sync records send a hold or a placement to other machines, and their Write and
 * Read must keep the same field order.
 */
#include "engine/body/bsm_holders.h"

#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/body/bsm_anim_states.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor_ho.h"
#include "engine/body/bsm_packed.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/cover/ho_occupancy.h"
#include "engine/cover/ho_user.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_box.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

// One map for each description class, handed to fsmBuildClassEventMap by that class's
// ClassEventMap.
fsmEVENT_MAP* gLineHldMap = nullptr;
fsmEVENT_MAP* gPlaceHldMap = nullptr;
fsmEVENT_MAP* gRadialHldMap = nullptr;

fsmSTATE* NewPlaceHld() { return new bfsmPLACE_HLD_STATE(); }
fsmSTATE_DESC* NewPlaceHldDesc() { return new bfsmPLACE_HLD_DESC(); }
fsmSTATE* NewRadialHld() { return new bfsmRADIAL_HLD_STATE(); }
fsmSTATE_DESC* NewRadialHldDesc() { return new bfsmRADIAL_HLD_DESC(); }

// The code below reads row 1 as up, row 2 as forward and row 3 as position. The row number is not
// checked.
m3dV HoldersMatrixRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The axes of a link's target frame into the body: forward as the aim
// direction, up as the up axis.
void TakeOrientation(bfsmBODY_DATA& data, const m3dMATR& frame)
{
    data.states.aimDirection = HoldersMatrixRow(frame, 2);
    data.move.up = HoldersMatrixRow(frame, 1);
}
fsmEVENT_MAP* gPosSyncMap = nullptr;

fsmSTATE* NewLineHld() { return new bfsmLINE_HLD_STATE(); }
fsmSTATE_DESC* NewLineHldDesc() { return new bfsmLINE_HLD_DESC(); }
fsmSTATE* NewPosSync() { return new bfsmPOS_SYNC_STATE(); }
fsmSTATE_DESC* NewPosSyncDesc() { return new bfsmPOS_SYNC_DESC(); }

// The level's box; a unit box around the origin without a scene or bounds.
m3dBOX LevelBox()
{
    const objSCENE* scene = objGetScene();
    const m3dBOX* box = scene ? scene->GetBounds() : nullptr;
    // A box whose min.x exceeds its max.x counts as having no bounds and is replaced by the unit
    // box.
    if (box && box->min.x <= box->max.x)
        return *box;
    m3dBOX unit;
    unit.min = m3dV{-1.0f, -1.0f, -1.0f};
    unit.max = m3dV{1.0f, 1.0f, 1.0f};
    return unit;
}

// The direction read, or the previous one when it is zero or not finite.
m3dV KeptDirection(const m3dV& read, const m3dV& previous)
{
    // Works on a copy because Normalize changes the vector. The finite test comes first so that
    // NaN or infinity is not normalised; the previous direction is returned just as it was.
    m3dV v = read;
    return v.IsFinite() && v.Normalize() ? v : previous;
}

}   // namespace

// --- the line interaction -----------------------------------------------------------------------

bfsmLINE_INTERACTION::bfsmLINE_INTERACTION(const m3dV& begin, const m3dV& end, bool projected, float marginBegin,
                                           float marginEnd)
    : m_begin(begin), m_end(end), m_projected(projected), m_marginBegin(marginBegin), m_marginEnd(marginEnd)
{
}

uint32_t bfsmLINE_INTERACTION::GetLimitBits(const m3dV& point) const
{
    m3dV direction = m_end - m_begin;
    const float length = direction.Length();
    // A line of no length gives 0 instead of a division by zero; with margins of zero or more both
    // limits are then set.
    const float along = length > 0.0f ? m3dV::Dot(point - m_begin, direction) / length : 0.0f;
    uint32_t bits = 0;
    if (along <= m_marginBegin)
        bits |= LIMIT_BEGIN;
    // Tested independently of the first limit: when the margins overlap, a point can have both
    // bits and no point is INSIDE. A point exactly on a margin counts as at the limit.
    if (along >= length - m_marginEnd)
        bits |= LIMIT_END;
    // Exactly one of the two bits is added, which Poll relies on to tell the sides apart.
    bits |= bits == 0 ? INSIDE : OUTSIDE;
    return bits;
}

// Moves the point to the nearest place on the segment. From (0,0,0) to (10,0,0) the point (4,3,0)
// gives 40 / 100 = 0.4 and so (4,0,0); a point at x = 13 is clamped to the end.
m3dV bfsmLINE_INTERACTION::Place(const m3dV& point) const
{
    if (!m_projected)
        return point;
    const m3dV direction = m_end - m_begin;
    const float square = m3dV::Dot(direction, direction);
    // Both ends coincide, so the begin is the whole line and the division below must not run.
    if (square <= 0.0f)
        return m_begin;
    const float t = std::clamp(m3dV::Dot(point - m_begin, direction) / square, 0.0f, 1.0f);
    return m_begin + direction * t;
}

bool bfsmLINE_INTERACTION::Hold(m3dMATR& placement, float /*dt*/)
{
    // False tells the holder to leave the body alone. An unprojected line only reports limits and
    // does not move anyone.
    if (!m_projected)
        return false;
    // Only the position row is replaced; the character keeps its orientation on the line.
    const m3dV placed = Place(HoldersMatrixRow(placement, 3));
    placement.m[3][0] = placed.x;
    placement.m[3][1] = placed.y;
    placement.m[3][2] = placed.z;
    return true;
}

bool bfsmPLACEMENT_INTERACTION::Hold(m3dMATR& placement, float /*dt*/)
{
    if (!m_hasOwn && !m_data)
        return false;
    // Without its own matrix the interaction reads the body's stored placement at each call, so a
    // change to that placement moves the body on the next Hold. The body data must outlive the
    // interaction.
    placement = m_hasOwn ? m_own : m_data->states.placement;
    return true;
}

// --- the interactions named by other machines --------------------------------------------------

namespace {

// Null selects the built-in lookup of the entity's cover.
bfsmINTERACTION_RESOLVER gInteractionResolver = nullptr;

std::shared_ptr<hoINTERACTION> HoldersCoverOf(const entENTITY* entity)
{
    hoUSER* user = entity ? hoHIDEOUT_SYS::GetCoverUser(entity) : nullptr;
    if (!user)
        return nullptr;
    // The single user is wrapped in a list so that the same cover choice applies here as for the
    // cover events.
    hoHANDLE_LIST list;
    list.users.Push(dsREF_PTR<hoUSER>(user));
    return bfsmFirstCover(&list);
}

}   // namespace

void bfsmSetInteractionResolver(bfsmINTERACTION_RESOLVER resolver) { gInteractionResolver = resolver; }

std::shared_ptr<hoINTERACTION> bfsmResolveInteraction(const entENTITY* entity)
{
    if (!entity)
        return nullptr;
    // A resolver that is set replaces the cover lookup completely; a null answer from it is not
    // tried again with the cover.
    return gInteractionResolver ? gInteractionResolver(entity) : HoldersCoverOf(entity);
}

void bfsmPLACE_HLD_SYNC::Write(ds::BIT_STREAM& stream) const
{
    // The interaction travels as the network id of its entity, followed by two single bits. Read
    // takes them in the same order.
    mpWriteEntityId(stream, mpGetEntityNetId(interaction ? interaction->GetEntity() : nullptr));
    stream.Write(attach ? 1u : 0u, 1);
    stream.Write(request ? 1u : 0u, 1);
}

bool bfsmPLACE_HLD_SYNC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    int32_t id = mpENTITY_ID_NONE;
    uint32_t attachBit = 0, requestBit = 0;
    // The values go into locals first, so a short stream or an entity that cannot be resolved
    // leaves the record as it was.
    if (!mpReadEntityId(stream, id) || !stream.Read(attachBit, 1) || !stream.Read(requestBit, 1))
        return false;
    // An id without a record becomes a null entity, which resolves to nothing and makes the read
    // fail.
    const mpSYNC_RECORD* record = mpENTITY_MAP::Get().FindByUid(id);
    std::shared_ptr<hoINTERACTION> resolved = bfsmResolveInteraction(record ? record->entity : nullptr);
    if (!resolved)
        return false;
    interaction = std::move(resolved);
    attach = attachBit != 0;
    request = requestBit != 0;
    return true;
}

// --- the object link as interaction -------------------------------------------------------------

m3dMATR bfsmLINK_MOVER::GetPlacement() const
{
    m3dMATR placement;
    // The instance's matrix has priority. Without an instance the placement is built from the
    // movement data, and without that it is the identity.
    if (objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr) {
        instance->GetMatrix(placement);
        return placement;
    }
    placement.SetIdentity();
    if (m_data)
        placement.SetAxes(m_data->move.position, nullptr, &m_data->move.up, &m_data->move.forward);
    return placement;
}

void bfsmLINK_MOVER::SetPlacement(const m3dMATR& placement)
{
    // The instance and the movement data are both written, since either can be the source of the
    // next GetPlacement.
    if (objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr)
        instance->SetMatrix(placement);
    if (m_data) {
        m_data->move.position = HoldersMatrixRow(placement, 3);
        m_data->move.forward = HoldersMatrixRow(placement, 2);
    }
}

// The description is copied so that its mover can point at this object's own m_mover. That address
// is good only while the object stays in place, so it must not be copied or moved to another one.
bfsmLINK_INTERACTION::bfsmLINK_INTERACTION(const navPLACE_DESC& desc, const bfsmBODY_STATE& state)
    : m_mover(state.GetBody(), state.Data()), m_link([&] {
          navPLACE_DESC withMover = desc;
          withMover.mover = &m_mover;
          return withMover;
      }())
{
}

// --- the holder base ----------------------------------------------------------------------------

std::shared_ptr<hoINTERACTION>* bfsmHOLDER_STATE::BodySlot() const
{
    // The result points into the mover and is not owned. It can be null, and the slot behind it
    // can be empty, so callers have to test both.
    bfsmMOVER* mover = Mover();
    return mover ? &mover->interaction : nullptr;
}

m3dMATR bfsmHOLDER_STATE::BodyPlacement() const
{
    m3dMATR placement;
    // Same order of sources as in the link mover: the instance, then the movement data over an
    // identity matrix.
    if (objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr) {
        instance->GetMatrix(placement);
        return placement;
    }
    placement.SetIdentity();
    if (const bfsmBODY_DATA* data = Data())
        placement.SetAxes(data->move.position, nullptr, &data->move.up, &data->move.forward);
    return placement;
}

void bfsmHOLDER_STATE::SetBodyPlacement(const m3dMATR& placement)
{
    if (objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr)
        instance->SetMatrix(placement);
    // Position, forward and up are copied from the matrix so that the movement data agrees with
    // the instance that was just moved.
    if (bfsmBODY_DATA* data = Data()) {
        data->move.position = HoldersMatrixRow(placement, 3);
        data->move.forward = HoldersMatrixRow(placement, 2);
        data->move.up = HoldersMatrixRow(placement, 1);
    }
}

void bfsmHOLDER_STATE::Update(float dt)
{
    bfsmBODY_STATE::Update(dt);
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    // If something else has put its interaction in the slot, this holder stops correcting the body
    // although it still owns its own interaction.
    if (!slot || !m_interaction || *slot != m_interaction)
        return;
    m3dMATR placement = BodyPlacement();
    // Hold changes a local copy; the body is written only when it reports a correction.
    if (m_interaction->Hold(placement, dt))
        SetBodyPlacement(placement);
}

void bfsmHOLDER_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    // Runs before the slot is touched. If no interaction could be made, whatever the slot holds
    // stays in force.
    CreateInteraction();
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    if (slot && m_interaction && *slot != m_interaction)
        *slot = m_interaction;
}

void bfsmHOLDER_STATE::Exit()
{
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    // The slot is given back only if it still holds this state's interaction; a hold placed there
    // since then is not disturbed. The release comes before the default target takes the slot.
    if (slot && m_interaction && *slot == m_interaction) {
        ReleaseInteraction();
        *slot = GetDefaultHoldTarget();
    }
    bfsmBODY_STATE::Exit();
}

// --- line_hld -----------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmLINE_HLD_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gLineHldMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmLINE_HLD_STATE;
        map.AddEventHandler(smtGetCmdUpdatePlaceHldEventId(), fsmBindEvent<S, &S::OnUpdatePlace>());
    });
}

void bfsmLINE_HLD_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    // Each key is optional, since the present value is passed as the default.
    nameBegin = section.GetStringDef("nameBegin", nameBegin);
    nameEnd = section.GetStringDef("nameEnd", nameEnd);
    checkDir = section.GetBoolDef("checkDir", checkDir ? 1 : 0) != 0;
    isProjected = section.GetBoolDef("isProjected", isProjected ? 1 : 0) != 0;
    marginBegin = section.GetFloatDef("marginBegin", marginBegin);
    marginEnd = section.GetFloatDef("marginEnd", marginEnd);
    eventLimBegin = section.GetStrIdDef("eventLimBegin", eventLimBegin);
    eventLimEnd = section.GetStrIdDef("eventLimEnd", eventLimEnd);
}

void bfsmLINE_HLD_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked, so both sides must be line descriptions. A new key needs a line in
    // Load and one here.
    const auto& from = static_cast<const bfsmLINE_HLD_DESC&>(source);
    auto& to = static_cast<bfsmLINE_HLD_DESC&>(destination);
    to.nameBegin = from.nameBegin;
    to.nameEnd = from.nameEnd;
    to.checkDir = from.checkDir;
    to.isProjected = from.isProjected;
    to.marginBegin = from.marginBegin;
    to.marginEnd = from.marginEnd;
    to.eventLimBegin = from.eventLimBegin;
    to.eventLimEnd = from.eventLimEnd;
}

void bfsmLINE_HLD_STATE::SetPlacements(const gsOBJ_PATH& begin, const gsOBJ_PATH& end)
{
    m_begin = begin;
    m_end = end;
}

void bfsmLINE_HLD_STATE::OnUpdatePlace(entENTITY* owner)
{
    const bfsmLINE_HLD_DESC* desc = Desc();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (!desc || !instance)
        return;
    // Both ends are cleared first, so an empty name does not keep the node of an earlier owner.
    // Without a description or an instance the old paths stay.
    m_begin.Reset();
    m_end.Reset();
    if (desc->nameBegin.CStr()[0] != 0)
        m_begin.SetByNodeName(instance, desc->nameBegin.CStr());
    if (desc->nameEnd.CStr()[0] != 0)
        m_end.SetByNodeName(instance, desc->nameEnd.CStr());
}

void bfsmLINE_HLD_STATE::CreateInteraction()
{
    const bfsmLINE_HLD_DESC* desc = Desc();
    m3dV begin, end;
    // Both ends must have a position, or no line is made. The positions are read once here, so the
    // interaction keeps a fixed line even if the nodes move.
    if (!desc || !m_begin.GetPosition(begin) || !m_end.GetPosition(end))
        return;
    m_interaction =
        std::make_shared<bfsmLINE_INTERACTION>(begin, end, desc->isProjected, desc->marginBegin, desc->marginEnd);
    // 0 is neither inside (1) nor outside (-1), so the first Poll after this sends one of the two
    // margin events.
    m_marginSide = 0;
}

bool bfsmLINE_HLD_STATE::Poll()
{
    // The cast gives null for a missing interaction as well as for one of another class, such as a
    // replaced one.
    const auto* line = dynamic_cast<const bfsmLINE_INTERACTION*>(m_interaction.get());
    const bfsmLINE_HLD_DESC* desc = Desc();
    if (!line || !desc || !Data())
        return false;
    bool along = false;
    if (desc->checkDir) {
        m3dV begin, end;
        m_begin.GetPosition(begin);
        m_end.GetPosition(end);
        const m3dV direction = end - begin;
        if (m3dV::Dot(direction, direction) <= 0.0f)
            return false;
        // A look at a right angle to the line gives 0 and counts as not along it, so it belongs to
        // the begin side.
        along = m3dV::Dot(ComputeLookFrame().forward, direction) > 0.0f;
    }
    const uint32_t bits = line->GetLimitBits(InstancePosition());
    bool raised = false;
    // With checkDir a limit is reported only when the character looks towards that end: standing
    // in the begin margin and looking at the end raises nothing. This event repeats on each poll
    // while the condition holds.
    if ((bits & bfsmLINE_INTERACTION::LIMIT_BEGIN) && (!desc->checkDir || !along) && desc->eventLimBegin.IsValid()) {
        SendEvent(desc->eventLimBegin);
        raised = true;
    }
    if ((bits & bfsmLINE_INTERACTION::LIMIT_END) && (!desc->checkDir || along) && desc->eventLimEnd.IsValid()) {
        SendEvent(desc->eventLimEnd);
        raised = true;
    }
    const int32_t side = (bits & bfsmLINE_INTERACTION::INSIDE) ? 1 : ((bits & bfsmLINE_INTERACTION::OUTSIDE) ? -1 : 0);
    // Unlike the limit events, these are sent once per change. The new side is stored before
    // sending, and the event does not count in the returned value.
    if (side != m_marginSide) {
        m_marginSide = side;
        SendEvent(side == 1 ? bsmGetLineHldInsideMarginEventId() : bsmGetLineHldOutsideMarginEventId());
    }
    return raised;
}

// --- pos_sync -----------------------------------------------------------------------------------

void bfsmPOS_SYNC_REC::Write(ds::BIT_STREAM& stream) const
{
    // The position is quantised within the level's box, so the reader needs the same box: the
    // middle of the range means 0 in a box from -100 to 100, but 100 in one from 0 to 200.
    const m3dBOX box = LevelBox();
    stream.WriteQuantized(position.x, box.min.x, box.max.x);
    stream.WriteQuantized(position.y, box.min.y, box.max.y);
    stream.WriteQuantized(position.z, box.min.z, box.max.z);
    bfsmWritePackedUnit(stream, forward);
    bfsmWritePackedUnit(stream, up);
}

bool bfsmPOS_SYNC_REC::Read(ds::BIT_STREAM& stream, fsmSTATE& /*owner*/)
{
    const m3dBOX box = LevelBox();
    m3dV read;
    if (!stream.ReadQuantized(read.x, box.min.x, box.max.x) || !stream.ReadQuantized(read.y, box.min.y, box.max.y) ||
        !stream.ReadQuantized(read.z, box.min.z, box.max.z))
        return false;
    // The unit vectors report no failure of their own, so one overflow test after both covers
    // them. Up to that point the record has not been changed.
    const m3dV f = bfsmReadPackedUnit(stream);
    const m3dV u = bfsmReadPackedUnit(stream);
    if (stream.IsOverflow())
        return false;
    // Keeps the position inside the box whatever the decoding returns at its edges.
    position = m3dV{std::clamp(read.x, box.min.x, box.max.x), std::clamp(read.y, box.min.y, box.max.y),
                    std::clamp(read.z, box.min.z, box.max.z)};
    // A direction that arrives as zero or not finite leaves the record's former axis in use.
    forward = KeptDirection(f, forward);
    up = KeptDirection(u, up);
    return true;
}

const fsmEVENT_MAP* bfsmPOS_SYNC_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gPosSyncMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmPOS_SYNC_STATE;
        map.AddEventHandler(fsmGetSyncUpdateEventId(), fsmBindEvent<S, &S::OnSyncUpdate>());
        map.AddEventHandler(fsmGetClientStartEventId(), fsmBindEvent<S, &S::OnClientMark>());
        map.AddEventHandler(fsmGetClientStopEventId(), fsmBindEvent<S, &S::OnClientMark>());
        // This handler answers a request for the current state, while the events above bring in
        // what another machine has sent.
        map.AddQueryHandler(fsmQueryTypeNumber<fsmUPDATE_COLLECTION>(), fsmBindQuery<S, &S::OnCollectUpdate>());
    });
}

void bfsmPOS_SYNC_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    is3d = section.GetBoolDef("is3d", is3d ? 1 : 0) != 0;
    isSyncItrc = section.GetBoolDef("isSyncItrc", isSyncItrc ? 1 : 0) != 0;
}

void bfsmPOS_SYNC_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    auto& to = static_cast<bfsmPOS_SYNC_DESC&>(destination);
    const auto& from = static_cast<const bfsmPOS_SYNC_DESC&>(source);
    to.is3d = from.is3d;
    to.isSyncItrc = from.isSyncItrc;
}

void bfsmPOS_SYNC_STATE::Enter()
{
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    // On a repeated entry with an interaction already present and nothing valid in the slot, the
    // stored placement is taken anew from the body. Otherwise the old placement would pull the
    // character back. It has to come before the base Enter, which fills the slot.
    if (bfsmBODY_DATA* data = Data(); data && m_interaction && slot && !(*slot && (*slot)->IsValid())) {
        const m3dMATR matrix = BodyPlacement();
        data->states.placement = matrix;
        data->states.aimDirection = m3dV{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        data->move.up = m3dV{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    }
    bfsmHOLDER_STATE::Enter();
}

void bfsmPOS_SYNC_STATE::CreateInteraction()
{
    // Without m_dirty the present interaction, if there is one, is kept.
    if (!m_dirty || !Data())
        return;
    // Stored before the interaction is made, because the interaction reads this placement: the
    // first Hold then leaves the body where it stands.
    Data()->states.placement = BodyPlacement();
    // The held placement is the constraint; with "isSyncItrc" the
    // interaction takes the owner's placement from each record itself.
    m_interaction = std::make_shared<bfsmPLACEMENT_INTERACTION>(Data());
}

std::unique_ptr<bfsmPOS_SYNC_REC> bfsmPOS_SYNC_STATE::MakeRecord() const
{
    if (!Data())
        return nullptr;
    const m3dMATR matrix = BodyPlacement();
    auto record = std::make_unique<bfsmPOS_SYNC_REC>();
    record->position = m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    record->forward = m3dV{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    record->up = m3dV{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    // An axis of no length cannot be sent as a unit vector, so no record is made at all.
    if (!record->forward.Normalize() || !record->up.Normalize())
        return nullptr;
    return record;
}

bool bfsmPOS_SYNC_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    // The record is assigned even when it is null; the result tells the caller whether there is
    // something to send.
    collection->record = MakeRecord();
    return collection->record != nullptr;
}

void bfsmPOS_SYNC_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    // A null record and records of other classes both end as null here and are ignored.
    const auto* sync = dynamic_cast<const bfsmPOS_SYNC_REC*>(record);
    bfsmBODY_DATA* data = Data();
    if (!sync || !data || !m_interaction)
        return;
    data->states.aimDirection = sync->forward;
    data->move.up = sync->up;
    // The body is not moved here. The placement interaction reads this matrix in the next Update
    // and carries the body there.
    data->states.placement.SetLookDir(sync->position, sync->forward, sync->up);
    if (const bfsmPOS_SYNC_DESC* desc = Desc(); desc && desc->isSyncItrc) {
        std::shared_ptr<hoINTERACTION>* slot = BodySlot();
        // The slot's interaction is preferred, so one that has taken over the body also gets the
        // received placement; the state's own is used while the slot is empty.
        hoINTERACTION* held = slot && *slot ? slot->get() : m_interaction.get();
        held->SetPlacement(data->states.placement);
    }
}

// --- place_hld ----------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmPLACE_HLD_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gPlaceHldMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmPLACE_HLD_STATE;
        // The attach and cover events replace or remember an interaction, the status event feeds
        // it the body's placement, and the change event applies what another machine sent through
        // SendRecord.
        map.AddEventHandler(smtGetCmdUpdatePlaceHldEventId(), fsmBindEvent<S, &S::OnUpdatePlace>());
        map.AddEventHandler(bsmGetActionAttachEventId(), fsmBindEvent<S, &S::OnAttach>());
        map.AddEventHandler(bsmGetActionAttachItrcEventId(), fsmBindEvent<S, &S::OnAttachItrc>());
        map.AddEventHandler(bsmGetHideoutEnterEventId(), fsmBindEvent<S, &S::OnEnterCover>());
        map.AddEventHandler(bsmGetHideoutLeaveEventId(), fsmBindEvent<S, &S::OnLeave>());
        map.AddEventHandler(bsmGetFloorHideoutSetItrcEventId(), fsmBindEvent<S, &S::OnSetItrc>());
        map.AddEventHandler(bsmGetHideoutStoreHoItrcEventId(), fsmBindEvent<S, &S::OnStore>());
        map.AddEventHandler(bsmGetActionUpdateStatusEventId(), fsmBindEvent<S, &S::OnUpdateStatus>());
        map.AddEventHandler(fsmGetChangeApplyEventId(), fsmBindEvent<S, &S::OnChangeApply>());
    });
}

void bfsmPLACE_HLD_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    nameStartPoint = section.GetStringDef("nameStartPoint", nameStartPoint);
    struct FLAG {
        const char* key;
        uint32_t bit;
    } const bits[] = {{"constraintOrient", bfsmHLD_CONSTRAINT_ORIENT},
                      {"constraintPos", bfsmHLD_CONSTRAINT_POS},
                      {"ignoreAnimTran", bfsmHLD_IGNORE_ANIM_TRAN},
                      {"isSpecialUpdate", bfsmHLD_SPECIAL_UPDATE},
                      {"isSync", bfsmHLD_SYNC},
                      {"useSharedItrc", bfsmHLD_USE_SHARED_ITRC},
                      {"isPosProportionalSnap", bfsmHLD_POS_PROPORTIONAL},
                      {"isOrientProportionalSnap", bfsmHLD_ORIENT_PROPORTIONAL}};
    // A key that is present sets or clears its own bit and a missing key leaves it, so a section
    // can switch off one inherited flag without repeating the others.
    for (const FLAG& f : bits) {
        if (!section.HasKey(f.key))
            continue;
        flags = section.GetBoolDef(f.key, 0) != 0 ? flags | f.bit : flags & ~f.bit;
    }
    struct BYTE {
        const char* key;
        bool* value;
    } const bytes[] = {{"isRideable", &isRideable},
                       {"isInstantSnap", &isInstantSnap},
                       {"isInstantSnapOnClient", &isInstantSnapOnClient},
                       {"canBeLocked", &canBeLocked},
                       {"waitReached", &waitReached},
                       {"isNeedShake", &isNeedShake},
                       {"isMode2D", &isMode2D},
                       {"isUseUpdateItrc2Snap", &isUseUpdateItrc2Snap}};
    // The tables hold the addresses of this object's members, so a new key of this type needs just
    // one row, plus a line in Copy.
    for (const BYTE& b : bytes)
        *b.value = section.GetBoolDef(b.key, *b.value ? 1 : 0) != 0;
    struct NUMBER {
        const char* key;
        float* value;
    } const numbers[] = {{"distReach", &distReach},
                         {"angleReach", &angleReach},
                         {"velLinearMin", &velLinearMin},
                         {"velLinearMax", &velLinearMax},
                         {"velAngularMin", &velAngularMin},
                         {"velAngularMax", &velAngularMax},
                         {"distProportionalTarget", &distProportionalTarget},
                         {"angleProportionalTarget", &angleProportionalTarget}};
    for (const NUMBER& n : numbers)
        *n.value = section.GetFloatDef(n.key, *n.value);
}

void bfsmPLACE_HLD_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The loading tables do not serve for copying: each field is listed here by hand, and one that
    // is left out keeps the destination's value.
    const auto& from = static_cast<const bfsmPLACE_HLD_DESC&>(source);
    auto& to = static_cast<bfsmPLACE_HLD_DESC&>(destination);
    to.nameStartPoint = from.nameStartPoint;
    to.flags = from.flags;
    to.isRideable = from.isRideable;
    to.isInstantSnap = from.isInstantSnap;
    to.isInstantSnapOnClient = from.isInstantSnapOnClient;
    to.canBeLocked = from.canBeLocked;
    to.waitReached = from.waitReached;
    to.isNeedShake = from.isNeedShake;
    to.isMode2D = from.isMode2D;
    to.isUseUpdateItrc2Snap = from.isUseUpdateItrc2Snap;
    to.distReach = from.distReach;
    to.angleReach = from.angleReach;
    to.velLinearMin = from.velLinearMin;
    to.velLinearMax = from.velLinearMax;
    to.velAngularMin = from.velAngularMin;
    to.velAngularMax = from.velAngularMax;
    to.distProportionalTarget = from.distProportionalTarget;
    to.angleProportionalTarget = from.angleProportionalTarget;
}

// Builds a link from the description's speeds and the given placement but does not start it. The
// description is used without a test, so callers have to check Desc() first, as both callers do.
std::shared_ptr<bfsmLINK_INTERACTION> bfsmPLACE_HLD_STATE::MakeLink(const gsOBJ_PATH& placement, uint8_t snapFlags)
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    navPLACE_DESC place;
    // Resolved on a copy, so the caller's path is left as it was. If it has no matrix the link is
    // still made, with hasTarget false.
    gsOBJ_PATH resolved = placement;
    place.hasTarget = resolved.GetMatrix(place.target);
    place.snapFlags = snapFlags;
    place.velLinearMin = desc->velLinearMin;
    place.velLinearMax = desc->velLinearMax;
    place.distProportionalTarget = desc->distProportionalTarget;
    place.velAngularMin = desc->velAngularMin;
    place.velAngularMax = desc->velAngularMax;
    place.angleProportionalTarget = desc->angleProportionalTarget;
    auto link = std::make_shared<bfsmLINK_INTERACTION>(place, *this);
    link->GetLink().SetMode2D(desc->isMode2D);
    return link;
}

// Makes the handle this state's hold. A null handle changes nothing. The update mode and the
// remote mark are set before the handle enters the slot and starts; the lock setting and the shake
// follow the start.
void bfsmPLACE_HLD_STATE::SetCurrent(bool request, const std::shared_ptr<hoINTERACTION>& handle)
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    if (!handle || !desc)
        return;
    m_interaction = handle;
    handle->SetSpecialUpdate((desc->flags & bfsmHLD_SPECIAL_UPDATE) != 0);
    handle->SetRemote(!LocalPlayer());
    // The slot is overwritten whatever it held, since from here on Update and Exit compare it with
    // this handle.
    if (std::shared_ptr<hoINTERACTION>* slot = BodySlot())
        *slot = handle;
    handle->Start();
    handle->SetLockable(desc->canBeLocked);
    if (desc->isNeedShake || request)
        handle->Shake();
    // A rideable hold carries the character with its start placement (a
    // moving object's node, say) while it holds.
    if (desc->isRideable && m_start.GetKind() != gsOBJ_PATH::KIND_NONE)
        if (bfsmMOVER* mover = Mover())
            mover->StartRide(m_start, false);
}

bool bfsmPLACE_HLD_STATE::IsSync(bool recordSync) const
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    // Either side can ask for it: the record for a single attach, or the description for all of
    // them.
    return recordSync || (desc && (desc->flags & bfsmHLD_SYNC));
}

void bfsmPLACE_HLD_STATE::SendRecord(const std::shared_ptr<hoINTERACTION>& handle, bool attach, bool request)
{
    // Nothing goes out from a state that does not send, or for a handle that is missing or no
    // longer valid, so callers need not test these themselves.
    if (!SendsSync() || !handle || !handle->IsValid())
        return;
    auto record = std::make_unique<bfsmPLACE_HLD_SYNC>();
    record->interaction = handle;
    record->attach = attach;
    record->request = request;
    fsmRaiseChange(*this, std::move(record));
}

void bfsmPLACE_HLD_STATE::CreateInteraction()
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    // An interaction that already exists is kept; Exit clears it so that the next Enter can build
    // a new one.
    if (m_interaction || !desc || !data)
        return;
    // With neither constraint there is nothing to link to, and the state falls back to the default
    // hold target.
    if (!(desc->flags & (bfsmHLD_CONSTRAINT_ORIENT | bfsmHLD_CONSTRAINT_POS))) {
        m_interaction = GetDefaultHoldTarget();
        return;
    }
    gsOBJ_PATH start = m_start;
    m3dMATR frame;
    // A start path that is unset or cannot be resolved leaves the state without an interaction, so
    // the base Enter does not touch the slot.
    if (start.GetKind() == gsOBJ_PATH::KIND_NONE || !start.GetMatrix(frame))
        return;
    auto link = MakeLink(m_start, uint8_t(desc->flags & 0xFF));
    m_interaction = link;
    // The body takes the target's axes at once; position is left to the link or to the instant
    // snap below.
    if (link->IsValid() && (desc->flags & bfsmHLD_CONSTRAINT_ORIENT))
        TakeOrientation(*data, link->GetLink().GetTargetFrame());
    if (!(desc->flags & bfsmHLD_IGNORE_ANIM_TRAN))
        link->GetLink().Start();
    if (desc->isInstantSnap) {
        bfsmPOS_DIR place;
        place.position = HoldersMatrixRow(frame, 3);
        place.direction = HoldersMatrixRow(frame, 2);
        place.up = HoldersMatrixRow(frame, 1);
        // The record lives on the stack, so its address is good only during this call.
        SendEvent(bsmGetBfsmSetPosDirEventId(), &place);
    }
}

void bfsmPLACE_HLD_STATE::Enter()
{
    // The base puts the state's own link in the slot first. A stored handle then replaces it, and
    // a shared one replaces both.
    bfsmHOLDER_STATE::Enter();
    const bfsmPLACE_HLD_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (m_stored) {
        SetCurrent(false, m_stored);
        // A stored handle serves one entry only.
        m_stored.reset();
    }
    if (desc && data && (desc->flags & bfsmHLD_USE_SHARED_ITRC)) {
        // The interaction is taken out of the body data. If it is valid it is also remembered as
        // requested, so that Exit can hand it on to the next state.
        if (std::shared_ptr<hoINTERACTION> shared = data->states.interactions.Take()) {
            SetCurrent(false, shared);
            if (shared->IsValid())
                m_requested = shared;
        }
    } else if (desc && data && desc->isNeedShake && data->states.interactions.shared) {
        // A state that does not take over the shared interaction still shakes it when its
        // description asks for a shake.
        data->states.interactions.shared->Shake();
    }
}

void bfsmPLACE_HLD_STATE::Exit()
{
    // Has to come before m_requested is reset: this passes the cover to a following state with
    // "useSharedItrc".
    if (bfsmBODY_DATA* data = Data(); data && m_requested)
        data->states.interactions.shared = m_requested;
    // The base compares the slot with m_interaction, so the reset must wait until after this call,
    // or the slot would keep the old hold.
    bfsmHOLDER_STATE::Exit();
    m_interaction.reset();
    m_requested.reset();
    if (const auto* character = GetBody() ? dynamic_cast<const entENTITY*>(GetBody()->GetOwner()) : nullptr)
        hoOCCUPANCY_LIST::Get().RemoveEntity(character);
    // Ends the ride that SetCurrent may have started; the test is on the description alone, not on
    // whether a ride began.
    if (const bfsmPLACE_HLD_DESC* desc = Desc(); desc && desc->isRideable)
        if (bfsmMOVER* mover = Mover())
            mover->EndRide();
}

void bfsmPLACE_HLD_STATE::Update(float dt)
{
    bfsmHOLDER_STATE::Update(dt);
    // A change in the current hold goes out as a plain record, a change in the requested one as a
    // request and only from the local player.
    if (m_interaction && m_interaction->TakeChanged())
        SendRecord(m_interaction, false, false);
    if (m_requested && m_requested->TakeChanged() && LocalPlayer())
        SendRecord(m_requested, false, true);
}

bool bfsmPLACE_HLD_STATE::IsFinished()
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    // Without "waitReached" the state does not hold up anything. With it, an empty slot also
    // counts as finished, so a missing interaction cannot block the machine.
    if (!desc || !desc->waitReached)
        return true;
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    return !slot || !*slot || (*slot)->HasReached();
}

void bfsmPLACE_HLD_STATE::OnUpdateStatus()
{
    if (!m_interaction || !m_interaction->WantsPlacement())
        return;
    bfsmPLAYING_QUERY query;
    // The parent is asked whether its animation is playing, and the body's placement is passed on
    // only in that case.
    if (fsmSTATE* target = GetParent())
        target->Ask(query);
    if (query.playing)
        m_interaction->SetPlacement(BodyPlacement());
}

void bfsmPLACE_HLD_STATE::OnChangeApply(fsmSYNC_RECORD* record)
{
    // The receiving side of SendRecord. A record is handled as a request, as an attach or as a
    // plain replacement, tested in that order.
    const auto* change = dynamic_cast<const bfsmPLACE_HLD_SYNC*>(record);
    bfsmBODY_DATA* data = Data();
    const bfsmPLACE_HLD_DESC* desc = Desc();
    if (!change || !change->interaction || !data || !desc)
        return;
    const std::shared_ptr<hoINTERACTION>& received = change->interaction;
    if (change->request) {
        // Only a request: the local interaction stays; with
        // "isUseUpdateItrc2Snap" the character takes its place at the
        // requested cover while it holds nothing valid.
        data->states.interactions.second = received;
        std::shared_ptr<hoINTERACTION>* slot = BodySlot();
        // An interaction in the slot that is no longer valid does not count as holding.
        const bool holding = slot && *slot && (*slot)->IsValid();
        if (desc->isUseUpdateItrc2Snap && received->IsValid() && !holding) {
            auto* character =
                GetBody() ? dynamic_cast<entENTITY*>(const_cast<iaOBJECT*>(GetBody()->GetOwner())) : nullptr;
            received->Occupy(character, 0.0f);
        }
        return;
    }
    if (change->attach) {
        // The link itself is not sent. It is rebuilt here from the interaction's own placement, as
        // for a local attach; without a placement the record is dropped.
        bfsmATTACH_RECORD attach;
        if (!received->QueryPlacement(attach.placement))
            return;
        attach.interaction = received;
        attach.snapFlags = 0x22;
        OnAttach(&attach);
        return;
    }
    // The same interaction is not set again, since SetCurrent would start it a second time.
    if (!(m_interaction && m_interaction->IsSameAs(*received)))
        SetCurrent(false, received);
}

void bfsmPLACE_HLD_STATE::OnUpdatePlace(entENTITY* owner)
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    // Changes only the path. A link that already exists keeps its target, so the event has to
    // arrive before Enter to affect the hold. An empty name keeps the earlier start.
    if (desc && instance && desc->nameStartPoint.CStr()[0] != 0)
        m_start.SetByNodeName(instance, desc->nameStartPoint.CStr());
}

void bfsmPLACE_HLD_STATE::OnAttach(bfsmATTACH_RECORD* record)
{
    if (!record || !Desc())
        return;
    // Sends the interaction being attached to and not the link, because the receiver makes a link
    // of its own.
    if (IsSync(record->isSync) && record->interaction)
        SendRecord(record->interaction, true, false);
    std::shared_ptr<bfsmLINK_INTERACTION> link = MakeLink(record->placement, record->snapFlags);
    link->SetOwner(record->interaction);
    SetCurrent(false, link);
    // The attach replaces an earlier request, which Exit would otherwise still pass on as the
    // shared interaction.
    m_requested.reset();
}

void bfsmPLACE_HLD_STATE::OnAttachItrc(bfsmATTACH_ITRC_RECORD* record)
{
    if (!record)
        return;
    // A null interaction is ignored here, so the present hold continues and only the request below
    // may change.
    SetCurrent(record->request, record->interaction);
    if (record->interaction && record->interaction->IsValid()) {
        m_requested = record->interaction;
        // With sync on, a local player sends two records: this request and then the plain one at
        // the end.
        if (LocalPlayer())
            SendRecord(m_requested, false, true);
    } else if (!record->keep) {
        m_requested.reset();
    }
    if (IsSync(record->isSync))
        SendRecord(record->interaction, false, false);
}

void bfsmPLACE_HLD_STATE::OnEnterCover(hoHANDLE_LIST* list)
{
    std::shared_ptr<hoINTERACTION> cover = bfsmFirstCover(list);
    if (!cover)
        return;
    // Entering a cover both holds it and remembers it for the next state; an empty list changes
    // neither.
    m_requested = cover;
    SetCurrent(false, cover);
    if (LocalPlayer())
        SendRecord(m_requested, false, true);
}

void bfsmPLACE_HLD_STATE::OnSetItrc(hoHANDLE_LIST* list)
{
    std::shared_ptr<hoINTERACTION> cover = bfsmFirstCover(list);
    if (!cover)
        return;
    // Remembers the cover without holding it: the slot keeps its present interaction, and the
    // cover is handed on when the state exits.
    m_requested = cover;
    if (LocalPlayer())
        SendRecord(m_requested, false, true);
}

void bfsmPLACE_HLD_STATE::OnLeave()
{
    if (bfsmBODY_DATA* data = Data())
        data->states.interactions.Take();
}

// --- radial_hld ---------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmRADIAL_HLD_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gRadialHldMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmRADIAL_HLD_STATE;
        map.AddEventHandler(smtGetCmdUpdatePlaceHldEventId(), fsmBindEvent<S, &S::OnUpdatePlace>());
    });
}

void bfsmRADIAL_HLD_DESC::Load(psSECTION section, const char* label)
{
    bfsmBODY_STATE_DESC::Load(section, label);
    nameStartPoint = section.GetStringDef("nameStartPoint", nameStartPoint);
    nameTargetPoint = section.GetStringDef("nameTargetPoint", nameTargetPoint);
    // As in the place description, a missing key must leave the bit alone, which is why a plain
    // default would not do.
    if (section.HasKey("constraintOrient"))
        flags = section.GetBoolDef("constraintOrient", 0) != 0 ? flags | bfsmHLD_CONSTRAINT_ORIENT
                                                               : flags & ~bfsmHLD_CONSTRAINT_ORIENT;
    if (section.HasKey("constraintPos"))
        flags = section.GetBoolDef("constraintPos", 0) != 0 ? flags | bfsmHLD_CONSTRAINT_POS
                                                            : flags & ~bfsmHLD_CONSTRAINT_POS;
    distReach = section.GetFloatDef("distReach", distReach);
    angleReach = section.GetFloatDef("angleReach", angleReach);
    velLinearMax = section.GetFloatDef("velLinearMax", velLinearMax);
    velAngularMax = section.GetFloatDef("velAngularMax", velAngularMax);
    radiusSnap = section.GetFloatDef("radiusSnap", radiusSnap);
    angleArc = section.GetFloatDef("angleArc", angleArc);
}

void bfsmRADIAL_HLD_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // Field by field like the other descriptions, with unchecked casts: both sides must be radial
    // descriptions.
    const auto& from = static_cast<const bfsmRADIAL_HLD_DESC&>(source);
    auto& to = static_cast<bfsmRADIAL_HLD_DESC&>(destination);
    to.nameStartPoint = from.nameStartPoint;
    to.nameTargetPoint = from.nameTargetPoint;
    to.flags = from.flags;
    to.distReach = from.distReach;
    to.angleReach = from.angleReach;
    to.velLinearMax = from.velLinearMax;
    to.velAngularMax = from.velAngularMax;
    to.radiusSnap = from.radiusSnap;
    to.angleArc = from.angleArc;
}

void bfsmRADIAL_HLD_STATE::SetPlacements(const gsOBJ_PATH& start, const gsOBJ_PATH& target)
{
    m_start = start;
    m_target = target;
}

void bfsmRADIAL_HLD_STATE::OnUpdatePlace(entENTITY* owner)
{
    const bfsmRADIAL_HLD_DESC* desc = Desc();
    if (!desc)
        return;
    // The start is a node of the event's owner, the centre of the circle, while the target is a
    // node of the character's own instance. Each is set independently, and an empty name keeps the
    // old path.
    if (objINSTANCE* instance = owner ? owner->GetInstance() : nullptr; instance && desc->nameStartPoint.CStr()[0])
        m_start.SetByNodeName(instance, desc->nameStartPoint.CStr());
    if (objINSTANCE* own = GetBody() ? GetBody()->GetInstance() : nullptr; own && desc->nameTargetPoint.CStr()[0])
        m_target.SetByNodeName(own, desc->nameTargetPoint.CStr());
}

void bfsmRADIAL_HLD_STATE::CreateInteraction()
{
    const bfsmRADIAL_HLD_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (m_interaction || !desc || !data)
        return;
    if (!(desc->flags & (bfsmHLD_CONSTRAINT_ORIENT | bfsmHLD_CONSTRAINT_POS))) {
        m_interaction = GetDefaultHoldTarget();
        return;
    }
    m3dMATR centre, target;
    // Centre and target are both needed for a radius, so if either is missing no interaction is
    // made.
    if (m_start.GetKind() == gsOBJ_PATH::KIND_NONE || m_target.GetKind() == gsOBJ_PATH::KIND_NONE ||
        !m_start.GetMatrix(centre) || !m_target.GetMatrix(target))
        return;
    navPLACE_DESC place;
    place.snapFlags = desc->flags;
    place.velLinearMax = desc->velLinearMax;
    place.velAngularMax = desc->velAngularMax;
    m3dV v = HoldersMatrixRow(target, 3) - HoldersMatrixRow(centre, 3);
    // When both points coincide there is no direction to snap along. The link is then made without
    // a target.
    if (v.Normalize()) {
        // The snap point lies radiusSnap away from the centre towards the target. With the centre
        // at (0,0,0), the target at (3,0,0) and a radius of 2 it is (2,0,0).
        m3dV c = v * desc->radiusSnap;
        const m3dV snap = HoldersMatrixRow(centre, 3) + c;
        // The target's forward decides whether the character faces the centre or away from it. In
        // the example a forward of (-1,0,0) gives -2, so the facing is turned inwards. The snap
        // point was computed before the flip and stays on the same side.
        if (m3dV::Dot(HoldersMatrixRow(target, 2), c) < 0.0f) {
            c = c * -1.0f;
            SendEvent(bsmGetBfsmRadialHldDirInEventId());
        } else {
            SendEvent(bsmGetBfsmRadialHldDirOutEventId());
        }
        // On the centre itself the radius gives no facing: the way to the
        // target point does.
        m3dV forward = c;
        // Happens with a radius of 0, where the product above is 0 too, so the outward event has
        // been sent and the facing agrees with it.
        if (!forward.Normalize())
            forward = v;
        // Up comes from the centre's frame, so the character stands upright relative to that
        // object and not to its own pose.
        const m3dV up = HoldersMatrixRow(centre, 1);
        place.target.SetAxes(snap, nullptr, &up, &forward);
        place.hasTarget = true;
    }
    auto link = std::make_shared<bfsmLINK_INTERACTION>(place, *this);
    link->GetLink().Start();
    m_interaction = link;
    // Tested because the link may have no target; then the body's axes stay as they are.
    if (link->IsValid() && (desc->flags & bfsmHLD_CONSTRAINT_ORIENT))
        TakeOrientation(*data, link->GetLink().GetTargetFrame());
}

void bfsmAddPlaceHldKind(fsmSTATE_FACTORY& registry)
{
    // The name is the key under which the kind is found. State and description must belong
    // together, because the state casts its description to that class.
    registry.AddKind("place_hld", &NewPlaceHld, &NewPlaceHldDesc, &bfsmPLACE_HLD_DESC::Copy);
}

void bfsmAddRadialHldKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("radial_hld", &NewRadialHld, &NewRadialHldDesc, &bfsmRADIAL_HLD_DESC::Copy);
}

void bfsmAddLineHldKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("line_hld", &NewLineHld, &NewLineHldDesc, &bfsmLINE_HLD_DESC::Copy);
}

void bfsmAddPosSyncKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("pos_sync", &NewPosSync, &NewPosSyncDesc, &bfsmPOS_SYNC_DESC::Copy);
}
