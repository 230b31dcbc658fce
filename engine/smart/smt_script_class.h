// The declarations of the smart objects' script classes. A description's
// class chain starts at a root class, which alone gets them; the classes
// derived from it (each "sslObj" in a description chain) inherit them.
//
// Every root: the natives "Abort()", "IsOccupied(void) : bool",
// "GetClientId(void) : int", "MPSendEvent(clientId : int, name : string,
// args : params)", the stored members "dbgName" (string) and "owner"
// (object), the events "OnInit" and "OnDenyEnterSmt".
// A single's root adds the members "user" and "group", the ownership and
// logic-sync natives ("RequestOwnership (nameAction : string) : int" ...
// "EnableLogicSync (isOn : bool)") and the events of its user and logic
// ("OnOwnershipGranted" ... "OnAbortSmt").
// A group's root adds "SubSmt(name : string) : object", "GetSubSmtCount() :
// int", "GetSubSmt(idx : int) : object", "ForceLogicSync (stateSync : int,
// isNetSync : bool := false)" and the events "OnLogicSyncStart",
// "OnLogicSyncStop" and "OnUpdate".
//
// Each native runs on the smart object that owns the script object; called
// with fewer arguments than it takes it does nothing (a result stays 0 or
// null). An ownership native naming an action the object does not know
// answers smtAUTH_DENIED and changes nothing.
//
// Main thread only.
#pragma once

#include "engine/ssl/ssl_obj_ref.h"

// An event is declared only when the class has none of that name; a
// declaration the script system refuses is left out.
void smtDeclareRootClass(const sslCLASS_REF& cls);
void smtDeclareSingleRootClass(const sslCLASS_REF& cls);
void smtDeclareGroupRootClass(const sslCLASS_REF& cls);
