// The script type "refGSI_CONTEXT": context handles as values, with the
// methods scripts call on them.
#include "engine/ds/ds_ref_vector.h"
#include "engine/input/gsi_context.h"

namespace {

// A method whose function takes the object first.
template <bool isConst, class R, class... A>
using CONTEXT_METHOD = ds_data_call::FreeHandler<isConst, gsiCONTEXT, R, A...>;

// The functions from here on take the context as their first parameter because the handler type
// passes the object there; an unknown command name is dealt with in gsiCONTEXT, not here.
void DisableCmd(gsiCONTEXT& context, dsSTRID command, bool disable) { context.DisableCmd(command, disable); }
void Activate(gsiCONTEXT& context, bool active) { context.Activate(active); }
bool IsActive(gsiCONTEXT& context) { return context.IsActive(); }
void ClearInput(gsiCONTEXT& context) { context.ClearInput(); }
int GetDeviceCount(gsiCONTEXT& context) { return context.GetDeviceCount(); }
dsSTRID GetFocusDeviceType(gsiCONTEXT& context) { return context.GetFocusDeviceKind(); }

// Sets only the flag that Start tests. It begins as false, so StartVibration has no effect until a
// script enables vibration; disabling does not end a preset that is already running.
void EnableVibration(gsiCONTEXT& context, bool enabled) { context.GetVibration().Enable(enabled); }

void PauseAllVibration(gsiCONTEXT& context, bool paused) { context.GetVibration().Pause(paused); }

void StartVibration(gsiCONTEXT& context, dsSTRID preset) { context.GetVibration().Start(preset); }

// Turns the name list into a script vector of string-id values in the same order. An index outside
// the entries gives an empty vector, so a script needs no range check first.
dsREF_VECTOR::REF GetDeviceLayouts(gsiCONTEXT& context, int index, dsSTRID contextName)
{
    dsREF_VECTOR::REF names = dsREF_VECTOR::REF::Create();
    for (const dsSTRID& name : context.GetDeviceLayouts(index, contextName)) {
        dsDATA value;
        value.AssignStrId(name);
        names->Append(value);
    }
    return names;
}

// The handlers of the method table; the table does not own them.
struct CONTEXT_METHODS {
    // After the const flag come the return type and the script's parameters, without the context;
    // they have to match the function whose address is given.
    CONTEXT_METHOD<false, void, dsSTRID, bool> disableCmd{&DisableCmd};
    CONTEXT_METHOD<false, void, bool> activate{&Activate};
    CONTEXT_METHOD<true, bool> isActive{&IsActive};
    CONTEXT_METHOD<false, void> clearInput{&ClearInput};
    CONTEXT_METHOD<false, int> getDeviceCount{&GetDeviceCount};
    CONTEXT_METHOD<false, dsREF_VECTOR::REF, int, dsSTRID> getDeviceLayouts{&GetDeviceLayouts};
    CONTEXT_METHOD<true, dsSTRID> getFocusDeviceType{&GetFocusDeviceType};
    CONTEXT_METHOD<false, void, bool> enableVibration{&EnableVibration};
    CONTEXT_METHOD<false, void, bool> pauseAllVibration{&PauseAllVibration};
    CONTEXT_METHOD<false, void, dsSTRID> startVibration{&StartVibration};
};

int RegisterContextType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<gsiCONTEXT::REF>;
    const int index = TYPE::Register();
    // Static because the method table is given only the addresses of these handlers, which must
    // stay valid after this function returns.
    static const CONTEXT_METHODS methods;
    auto& table = ds_data::RefMethods<gsiCONTEXT>();
    table.Add(dsSTRID("DisableCmd"), &methods.disableCmd);
    table.Add(dsSTRID("Activate"), &methods.activate);
    table.Add(dsSTRID("IsActive"), &methods.isActive);
    table.Add(dsSTRID("ClearInput"), &methods.clearInput);
    table.Add(dsSTRID("GetDeviceCount"), &methods.getDeviceCount);
    table.Add(dsSTRID("GetDeviceLayouts"), &methods.getDeviceLayouts);
    table.Add(dsSTRID("GetFocusDeviceType"), &methods.getFocusDeviceType);
    table.Add(dsSTRID("EnableVibration"), &methods.enableVibration);
    table.Add(dsSTRID("PauseAllVibration"), &methods.pauseAllVibration);
    table.Add(dsSTRID("StartVibration"), &methods.startVibration);
    return index;
}

}   // namespace

const dsDATA_TYPE& gsiGetRefContextType()
{
    // The initialiser runs on the first call only, so the methods are in the table before a caller
    // gets the type and are not added twice.
    static const int index = RegisterContextType();
    (void)index;
    return ds_data::dsDATA_TYPE_IMPL<gsiCONTEXT::REF>::Instance();
}
