// The records of the entity-reference manager's messages (interface
// "propENT_REF_MNG", prop_ent_ref_mng_net.cpp), each a multiplayer value
// type of its own (mp/mp_record_type.h).
//
//   MP_DATA_ENT_REF_MNG_REC_BASE      the client index byte (-1 as 255),
//                                     then the record index (32 bits under
//                                     "MP_DATA_ENT_REF_MNG_REC_BASE::idxEntRec")
//   MP_DATA_ENT_REF_MNG_ENT_REC       the base, then the entity's network id
//                                     in the compact form (-1 none)
//   MP_DATA_ENT_REF_MNG_CREATION_REC  one structure: the base, the id, the
//                                     class, entity, node and template names
//                                     as texts and the tracking mode
//
// A reader answers false, leaving the record at its default, for a stream
// that ends early and, in a creation record, for a name longer than
// propENT_REF_NAME_MAX, a class or template name that holds a path
// ('/', '\\', ':' or ".."), or a tracking mode other than 0-2.
#pragma once

#include <cstdint>

#include "engine/ds/ds_bit_stream.h"
#include "engine/mpactor/prop_ent_ref_mng.h"

// The longest name a creation record carries.
inline constexpr uint32_t propENT_REF_NAME_MAX = 127;

struct MP_DATA_ENT_REF_MNG_REC_BASE {
    static constexpr const char* kTypeName = "MP_DATA_ENT_REF_MNG_REC_BASE";
    int32_t client = 0;
    int32_t idxEntRec = 0;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_DATA_ENT_REF_MNG_ENT_REC : MP_DATA_ENT_REF_MNG_REC_BASE {
    static constexpr const char* kTypeName = "MP_DATA_ENT_REF_MNG_ENT_REC";
    int32_t netId = -1;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

struct MP_DATA_ENT_REF_MNG_CREATION_REC : MP_DATA_ENT_REF_MNG_REC_BASE {
    static constexpr const char* kTypeName = "MP_DATA_ENT_REF_MNG_CREATION_REC";
    int32_t netId = -1;
    ENT_REF_CREATION creation;
    void Write(ds::BIT_STREAM& stream) const;
    bool Read(ds::BIT_STREAM& stream);
};

// Whether a class or template name may be used from the wire: at most
// propENT_REF_NAME_MAX characters and no path.
bool propEntRefNameIsPlain(const char* name);
// Gives the three record types their type indices (the interface does at
// registration).
void mpEntRefMngRegisterRecordTypes();
