// The wire form of MP_SHOW_MSG_REC (snd_actor_sync.h).
#include <cmath>

#include "engine/ds/ds_record_type.h"
#include "engine/ds/ds_strid.h"
#include "engine/mp/mp_entity_id.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/sndactor/snd_actor_sync.h"

namespace {

constexpr const char* kSourceFile = "snd_show_msg_rec";

// The writer and the reader take their keys from this one set, so a field has the same key on both
// sides.
struct KEYS {
    dsSTRID record, nameFlag, uid, entName, str, time, usage, fill, volume, showSubs;
    KEYS()
        : record(mp::PackerKey("MP_SHOW_MSG_REC", kSourceFile)),
          nameFlag(mp::PackerKey("mpShowMsgRecNameFlag", kSourceFile)),
          uid(mp::PackerKey("MP_SHOW_MSG_REC::uid", kSourceFile)),
          entName(mp::PackerKey("MP_SHOW_MSG_REC::entName", kSourceFile)),
          str(mp::PackerKey("MP_SHOW_MSG_REC::str", kSourceFile)),
          time(mp::PackerKey("MP_SHOW_MSG_REC::time", kSourceFile)),
          usage(mp::PackerKey("MP_SHOW_MSG_REC::usage", kSourceFile)),
          fill(mp::PackerKey("MP_SHOW_MSG_REC::isNeed2FillParamsByProperties", kSourceFile)),
          volume(mp::PackerKey("MP_SHOW_MSG_REC::volume", kSourceFile)),
          showSubs(mp::PackerKey("MP_SHOW_MSG_REC::showSubs", kSourceFile))
    {
    }
};
// The keys are made on first use and then kept, so PackerKey runs once for each field.
const KEYS& Keys()
{
    static const KEYS keys;
    return keys;
}

class SHOW_MSG_REC_TYPE final : public dsRECORD_TYPE<MP_SHOW_MSG_REC> {
public:
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    // The text form is the same for every record and shows nothing of its contents.
    void ToText(dsSTRING& out, const void*) const override { out = dsSTRING("undef"); }
};
dsIMMORTAL<SHOW_MSG_REC_TYPE> gRecType;

}   // namespace

// Order on the wire: the struct with the flag and the addressee, then str, time, usage, fill,
// volume and showSubs. Read takes the fields in exactly this order, so a change here needs the
// same change there.
void MP_SHOW_MSG_REC::Write(ds::BIT_STREAM& stream) const
{
    const KEYS& k = Keys();
    mp::PACKER_REGISTRY::BeginWriteStruct(k.record, stream);
    // The flag is true when an id follows, not a name. A uid of 7 writes true and the id; a uid of
    // -1 writes false and entName. If both are set, the name is not sent.
    mp::PACKER_REGISTRY::PackBoolField(k.nameFlag, stream, uid != -1);
    if (uid != -1)
        mpWriteEntityId(stream, uid);
    else
        mp::PACKER_REGISTRY::Pack(k.entName, stream, entName);
    // The struct closes right after the addressee; the remaining fields lie outside it.
    mp::PACKER_REGISTRY::EndWriteStruct(k.record, stream);
    mp::PACKER_REGISTRY::Pack(k.str, stream, str);
    mp::PACKER_REGISTRY::PackFloat(k.time, stream, time);
    mp::PACKER_REGISTRY::Pack(k.usage, stream, usage);
    mp::PACKER_REGISTRY::PackBoolField(k.fill, stream, isNeed2FillParamsByProperties);
    mp::PACKER_REGISTRY::PackFloat(k.volume, stream, volume);
    mp::PACKER_REGISTRY::PackBoolField(k.showSubs, stream, showSubs);
}

// On failure the record may already be partly overwritten, so the caller should use it only after
// true.
bool MP_SHOW_MSG_REC::Read(ds::BIT_STREAM& stream)
{
    const KEYS& k = Keys();
    bool byId = false;
    if (!mp::PACKER_REGISTRY::BeginReadStruct(k.record, stream) ||
        !mp::PACKER_REGISTRY::UnpackBoolField(k.nameFlag, stream, byId))
        return false;
    if (byId) {
        // Write never sends -1 as an id, so finding it here means a malformed message.
        if (!mpReadEntityId(stream, uid) || uid == -1)
            return false;
        // The unused addressee is reset in both branches, so a record read into twice keeps
        // nothing of the earlier message.
        entName = dsSTRING();
    } else {
        uid = -1;
        if (!mp::PACKER_REGISTRY::Unpack(k.entName, stream, entName))
            return false;
    }
    // The chain stops at the first field that fails. Overflow is tested after the last field, and
    // a NaN or infinite time or volume is refused even when every field was read.
    return mp::PACKER_REGISTRY::EndReadStruct(k.record, stream) && mp::PACKER_REGISTRY::Unpack(k.str, stream, str) &&
           mp::PACKER_REGISTRY::UnpackFloat(k.time, stream, time) &&
           mp::PACKER_REGISTRY::Unpack(k.usage, stream, usage) &&
           mp::PACKER_REGISTRY::UnpackBoolField(k.fill, stream, isNeed2FillParamsByProperties) &&
           mp::PACKER_REGISTRY::UnpackFloat(k.volume, stream, volume) &&
           mp::PACKER_REGISTRY::UnpackBoolField(k.showSubs, stream, showSubs) && !stream.IsOverflow() &&
           std::isfinite(time) && std::isfinite(volume);
}

const dsDATA_TYPE& mpGetShowMsgRecType()
{
    // The static makes the type index get assigned once, on the first call; callers need only the
    // type object.
    static const int index = dsAssignTypeIndex(gRecType.object);
    (void)index;
    return gRecType.object;
}
