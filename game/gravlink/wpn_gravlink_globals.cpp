/*
 * Holds the gravity-link weapon's shared objects and the wire form of its network records. Each
 * accessor keeps its object in a function-local static or registers it through one, so the first
 * call does the work and later calls return the same object. The order of first calls is therefore
 * the order of creation, which wpnGravlinkInitGlobals fixes by calling the accessors in turn.
 * Records travel through Write and Read, which must agree on the count width and the size limit.
 */
#include "game/gravlink/wpn_gravlink_globals.h"

#include <string>

#include "engine/ds/ds_record_type.h"
#include "engine/os/os_stand_in.h"

namespace {

constexpr uint32_t kCountBits = 16;

TVX_STAND_IN("wpnGRAVLINK_RECORD", "the gravity-link weapon's two network records: their fields come with the "
                                   "weapon, until then a record carries its bytes as they are");
class RECORD_TYPE final : public dsRECORD_TYPE<wpnGRAVLINK_RECORD> {
public:
    const char* GetTypeName() const override { return "__MP_DATA_WRAPPER__"; }
    // The byte count, as "3 bytes".
    void ToText(dsSTRING& out, const void* value) const override
    {
        out = dsSTRING((std::to_string(Record(value)->bytes.Count()) + " bytes").c_str());
    }
};

// Both objects share one class and one type name, so only the type index given in
// wpnGravlinkRecordType tells them apart.
dsIMMORTAL<RECORD_TYPE> gFirstRecordType;
dsIMMORTAL<RECORD_TYPE> gSecondRecordType;

TVX_STAND_IN("wpnGRAVLINK", "the gravity-link weapon's sync interface: the weapon's messages and its target "
                            "come with the weapon; it registers no message and finds no target");
class GRAVLINK_INTERFACE final : public mpSYNC_INTERFACE {
public:
    GRAVLINK_INTERFACE() : mpSYNC_INTERFACE(wpnGRAVLINK_INTERFACE_NAME) {}

    int PreparePayload(void*, mpPAYLOAD& payload) override
    {
        payload.contextType = mpCONTEXT_TYPE::STATIC;
        return 0;
    }
    void* FindTarget(const mpPAYLOAD&) override { return nullptr; }
    mpCONTEXT_TYPE GetContextType(int) override { return mpCONTEXT_TYPE::STATIC; }
    void RegisterMessages() override {}
};

}   // namespace

// Three bytes take 16 + 24 = 40 bits; an empty record is its 16-bit count alone.
bool wpnGRAVLINK_RECORD::Write(ds::BIT_STREAM& stream) const
{
    const uint32_t size = uint32_t(bytes.Count());
    if (size > wpnGRAVLINK_MAX_RECORD)
        return false;
    stream.Write(size, kCountBits);
    if (size)
        stream.WriteBits(bytes.Data(), size * 8);
    return true;
}

bool wpnGRAVLINK_RECORD::Read(ds::BIT_STREAM& stream)
{
    bytes.Clear();
    uint32_t size = 0;
    // Sixteen bits can carry counts up to 65535, so the limit is checked before the count sizes
    // the buffer.
    if (!stream.Read(size, kCountBits) || size > wpnGRAVLINK_MAX_RECORD)
        return false;
    // Filled apart from the member, so a stream that ends early leaves the record empty, not half
    // read.
    dsVECTOR<uint8_t> read;
    read.Resize(size);
    if (size && !stream.ReadBits(read.Data(), size * 8))
        return false;
    bytes = std::move(read);
    return true;
}

mpSYNC_INTERFACE& wpnGravlinkInterface()
{
    static GRAVLINK_INTERFACE iface;
    return iface;
}

const dsDATA_TYPE& wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND kind)
{
    if (kind == wpnGRAVLINK_RECORD_KIND::FIRST) {
        // The static's initialiser runs once, so repeated requests do not assign a second index.
        static const int index = dsAssignTypeIndex(gFirstRecordType.object);
        (void)index;
        return gFirstRecordType.object;
    }
    static const int index = dsAssignTypeIndex(gSecondRecordType.object);
    (void)index;
    return gSecondRecordType.object;
}

TVX_STAND_IN("wpnGRAVLINK_FILTER::AcceptInstance", "the gravity-link weapon's own instance test of its target "
                                                   "queries: the base test until the weapon brings its own");
// The complement keeps every group bit but one: ~0x2000 is 0xFFFFDFFF.
wpnGRAVLINK_FILTER::wpnGRAVLINK_FILTER() : cdtFILTER(0, ~wpnGRAVLINK_SKIPPED_GROUP, wpnGRAVLINK_TARGET_TYPE) {}

bool wpnGRAVLINK_FILTER::AcceptInstance(objINSTANCE* instance) { return cdtFILTER::AcceptInstance(instance); }

wpnGRAVLINK_FILTER& wpnGravlinkFilter()
{
    static wpnGRAVLINK_FILTER filter;
    return filter;
}

void wpnGravlinkInitGlobals()
{
    wpnGravlinkInterface();
    wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::FIRST);
    wpnGravlinkRecordType(wpnGRAVLINK_RECORD_KIND::SECOND);
    wpnGravlinkFilter();
}
