/*
 * Registers the "logger" kind with a factory: functions that make the state and its description,
 * and the description's own loading and copying.
 */
#include "engine/fsm/fsm_logger.h"

#include "engine/fsm/fsm_factory.h"
#include "engine/ps/ps_section.h"

namespace {

fsmSTATE* NewLogger() { return new fsmLOGGER(); }
fsmSTATE_DESC* NewLoggerDesc() { return new fsmLOGGER_DESC(); }

}   // namespace

void fsmLOGGER_DESC::Load(psSECTION section, const char* /*label*/)
{
    // The present value goes in as the default, so a text set before Load can outlast a missing
    // key.
    activateMsg = section.GetStringDef("activateMsg", activateMsg);
    deactivateMsg = section.GetStringDef("deactivateMsg", deactivateMsg);
}

void fsmLOGGER_DESC::Copy(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination)
{
    // The casts are unchecked: both descriptions must be of this kind.
    const auto& from = static_cast<const fsmLOGGER_DESC&>(source);
    auto& to = static_cast<fsmLOGGER_DESC&>(destination);
    to.activateMsg = from.activateMsg;
    to.deactivateMsg = from.deactivateMsg;
}

void fsmAddLoggerKind(fsmSTATE_FACTORY& factory)
{
    factory.AddKind("logger", &NewLogger, &NewLoggerDesc, &fsmLOGGER_DESC::Copy);
}
