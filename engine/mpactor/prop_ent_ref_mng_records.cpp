/*
 * Packs the three entity-reference records into a bit stream and reads them back. Writers and
 * readers share the small helpers at the top, and the order of the helper calls is the layout on
 * the stream, so a Write and its Read have to change together. The packer keys come from one
 * shared set. Each Read collects its success in a single flag and finishes in EntRefReadResult, so
 * a caller sees either a whole record or a default one.
 */
#include "engine/mpactor/prop_ent_ref_mng_records.h"

#include <cstring>

#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_pack_keyed.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_record_type.h"

namespace {

constexpr const char* kEntRefSource = "prop_ent_ref_mng";

struct ENT_REF_KEYS {
    dsSTRID idxEntRec = mp::PackerKey("MP_DATA_ENT_REF_MNG_REC_BASE::idxEntRec", kEntRefSource);
    dsSTRID creation = mp::PackerKey("MP_DATA_ENT_REF_MNG_CREATION_REC", kEntRefSource);
    dsSTRID nameClass = mp::PackerKey("mpDataEntrefMngCreationRecNameClass", kEntRefSource);
    dsSTRID nameEnt = mp::PackerKey("mpDataEntrefMngCreationRecNameEnt", kEntRefSource);
    dsSTRID nameTrk = mp::PackerKey("mpDataEntrefMngCreationRecNameTrk", kEntRefSource);
    dsSTRID nameTpl = mp::PackerKey("mpDataEntrefMngCreationRecNameTpl", kEntRefSource);
    dsSTRID modeTrk = mp::PackerKey("mpDataEntrefMngCreationRecModeTrk", kEntRefSource);
};

const ENT_REF_KEYS& EntRefKeys()
{
    // Built at the first call, not at program start, so these PackerKey calls do not depend on the
    // order of static initialisation.
    static const ENT_REF_KEYS keys;
    return keys;
}

template <class T>
bool EntRefReadResult(T& record, bool ok, const ds::BIT_STREAM& stream)
{
    if (ok && !stream.IsOverflow())
        return true;
    // T is the caller's own record type, so a derived record loses its id and creation data as
    // well as the base fields. Fields read before the failure do not survive it.
    record = T();
    return false;
}

void EntRefWriteName(ds::BIT_STREAM& stream, dsSTRID key, dsSTRID name)
{
    mp::PACKER_REGISTRY::PackStringField(key, stream, name.IsEmpty() ? dsSTRING() : dsSTRING(name.GetStr()));
}

// A name read back; false for one that is too long (or, with `plain`,
// holds a path).
bool EntRefReadName(ds::BIT_STREAM& stream, dsSTRID key, dsSTRID& out, bool plain)
{
    dsSTRING text;
    if (!mp::PACKER_REGISTRY::UnpackStringField(key, stream, text))
        return false;
    // The cast makes a negative length huge, so one test covers both ends: 127 passes, 128 fails.
    // An embedded null is refused because the steps below work on CStr(), which ends there: the
    // four characters 'a', null, '/', 'b' would be judged and interned as "a".
    if (uint32_t(text.Length()) > propENT_REF_NAME_MAX || std::memchr(text.CStr(), 0, size_t(text.Length())))
        return false;
    if (plain && !propEntRefNameIsPlain(text.CStr()))
        return false;
    out = text.IsEmpty() ? dsSTRID() : dsSTRID(text.CStr());
    return true;
}

void EntRefWriteBase(ds::BIT_STREAM& stream, const MP_DATA_ENT_REF_MNG_REC_BASE& record)
{
    mpPackClientIndex(stream, record.client);
    mp::PACKER_REGISTRY::PackIntField(EntRefKeys().idxEntRec, stream, record.idxEntRec);
}

bool EntRefReadBase(ds::BIT_STREAM& stream, MP_DATA_ENT_REF_MNG_REC_BASE& record)
{
    return mpUnpackClientIndex(stream, record.client) &&
           mp::PACKER_REGISTRY::UnpackIntField(EntRefKeys().idxEntRec, stream, record.idxEntRec);
}

}   // namespace

bool propEntRefNameIsPlain(const char* name)
{
    if (!name)
        return true;
    if (std::strlen(name) > propENT_REF_NAME_MAX)
        return false;
    // The two dots are refused anywhere in the name: "a.b" passes, "a..b" does not. A null or
    // empty name counts as plain.
    return !std::strpbrk(name, "/\\:") && !std::strstr(name, "..");
}

void MP_DATA_ENT_REF_MNG_REC_BASE::Write(ds::BIT_STREAM& stream) const { EntRefWriteBase(stream, *this); }

bool MP_DATA_ENT_REF_MNG_REC_BASE::Read(ds::BIT_STREAM& stream)
{
    return EntRefReadResult(*this, EntRefReadBase(stream, *this), stream);
}

void MP_DATA_ENT_REF_MNG_ENT_REC::Write(ds::BIT_STREAM& stream) const
{
    EntRefWriteBase(stream, *this);
    mpWriteEntityId(stream, netId);
}

bool MP_DATA_ENT_REF_MNG_ENT_REC::Read(ds::BIT_STREAM& stream)
{
    // Uses the helper and not the base's Read, so the reset happens once, for the whole derived
    // record.
    const bool ok = EntRefReadBase(stream, *this) && mpReadEntityId(stream, netId);
    return EntRefReadResult(*this, ok, stream);
}

void MP_DATA_ENT_REF_MNG_CREATION_REC::Write(ds::BIT_STREAM& stream) const
{
    const ENT_REF_KEYS& keys = EntRefKeys();
    mp::PACKER_REGISTRY::BeginWriteStruct(keys.creation, stream);
    EntRefWriteBase(stream, *this);
    mpWriteEntityId(stream, netId);
    EntRefWriteName(stream, keys.nameClass, creation.nameClass);
    EntRefWriteName(stream, keys.nameEnt, creation.nameEnt);
    EntRefWriteName(stream, keys.nameTrk, creation.nameTrk);
    EntRefWriteName(stream, keys.nameTpl, creation.nameTpl);
    mp::PACKER_REGISTRY::PackIntField(keys.modeTrk, stream, creation.modeTrk);
    mp::PACKER_REGISTRY::EndWriteStruct(keys.creation, stream);
}

bool MP_DATA_ENT_REF_MNG_CREATION_REC::Read(ds::BIT_STREAM& stream)
{
    const ENT_REF_KEYS& keys = EntRefKeys();
    // Taken before the structure is opened: with 0 here the fields are read at a greater depth,
    // and the loop below closes until 0 is reached again.
    const int depth = mp::PACKER_REGISTRY::GetReadDepth();
    if (!mp::PACKER_REGISTRY::BeginReadStruct(keys.creation, stream))
        return EntRefReadResult(*this, false, stream);
    bool ok = EntRefReadBase(stream, *this) && mpReadEntityId(stream, netId) &&
              EntRefReadName(stream, keys.nameClass, creation.nameClass, true) &&
              EntRefReadName(stream, keys.nameEnt, creation.nameEnt, false) &&
              EntRefReadName(stream, keys.nameTrk, creation.nameTrk, false) &&
              EntRefReadName(stream, keys.nameTpl, creation.nameTpl, true) &&
              mp::PACKER_REGISTRY::UnpackIntField(keys.modeTrk, stream, creation.modeTrk);
    // The structure is closed whatever happened, so no read stays open.
    bool closed = true;
    // EndReadStruct stands left of the && so that it runs even after an earlier close failed; the
    // other way round the depth would stop falling and the loop would not end.
    while (mp::PACKER_REGISTRY::GetReadDepth() > depth)
        closed = mp::PACKER_REGISTRY::EndReadStruct(keys.creation, stream) && closed;
    ok = ok && closed && creation.modeTrk >= propENT_REF_TRACK_UNDEF && creation.modeTrk <= propENT_REF_TRACK_FOLLOW;
    return EntRefReadResult(*this, ok, stream);
}

// The calls are made for their effect alone; their results are dropped.
void mpEntRefMngRegisterRecordTypes()
{
    (void)mpRecordType<MP_DATA_ENT_REF_MNG_REC_BASE>();
    (void)mpRecordType<MP_DATA_ENT_REF_MNG_ENT_REC>();
    (void)mpRecordType<MP_DATA_ENT_REF_MNG_CREATION_REC>();
}
