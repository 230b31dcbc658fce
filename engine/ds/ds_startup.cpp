#include "engine/ds/ds_startup.h"

namespace {

// The string's analog: a string crosses threads as the id of its text.
ds_data::MTSafeTypeAnalogRegistrator<dsSTRING, dsSTRID> g_stringAnalog;

// The types the value stream reads, by registration index (the indices are
// fixed, so a type found there is the one meant); string id twice, as the
// table has always listed it.
// The value stream's readable types. The char type is read too: its writer
// emits the char's byte, so a reader that skipped it would lose its place.
constexpr int kStreamTypeIndices[] = {
    dsTYPE_INDEX_CHAR,  dsTYPE_INDEX_FLOAT,      dsTYPE_INDEX_INT,        dsTYPE_INDEX_BOOL, dsTYPE_INDEX_STRING,
    dsTYPE_INDEX_STRID, dsTYPE_INDEX_REF_VECTOR, dsTYPE_INDEX_PARAM_LIST, dsTYPE_INDEX_BYTE, dsTYPE_INDEX_STRID,
    dsTYPE_INDEX_WORD,  dsTYPE_INDEX_SHORT,      dsTYPE_INDEX_DWORD,
};

}   // namespace

void dsDataRuntimeInit()
{
    dsEnsureBuiltinTypes();
    dsDATA_RUNTIME_INIT::ForEach([](dsDATA_RUNTIME_INIT& node) { node.Run(); });

    ds_data::SetStreamType(0, nullptr);
    for (const int index : kStreamTypeIndices) {
        const dsDATA_TYPE* type = dsGetTypeByIndex(index);
        // Id 0 is the empty slot: a type without an operator row is not read.
        if (type && type->GetTypeId() > 0)
            ds_data::SetStreamType(type->GetTypeId(), type);
    }
}
