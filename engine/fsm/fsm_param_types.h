// Event parameter records that scripts pass with state-machine events.
//
// Scripts hold them through shared handles (ds/ds_handle.h) of the value
// types "refFSM_PARAM", "refEVENT_CB_PARAM" and "refTIMER_PARAM", bound to
// the script type names "fsmPARAM", "EVENT_CB_PARAM" and "TIMER_PARAM" by
// fsmRegisterFsmTypes. Each value reads as "undef".
//
// TIMER_PARAM has the fields "time" (float; negative: the timer's own
// duration) and "nameTag" (string id; null: any timer), and the function
// "ref_New" (a new record with the defaults). Refused accesses answer false
// and log the reason: "EH<dsDATA>: property '%s' not found", "EH<dsDATA>:
// property '%s' write in RO object", "EH<dsDATA>: func '%s' not found".
#pragma once

#include "engine/ds/ds_data.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_strid.h"

struct fsmPARAM {};
struct EVENT_CB_PARAM {};
struct TIMER_PARAM {
    float time = -1.0f;
    dsSTRID nameTag;
};

namespace ds_data {

template <>
struct REF_TRAITS<fsmPARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refFSM_PARAM";
};

template <>
struct REF_TRAITS<EVENT_CB_PARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refEVENT_CB_PARAM";
};

template <>
struct REF_TRAITS<TIMER_PARAM> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refTIMER_PARAM";

    static bool HasFunction(dsSTRID name);
    static bool HasProperty(dsSTRID name);
    static bool CallFunction(dsSTRID name, REF_TYPE<TIMER_PARAM>& handle, dsDATA* arguments, int count, dsDATA* result);
    static bool GetProperty(dsSTRID name, const REF_TYPE<TIMER_PARAM>& handle, dsDATA* out);
    static bool SetProperty(dsSTRID name, REF_TYPE<TIMER_PARAM>& handle, const dsDATA* value);
};

}   // namespace ds_data

// The value types, registered in the type table on first call.
const dsDATA_TYPE& fsmGetParamType();
const dsDATA_TYPE& fsmGetEventCbParamType();
const dsDATA_TYPE& fsmGetTimerParamType();

// A value holding `handle` (empty for an empty handle).
dsDATA fsmMakeTimerParamValue(const ds_data::REF_TYPE<TIMER_PARAM>& handle);
// The record a value holds; null when it holds none of this type.
TIMER_PARAM* fsmTimerParamFromValue(const dsDATA& value);
