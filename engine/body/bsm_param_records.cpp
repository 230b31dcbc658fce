/*
 * Describes four parameter records to the data system, so that their fields can be read and
 * written by name through dsDATA. Each accessor binds one field; RegisteredType enters them in the
 * record's property table on first use and returns the type's instance. bsmRegisterParamRecords
 * then hands these types to the state machines' properties, together with a function that finds
 * the record in a value, and to the script system if there is one.
 */
#include "engine/body/bsm_param_records.h"

#include <initializer_list>
#include <mutex>

#include "engine/fsm/fsm_prop.h"
#include "engine/ssl/ssl_system.h"

namespace {

// One accessor per property, naming its field; the tables keep pointers to
// these for the program's life.

template <class T, dsSTRING T::*FIELD>
class STRING_PROPERTY final : public ds_data::REF_PROPERTY<T> {
public:
    // The member pointer is a template argument, so the accessor holds no data and one constant
    // object serves all records of type T.
    void Get(const T* record, dsDATA* out) const override { out->AssignString(record->*FIELD); }
    bool Set(T* record, const dsDATA* value) const override
    {
        // Stores whatever the conversion yields and answers true, so the result tells the caller
        // nothing about the value's kind.
        record->*FIELD = value->AsString();
        return true;
    }
};

template <class T, sslOBJ_REF T::*FIELD>
class OBJECT_PROPERTY final : public ds_data::REF_PROPERTY<T> {
public:
    void Get(const T* record, dsDATA* out) const override { dsDataFromObjectRef(*out, record->*FIELD); }
    bool Set(T* record, const dsDATA* value) const override
    {
        record->*FIELD = value->ToSslRef();
        return true;
    }
};

template <class T, dsSTRID T::*FIELD>
class STRID_PROPERTY final : public ds_data::REF_PROPERTY<T> {
public:
    void Get(const T* record, dsDATA* out) const override { out->AssignStrId(record->*FIELD); }
    bool Set(T* record, const dsDATA* value) const override
    {
        record->*FIELD = value->AsStrId();
        return true;
    }
};

const STRING_PROPERTY<fsmLOOK_AT_PARAM, &fsmLOOK_AT_PARAM::mode> kLookAtMode;
const STRING_PROPERTY<fsmLOOK_AT_PARAM, &fsmLOOK_AT_PARAM::trk> kLookAtTrk;
const OBJECT_PROPERTY<fsmEVENT_SET_OWNER_PARAM, &fsmEVENT_SET_OWNER_PARAM::owner> kSetOwnerOwner;
const STRID_PROPERTY<fsmHIT_PARAM, &fsmHIT_PARAM::type> kHitType;
const STRID_PROPERTY<fsmHIT_PARAM, &fsmHIT_PARAM::kind> kHitKind;
const STRING_PROPERTY<fsmLIPSYNC_PARAM, &fsmLIPSYNC_PARAM::soundName> kLipSyncSoundName;

template <class T>
struct PROPERTY {
    const char* name;
    const ds_data::REF_PROPERTY<T>* accessor;
};

// The value type of T, its property table filled and its type index taken
// on the first call.
template <class T>
const dsDATA_TYPE& RegisteredType(std::initializer_list<PROPERTY<T>> properties)
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<ds_data::REF_TYPE<T>>;
    // Each T gets its own flag, so the four types register independently. Threads racing for the
    // same type wait until its table is filled, and the list passed by later calls is ignored.
    static std::once_flag once;
    // The capture copies only the list's view, not its array. That suffices because call_once runs
    // the lambda before the caller's braced list is destroyed.
    std::call_once(once, [properties] {
        for (const PROPERTY<T>& property : properties)
            ds_data::RefProperties<T>().Add(dsSTRID(property.name), property.accessor);
        TYPE::Register();
    });
    return TYPE::Instance();
}

template <class T>
void* RecordOf(const dsDATA& value)
{
    // Gives every record type the same void* signature, so one registration call accepts them all.
    return bsmParamRecordOf<T>(value);
}

}   // namespace

const dsDATA_TYPE& bsmLookAtParamType()
{
    return RegisteredType<fsmLOOK_AT_PARAM>({{"mode", &kLookAtMode}, {"trk", &kLookAtTrk}});
}

const dsDATA_TYPE& bsmSetOwnerParamType()
{
    return RegisteredType<fsmEVENT_SET_OWNER_PARAM>({{"owner", &kSetOwnerOwner}});
}

const dsDATA_TYPE& bsmHitParamType()
{
    // The name is the lookup key and the accessor picks the field: setting "kind" goes through
    // kHitKind and writes fsmHIT_PARAM::kind.
    return RegisteredType<fsmHIT_PARAM>({{"type", &kHitType}, {"kind", &kHitKind}});
}

const dsDATA_TYPE& bsmLipSyncParamType()
{
    return RegisteredType<fsmLIPSYNC_PARAM>({{"soundName", &kLipSyncSoundName}});
}

void bsmRegisterParamRecords()
{
    propAddFsmRecordType(bsmLookAtParamType(), &RecordOf<fsmLOOK_AT_PARAM>);
    propAddFsmRecordType(bsmSetOwnerParamType(), &RecordOf<fsmEVENT_SET_OWNER_PARAM>);
    propAddFsmRecordType(bsmHitParamType(), &RecordOf<fsmHIT_PARAM>);
    propAddFsmRecordType(bsmLipSyncParamType(), &RecordOf<fsmLIPSYNC_PARAM>);
    // The script system must exist before this call for the names below to be registered; without
    // it only the state machines' half is done.
    if (sslSystem* system = sslGetSystem()) {
        system->RegisterType(dsSTRID("fsmLOOK_AT_PARAM"), &bsmLookAtParamType());
        system->RegisterType(dsSTRID("fsmEVENT_SET_OWNER_PARAM"), &bsmSetOwnerParamType());
        system->RegisterType(dsSTRID("fsmHIT_PARAM"), &bsmHitParamType());
        system->RegisterType(dsSTRID("fsmLIPSYNC_PARAM"), &bsmLipSyncParamType());
    }
}
