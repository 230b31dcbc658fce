/*
 * Layers the base's duties over an action state by holding a bfsmBASE_DUTIES and passing it the
 * parameters found in the description. DescriptionChanged has to run before the other calls, since
 * they hand over the pointer it keeps; with a null pointer the duties that need parameters do
 * nothing.
 */
#include "engine/body/bsm_base_action.h"

#include "engine/ps/ps_section.h"

namespace {

fsmEVENT_MAP* gBaseActionMap = nullptr;

}   // namespace

const fsmEVENT_MAP* bfsmBASE_ACTION_DESC::ClassEventMap()
{
    return fsmBuildClassEventMap(gBaseActionMap, &bfsmACTION_DESC::ClassEventMap, &bfsmBASE_DUTIES::AddHandlers);
}

void bfsmBASE_ACTION_DESC::Load(psSECTION section, const char* label)
{
    bfsmACTION_DESC::Load(section, label);
    Read(section);
}

void bfsmBASE_ACTION_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    bfsmACTION_DESC::Copy(source, destination);
    const auto* from = dynamic_cast<const bfsmBASE_ACTION_DESC*>(&source);
    auto* to = dynamic_cast<bfsmBASE_ACTION_DESC*>(&destination);
    if (from && to)
        to->CopyFrom(*from);
}

void bfsmBASE_ACTION_STATE::DescriptionChanged()
{
    bfsmACTION_STATE::DescriptionChanged();
    m_params = bfsmBaseParamsOf(*this);
}

void bfsmBASE_ACTION_STATE::Enter()
{
    bfsmACTION_STATE::Enter();
    m_duties.Enter(*this, Params());
}

void bfsmBASE_ACTION_STATE::Exit()
{
    // The duties leave first, while the action state has not yet run its own Exit.
    m_duties.Exit(*this, Params());
    bfsmACTION_STATE::Exit();
}

void bfsmBASE_ACTION_STATE::Update(float dt)
{
    bfsmACTION_STATE::Update(dt);
    m_duties.Update(*this, Params());
}

void bfsmBASE_ACTION_STATE::ApplyFrame()
{
    bfsmACTION_STATE::ApplyFrame();
    m_duties.ApplyFrame(*this, Params());
}

bool bfsmBASE_ACTION_STATE::Poll()
{
    const bool fired = bfsmACTION_STATE::Poll();
    // The duties' poll stands left of the ||, so it runs even when the action has fired; swapped,
    // a true result would skip its events.
    return m_duties.Poll(*this) || fired;
}
