#include "engine/body/bsm_holders.h"

#include <algorithm>

#include "engine/actor/ent_entity.h"
#include "engine/body/bsm_body.h"
#include "engine/body/bsm_event_ids.h"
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

const std::shared_ptr<hoINTERACTION>& bfsmEmptyInteraction()
{
    static const std::shared_ptr<hoINTERACTION> empty = std::make_shared<hoINTERACTION>();
    return empty;
}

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
        *slot = bfsmEmptyInteraction();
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

void bfsmAddLineHldKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("line_hld", &NewLineHld, &NewLineHldDesc, &bfsmLINE_HLD_DESC::Copy);
}

void bfsmAddPosSyncKind(fsmSTATE_FACTORY& registry)
{
    registry.AddKind("pos_sync", &NewPosSync, &NewPosSyncDesc, &bfsmPOS_SYNC_DESC::Copy);
}
