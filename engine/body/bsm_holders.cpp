#include "engine/body/bsm_holders.h"

#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_commands.h"
#include "engine/body/bsm_event_ids.h"
#include "engine/body/bsm_floor_ho.h"
#include "engine/body/bsm_packed.h"
#include "engine/body/bsm_part_lists.h"
#include "engine/fsm/fsm_event_ids.h"
#include "engine/fsm/fsm_factory.h"
#include "engine/m3d/m3d_box.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_scene.h"
#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gLineHldMap = nullptr;
fsmEVENT_MAP* gPlaceHldMap = nullptr;
fsmEVENT_MAP* gRadialHldMap = nullptr;

fsmSTATE* NewPlaceHld() { return new bfsmPLACE_HLD_STATE(); }
fsmSTATE_DESC* NewPlaceHldDesc() { return new bfsmPLACE_HLD_DESC(); }
fsmSTATE* NewRadialHld() { return new bfsmRADIAL_HLD_STATE(); }
fsmSTATE_DESC* NewRadialHldDesc() { return new bfsmRADIAL_HLD_DESC(); }

m3dV MatrixRow(const m3dMATR& m, int r) { return m3dV{m.m[r][0], m.m[r][1], m.m[r][2]}; }

// The axes of a link's target frame into the body: forward as the aim
// direction, up as the up axis.
void TakeOrientation(bfsmBODY_DATA& data, const m3dMATR& frame)
{
    data.states.aimDirection = MatrixRow(frame, 2);
    data.move.up = MatrixRow(frame, 1);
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
    const float along = length > 0.0f ? m3dV::Dot(point - m_begin, direction) / length : 0.0f;
    uint32_t bits = 0;
    if (along <= m_marginBegin)
        bits |= LIMIT_BEGIN;
    if (along >= length - m_marginEnd)
        bits |= LIMIT_END;
    bits |= bits == 0 ? INSIDE : OUTSIDE;
    return bits;
}

m3dV bfsmLINE_INTERACTION::Place(const m3dV& point) const
{
    if (!m_projected)
        return point;
    const m3dV direction = m_end - m_begin;
    const float square = m3dV::Dot(direction, direction);
    if (square <= 0.0f)
        return m_begin;
    const float t = std::clamp(m3dV::Dot(point - m_begin, direction) / square, 0.0f, 1.0f);
    return m_begin + direction * t;
}

// --- the object link as interaction -------------------------------------------------------------

m3dMATR bfsmLINK_MOVER::GetPlacement() const
{
    m3dMATR placement;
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
    if (objINSTANCE* instance = m_body ? m_body->GetInstance() : nullptr)
        instance->SetMatrix(placement);
    if (m_data) {
        m_data->move.position = MatrixRow(placement, 3);
        m_data->move.forward = MatrixRow(placement, 2);
    }
}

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
    bfsmMOVER* mover = Mover();
    return mover ? &mover->interaction : nullptr;
}

void bfsmHOLDER_STATE::Enter()
{
    bfsmBODY_STATE::Enter();
    CreateInteraction();
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    if (slot && m_interaction && *slot != m_interaction)
        *slot = m_interaction;
}

void bfsmHOLDER_STATE::Exit()
{
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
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
    if (!desc || !m_begin.GetPosition(begin) || !m_end.GetPosition(end))
        return;
    m_interaction =
        std::make_shared<bfsmLINE_INTERACTION>(begin, end, desc->isProjected, desc->marginBegin, desc->marginEnd);
    m_marginSide = 0;
}

bool bfsmLINE_HLD_STATE::Poll()
{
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
        along = m3dV::Dot(ComputeLookFrame().forward, direction) > 0.0f;
    }
    const uint32_t bits = line->GetLimitBits(InstancePosition());
    bool raised = false;
    if ((bits & bfsmLINE_INTERACTION::LIMIT_BEGIN) && (!desc->checkDir || !along) && desc->eventLimBegin.IsValid()) {
        SendEvent(desc->eventLimBegin);
        raised = true;
    }
    if ((bits & bfsmLINE_INTERACTION::LIMIT_END) && (!desc->checkDir || along) && desc->eventLimEnd.IsValid()) {
        SendEvent(desc->eventLimEnd);
        raised = true;
    }
    const int32_t side = (bits & bfsmLINE_INTERACTION::INSIDE) ? 1 : ((bits & bfsmLINE_INTERACTION::OUTSIDE) ? -1 : 0);
    if (side != m_marginSide) {
        m_marginSide = side;
        SendEvent(side == 1 ? bsmGetLineHldInsideMarginEventId() : bsmGetLineHldOutsideMarginEventId());
    }
    return raised;
}

// --- pos_sync -----------------------------------------------------------------------------------

void bfsmPOS_SYNC_REC::Write(ds::BIT_STREAM& stream) const
{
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
    const m3dV f = bfsmReadPackedUnit(stream);
    const m3dV u = bfsmReadPackedUnit(stream);
    if (stream.IsOverflow())
        return false;
    position = m3dV{std::clamp(read.x, box.min.x, box.max.x), std::clamp(read.y, box.min.y, box.max.y),
                    std::clamp(read.z, box.min.z, box.max.z)};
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

m3dMATR bfsmPOS_SYNC_STATE::InstanceMatrix() const
{
    m3dMATR matrix;
    if (objINSTANCE* instance = GetBody() ? GetBody()->GetInstance() : nullptr) {
        instance->GetMatrix(matrix);
        return matrix;
    }
    matrix.SetIdentity();
    if (const bfsmBODY_DATA* data = Data())
        matrix.SetAxes(data->move.position, nullptr, &data->move.up, &data->move.forward);
    return matrix;
}

void bfsmPOS_SYNC_STATE::Enter()
{
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    if (bfsmBODY_DATA* data = Data(); data && m_interaction && slot && !(*slot && (*slot)->IsValid())) {
        const m3dMATR matrix = InstanceMatrix();
        data->states.placement = matrix;
        data->states.aimDirection = m3dV{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
        data->move.up = m3dV{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    }
    bfsmHOLDER_STATE::Enter();
}

void bfsmPOS_SYNC_STATE::CreateInteraction()
{
    if (!m_dirty || !Data())
        return;
    Data()->states.placement = InstanceMatrix();
    // The held placement is the constraint: a placement interaction of the
    // body's own (none that synchronises its owner's yet).
    m_interaction = std::make_shared<hoINTERACTION>();
}

std::unique_ptr<bfsmPOS_SYNC_REC> bfsmPOS_SYNC_STATE::MakeRecord() const
{
    if (!Data())
        return nullptr;
    const m3dMATR matrix = InstanceMatrix();
    auto record = std::make_unique<bfsmPOS_SYNC_REC>();
    record->position = m3dV{matrix.m[3][0], matrix.m[3][1], matrix.m[3][2]};
    record->forward = m3dV{matrix.m[2][0], matrix.m[2][1], matrix.m[2][2]};
    record->up = m3dV{matrix.m[1][0], matrix.m[1][1], matrix.m[1][2]};
    if (!record->forward.Normalize() || !record->up.Normalize())
        return nullptr;
    return record;
}

bool bfsmPOS_SYNC_STATE::OnCollectUpdate(fsmUPDATE_COLLECTION* collection)
{
    if (!collection)
        return false;
    collection->record = MakeRecord();
    return collection->record != nullptr;
}

void bfsmPOS_SYNC_STATE::OnSyncUpdate(fsmSYNC_RECORD* record)
{
    const auto* sync = dynamic_cast<const bfsmPOS_SYNC_REC*>(record);
    bfsmBODY_DATA* data = Data();
    if (!sync || !data || !m_interaction)
        return;
    data->states.aimDirection = sync->forward;
    data->move.up = sync->up;
    data->states.placement.SetLookDir(sync->position, sync->forward, sync->up);
}

// --- place_hld ----------------------------------------------------------------------------------

const fsmEVENT_MAP* bfsmPLACE_HLD_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gPlaceHldMap, &bfsmBODY_STATE_DESC::ClassEventMap, [](fsmEVENT_MAP& map) {
        using S = bfsmPLACE_HLD_STATE;
        map.AddEventHandler(smtGetCmdUpdatePlaceHldEventId(), fsmBindEvent<S, &S::OnUpdatePlace>());
        map.AddEventHandler(bsmGetActionAttachEventId(), fsmBindEvent<S, &S::OnAttach>());
        map.AddEventHandler(bsmGetActionAttachItrcEventId(), fsmBindEvent<S, &S::OnAttachItrc>());
        map.AddEventHandler(bsmGetHideoutEnterEventId(), fsmBindEvent<S, &S::OnEnterCover>());
        map.AddEventHandler(bsmGetHideoutLeaveEventId(), fsmBindEvent<S, &S::OnLeave>());
        map.AddEventHandler(bsmGetFloorHideoutSetItrcEventId(), fsmBindEvent<S, &S::OnSetItrc>());
        map.AddEventHandler(bsmGetHideoutStoreHoItrcEventId(), fsmBindEvent<S, &S::OnStore>());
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

std::shared_ptr<bfsmLINK_INTERACTION> bfsmPLACE_HLD_STATE::MakeLink(const gsOBJ_PATH& placement, uint8_t snapFlags)
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    navPLACE_DESC place;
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

void bfsmPLACE_HLD_STATE::SetCurrent(bool /*request*/, const std::shared_ptr<hoINTERACTION>& handle)
{
    if (!handle)
        return;
    m_interaction = handle;
    if (std::shared_ptr<hoINTERACTION>* slot = BodySlot())
        *slot = handle;
    if (auto* link = dynamic_cast<bfsmLINK_INTERACTION*>(handle.get()))
        link->GetLink().Start();
}

void bfsmPLACE_HLD_STATE::CreateInteraction()
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (m_interaction || !desc || !data)
        return;
    if (!(desc->flags & (bfsmHLD_CONSTRAINT_ORIENT | bfsmHLD_CONSTRAINT_POS))) {
        m_interaction = GetDefaultHoldTarget();
        return;
    }
    gsOBJ_PATH start = m_start;
    m3dMATR frame;
    if (start.GetKind() == gsOBJ_PATH::KIND_NONE || !start.GetMatrix(frame))
        return;
    auto link = MakeLink(m_start, uint8_t(desc->flags & 0xFF));
    m_interaction = link;
    if (link->IsValid() && (desc->flags & bfsmHLD_CONSTRAINT_ORIENT))
        TakeOrientation(*data, link->GetLink().GetTargetFrame());
    if (!(desc->flags & bfsmHLD_IGNORE_ANIM_TRAN))
        link->GetLink().Start();
    if (desc->isInstantSnap) {
        bfsmPOS_DIR place;
        place.position = MatrixRow(frame, 3);
        place.direction = MatrixRow(frame, 2);
        place.up = MatrixRow(frame, 1);
        SendEvent(bsmGetBfsmSetPosDirEventId(), &place);
    }
}

void bfsmPLACE_HLD_STATE::Enter()
{
    bfsmHOLDER_STATE::Enter();
    const bfsmPLACE_HLD_DESC* desc = Desc();
    bfsmBODY_DATA* data = Data();
    if (m_stored) {
        SetCurrent(false, m_stored);
        m_stored.reset();
    }
    if (desc && data && (desc->flags & bfsmHLD_USE_SHARED_ITRC)) {
        if (std::shared_ptr<hoINTERACTION> shared = data->states.interactions.Take()) {
            SetCurrent(false, shared);
            if (shared->IsValid())
                m_requested = shared;
        }
    }
}

void bfsmPLACE_HLD_STATE::Exit()
{
    if (bfsmBODY_DATA* data = Data(); data && m_requested)
        data->states.interactions.shared = m_requested;
    bfsmHOLDER_STATE::Exit();
    m_interaction.reset();
    m_requested.reset();
}

void bfsmPLACE_HLD_STATE::Update(float dt)
{
    bfsmHOLDER_STATE::Update(dt);
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    if (auto* link = dynamic_cast<bfsmLINK_INTERACTION*>(m_interaction.get()); link && slot && *slot == m_interaction)
        link->GetLink().Update(dt);
}

bool bfsmPLACE_HLD_STATE::IsFinished()
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    if (!desc || !desc->waitReached)
        return true;
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    const auto* link = slot ? dynamic_cast<const bfsmLINK_INTERACTION*>(slot->get()) : nullptr;
    return !link || link->GetLink().HasReached();
}

void bfsmPLACE_HLD_STATE::OnUpdatePlace(entENTITY* owner)
{
    const bfsmPLACE_HLD_DESC* desc = Desc();
    objINSTANCE* instance = owner ? owner->GetInstance() : nullptr;
    if (desc && instance && desc->nameStartPoint.CStr()[0] != 0)
        m_start.SetByNodeName(instance, desc->nameStartPoint.CStr());
}

void bfsmPLACE_HLD_STATE::OnAttach(bfsmATTACH_RECORD* record)
{
    if (!record || !Desc())
        return;
    SetCurrent(false, MakeLink(record->placement, record->snapFlags));
    m_requested.reset();
}

void bfsmPLACE_HLD_STATE::OnAttachItrc(bfsmATTACH_ITRC_RECORD* record)
{
    if (!record)
        return;
    SetCurrent(record->request, record->interaction);
    if (record->interaction && record->interaction->IsValid())
        m_requested = record->interaction;
    else if (!record->keep)
        m_requested.reset();
}

void bfsmPLACE_HLD_STATE::OnEnterCover(hoHANDLE_LIST* list)
{
    std::shared_ptr<hoINTERACTION> cover = bfsmFirstCover(list);
    if (!cover)
        return;
    m_requested = cover;
    SetCurrent(false, cover);
}

void bfsmPLACE_HLD_STATE::OnSetItrc(hoHANDLE_LIST* list)
{
    if (std::shared_ptr<hoINTERACTION> cover = bfsmFirstCover(list))
        m_requested = cover;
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
    if (m_start.GetKind() == gsOBJ_PATH::KIND_NONE || m_target.GetKind() == gsOBJ_PATH::KIND_NONE ||
        !m_start.GetMatrix(centre) || !m_target.GetMatrix(target))
        return;
    navPLACE_DESC place;
    place.snapFlags = desc->flags;
    place.velLinearMax = desc->velLinearMax;
    place.velAngularMax = desc->velAngularMax;
    m3dV v = MatrixRow(target, 3) - MatrixRow(centre, 3);
    if (v.Normalize()) {
        m3dV c = v * desc->radiusSnap;
        const m3dV snap = MatrixRow(centre, 3) + c;
        if (m3dV::Dot(MatrixRow(target, 2), c) < 0.0f) {
            c = c * -1.0f;
            SendEvent(bsmGetBfsmRadialHldDirInEventId());
        } else {
            SendEvent(bsmGetBfsmRadialHldDirOutEventId());
        }
        // On the centre itself the radius gives no facing: the way to the
        // target point does.
        m3dV forward = c;
        if (!forward.Normalize())
            forward = v;
        const m3dV up = MatrixRow(centre, 1);
        place.target.SetAxes(snap, nullptr, &up, &forward);
        place.hasTarget = true;
    }
    auto link = std::make_shared<bfsmLINK_INTERACTION>(place, *this);
    link->GetLink().Start();
    m_interaction = link;
    if (link->IsValid() && (desc->flags & bfsmHLD_CONSTRAINT_ORIENT))
        TakeOrientation(*data, link->GetLink().GetTargetFrame());
}

void bfsmRADIAL_HLD_STATE::Update(float dt)
{
    bfsmHOLDER_STATE::Update(dt);
    std::shared_ptr<hoINTERACTION>* slot = BodySlot();
    if (auto* link = dynamic_cast<bfsmLINK_INTERACTION*>(m_interaction.get()); link && slot && *slot == m_interaction)
        link->GetLink().Update(dt);
}

void bfsmAddPlaceHldKind(fsmSTATE_FACTORY& registry)
{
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
