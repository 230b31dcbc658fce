/*
 * Ties each value type to the ways it can be written to a bit stream, and gives a registry what it
 * needs to build such packers by id. The static registrator objects each carry one kind; their Run
 * adds the kind's factory and, for a default kind, also installs a shared default packer and a
 * creator for the type. Later a creator is asked for the packer of a key, and most of them go
 * through CreatePackerForKey, which picks a factory or falls back on the default packer. Run
 * therefore has to come before packers are created. The kinds hold no value state of their own, so
 * one instance can serve many fields.
 */
#include "engine/mp/mp_packer_kinds.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "engine/ds/ds_types_scalar.h"
#include "engine/ds/ds_types_string.h"
#include "engine/mp/mp_packed_structure.h"
#include "engine/mp/mp_packer_forms.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/mp/mp_stat_packer.h"
#include "engine/mp/mp_strid_dictionaries.h"
#include "engine/mp/mp_type_id_external.h"
#include "engine/net/net_message_id.h"
#include "engine/net/net_recipient_list.h"

namespace mp {

// The position is the kIndex of the KIND templates below, which take their id from here. Up to 25
// an even index is a type's default kind and the odd one after it its null kind: gNullWord has
// index 5 and so gets "mp::PACKER_NULL_WORD". Inserting or reordering entries without changing the
// indices below gives kinds the wrong ids.
const char* const kSyncCoreFactoryIds[kSyncCoreFactoryCount] = {
    "mp::PACKER_DEFAULT_BYTE",
    "mp::PACKER_NULL_BYTE",
    "mp::PACKER_DEFAULT_INT16",
    "mp::PACKER_NULL_INT16",
    "mp::PACKER_DEFAULT_WORD",
    "mp::PACKER_NULL_WORD",
    "mp::PACKER_DEFAULT_INT32",
    "mp::PACKER_NULL_INT32",
    "mp::PACKER_DEFAULT_DWORD",
    "mp::PACKER_NULL_DWORD",
    "mp::PACKER_DEFAULT_bool",
    "mp::PACKER_NULL_bool",
    "mp::PACKER_DEFAULT_float",
    "mp::PACKER_NULL_float",
    "mp::PACKER_DEFAULT_dsSTRING",
    "mp::PACKER_NULL_dsSTRING",
    "mp::PACKER_DEFAULT_dsSTRID",
    "mp::PACKER_NULL_dsSTRID",
    "mp::PACKER_DEFAULT_net::RECIPIENT_LIST",
    "mp::PACKER_NULL_net::RECIPIENT_LIST",
    "mp::PACKER_DEFAULT_net::MESSAGE_ID",
    "mp::PACKER_NULL_net::MESSAGE_ID",
    "mp::PACKER_DEFAULT_mpDATA_TYPE_ID_EXTERNAL",
    "mp::PACKER_NULL_mpDATA_TYPE_ID_EXTERNAL",
    "mp::PACKER_DEFAULT_mpPACKED_STRUCTURE",
    "mp::PACKER_NULL_mpPACKED_STRUCTURE",
    "mp::PACKER_FIRST_BITS_net::RECIPIENT_LIST",
    "mpPACKER_RELATIVE_CHANGE_WORD",
};

namespace {

// --- wire forms ------------------------------------------------------------------

// FORM<T>: Write (stream, value) and Read (stream, out) -> false when the
// stream cannot deliver. The plain types' forms are the shared default
// forms (mp_packer_forms.h).
template <class T>
struct FORM : DEFAULT_FORM<T> {
};

template <>
struct FORM<net::RECIPIENT_LIST> {
    static void Write(ds::BIT_STREAM& s, const net::RECIPIENT_LIST& v)
    {
        s.Write(v.low, 32);
        s.Write(v.high, 32);
    }
    static bool Read(ds::BIT_STREAM& s, net::RECIPIENT_LIST& out)
    {
        // The low word comes first, as in Write. A list with bits 0 and 32 set travels as the
        // words 1 and 1 and is put together again as 0x0000000100000001.
        uint32_t low = 0;
        uint32_t high = 0;
        const bool ok = s.Read(low, 32) && s.Read(high, 32);
        // The cast to 64 bits has to happen before the shift, since shifting a 32-bit value by 32
        // is undefined. A failed read gives a default-made list, not half of the old one.
        out = ok ? net::RECIPIENT_LIST(uint64_t(high) << 32 | low) : net::RECIPIENT_LIST();
        return ok;
    }
};
template <>
struct FORM<net::MESSAGE_ID> {
    static void Write(ds::BIT_STREAM& s, net::MESSAGE_ID v)
    {
        // The end id takes no bits at all, so it can only be the last thing in a stream: anything
        // written after it would be read as the id.
        if (!(v == net::GetEndMessageId()))
            s.Write(uint32_t(v.id), 32);
    }
    // The buffer's end, not the written size, bounds the read: a stream
    // whose last field was the end-of-messages id reads it back.
    static bool Read(ds::BIT_STREAM& s, net::MESSAGE_ID& out)
    {
        const uint64_t end = uint64_t(s.GetCapacity()) * 8;
        // The position is tested against the end first because the unsigned subtraction would
        // wrap. With a buffer of 8 bytes (64 bits), position 40 leaves 24 bits and gives the end
        // id, while position 32 leaves exactly 32 and a word is read. Running out of room is a
        // normal result here, hence true.
        if (s.GetBitPos() > end || end - s.GetBitPos() < 32) {
            out = net::GetEndMessageId();
            return true;
        }
        uint32_t w = 0;
        const bool ok = s.Read(w, 32);
        out = net::MESSAGE_ID(int32_t(w));
        return ok;
    }
};
template <>
struct FORM<mpPACKED_STRUCTURE> {
    // Takes no bits, so Read has nothing to fetch and only reports whether the stream had already
    // overflowed.
    static void Write(ds::BIT_STREAM&, mpPACKED_STRUCTURE) {}
    static bool Read(ds::BIT_STREAM& s, mpPACKED_STRUCTURE& out)
    {
        out = mpPACKED_STRUCTURE();
        return !s.IsOverflow();
    }
};

// The form of nothing: null kinds.
template <class T>
struct NULL_FORM {
    static void Write(ds::BIT_STREAM&, const T&) {}
    // The value is not sent: the receiver gets T() whatever the sender held. Both sides must use
    // the null kind for the field, or the bits after it are read at the wrong position.
    static bool Read(ds::BIT_STREAM& s, T& out)
    {
        out = T();
        return !s.IsOverflow();
    }
};

// --- kinds, factories, registrators ------------------------------------------------

template <class T>
struct DEFAULT_OF;

// A packer kind: its value type, wire form, position in the kind table and
// rating.
template <class T, class WIRE, int kIndex, int kRatingTimes10>
class KIND final : public PACKER_TPL<T> {
public:
    static constexpr int index = kIndex;

    // The wire forms read and write the stream alone. The default kind of
    // a plain type says that it writes the shared default form.
    KIND()
    {
        // DEFAULT_OF is looked up for null kinds too, so every T used with KIND needs its
        // specialisation before the registrators below instantiate this. Kind 27 uses the same
        // form as the default for uint16_t but is a different class, so it takes the else branch.
        if constexpr (HAS_PLAIN_DEFAULT_FORM<T> && std::is_same_v<KIND, typename DEFAULT_OF<T>::TYPE>)
            this->SetWritesDefaultForm();
        else
            this->SetStateless();
    }

    void Pack(ds::BIT_STREAM& stream, const T& value) override { WIRE::Write(stream, value); }
    bool Unpack(ds::BIT_STREAM& stream, T& out) override { return WIRE::Read(stream, out); }
    void GetFactoryId(dsSTRID& out) const override { out = Id(); }
    // Ratings are template arguments in tenths, as whole numbers: 10 gives 1.0, 0 gives 0.0 and
    // 655350 gives 65535.0.
    float GetRating() const override { return float(kRatingTimes10) / 10.0f; }

    static dsSTRID Id()
    {
        // Made at the first call, not at program start, so the id does not depend on the order in
        // which static objects are constructed.
        static const dsSTRID id(kSyncCoreFactoryIds[kIndex]);
        return id;
    }
};

template <class T, int kIndex>
using DEFAULT_KIND = KIND<T, FORM<T>, kIndex, 10>;
template <class T, int kIndex>
using NULL_KIND = KIND<T, NULL_FORM<T>, kIndex, 0>;
using FIRST_BITS_RECIPIENT_LIST = KIND<net::RECIPIENT_LIST, FORM<net::RECIPIENT_LIST>, 26, 655350>;
using RELATIVE_CHANGE_WORD = KIND<uint16_t, FORM<uint16_t>, 27, 10>;

template <class K>
class FACTORY final : public PACKER_FACTORY {
public:
    // Gives null when memory runs out; CreatePackerForKey tests for that and uses the default
    // packer.
    PACKER* Create() const override { return new (std::nothrow) K(); }
    void GetFactoryId(dsSTRID& out) const override { out = K::Id(); }
    const dsDATA_TYPE& GetDataType() const override { return ds_data::dsDATA_TYPE_IMPL<typename K::VALUE>::Instance(); }
};

// The creators of the three rules.
template <class T>
class CREATOR_FOR_KEY final : public PACKER_CREATOR {
public:
    PACKER* CreatePacker(dsSTRID key, dsSTRID factoryId) const override
    {
        return CreatePackerForKey<T>(key, factoryId, PACKER_REGISTRY::Instance());
    }
};

// For types whose fields all share the default packer: key and factory id are ignored, and nothing
// is registered under the key.
template <class T>
class CREATOR_DEFAULT_ONLY final : public PACKER_CREATOR {
public:
    PACKER* CreatePacker(dsSTRID, dsSTRID) const override
    {
        return PACKER_REGISTRY::Instance().GetDefaultPacker(ds_data::dsDATA_TYPE_IMPL<T>::Instance());
    }
};

class CREATOR_RECIPIENT_LIST final : public PACKER_CREATOR {
public:
    PACKER* CreatePacker(dsSTRID key, dsSTRID factoryId) const override
    {
        // Without a factory id the list gets the first-bits kind, not the type's default. Since
        // the id is filled in before the call, the collecting factory is not considered for
        // recipient lists.
        if (!factoryId.IsValid() || factoryId.IsEmpty())
            factoryId = FIRST_BITS_RECIPIENT_LIST::Id();
        return CreatePackerForKey<net::RECIPIENT_LIST>(key, factoryId, PACKER_REGISTRY::Instance());
    }
};

// Picks the rule a type's creator follows. Specialisations must stand before the registrators,
// whose Run instantiates InstallDefaultPacker and with it this choice.
template <class T>
struct CREATOR_OF {
    using TYPE = CREATOR_FOR_KEY<T>;
};
template <>
struct CREATOR_OF<bool> {
    using TYPE = CREATOR_DEFAULT_ONLY<bool>;
};
template <>
struct CREATOR_OF<float> {
    using TYPE = CREATOR_DEFAULT_ONLY<float>;
};
template <>
struct CREATOR_OF<net::RECIPIENT_LIST> {
    using TYPE = CREATOR_RECIPIENT_LIST;
};

// The default kind of each value type.
template <class T>
struct DEFAULT_OF;
#define MP_DEFAULT_OF(T, INDEX)                                                                                        \
    template <>                                                                                                        \
    struct DEFAULT_OF<T> {                                                                                             \
        using TYPE = DEFAULT_KIND<T, INDEX>;                                                                           \
    };
MP_DEFAULT_OF(uint8_t, 0)
MP_DEFAULT_OF(int16_t, 2)
MP_DEFAULT_OF(uint16_t, 4)
MP_DEFAULT_OF(int32_t, 6)
MP_DEFAULT_OF(uint32_t, 8)
MP_DEFAULT_OF(bool, 10)
MP_DEFAULT_OF(float, 12)
MP_DEFAULT_OF(dsSTRING, 14)
MP_DEFAULT_OF(dsSTRID, 16)
MP_DEFAULT_OF(net::RECIPIENT_LIST, 18)
MP_DEFAULT_OF(net::MESSAGE_ID, 20)
MP_DEFAULT_OF(mpDATA_TYPE_ID_EXTERNAL, 22)
MP_DEFAULT_OF(mpPACKED_STRUCTURE, 24)
#undef MP_DEFAULT_OF

template <class K, bool kInstallsDefault>
class REGISTRATOR final : public PACKER_REGISTRATOR {
public:
    void Run(PACKER_REGISTRY& registry) override
    {
        using T = typename K::VALUE;
        // The external type id map is built before the packer for such ids is installed, and only
        // by the default kind, so the null kind does not build it again.
        if constexpr (kInstallsDefault && std::is_same_v<T, mpDATA_TYPE_ID_EXTERNAL>)
            mpBuildExternalTypeIdMap();
        registry.AddFactory(new FACTORY<K>());
        if constexpr (kInstallsDefault)
            InstallDefaultPacker<T>(registry);
    }
    dsSTRID GetKindId() const override { return K::Id(); }
};

template <class T, int kIndex>
using DEFAULT_REGISTRATOR = REGISTRATOR<DEFAULT_KIND<T, kIndex>, true>;
template <class T, int kIndex>
using NULL_REGISTRATOR = REGISTRATOR<NULL_KIND<T, kIndex>, false>;

// In table order: one translation unit keeps their construction order.
DEFAULT_REGISTRATOR<uint8_t, 0> gDefaultByte;
NULL_REGISTRATOR<uint8_t, 1> gNullByte;
DEFAULT_REGISTRATOR<int16_t, 2> gDefaultShort;
NULL_REGISTRATOR<int16_t, 3> gNullShort;
DEFAULT_REGISTRATOR<uint16_t, 4> gDefaultWord;
NULL_REGISTRATOR<uint16_t, 5> gNullWord;
DEFAULT_REGISTRATOR<int32_t, 6> gDefaultInt;
NULL_REGISTRATOR<int32_t, 7> gNullInt;
DEFAULT_REGISTRATOR<uint32_t, 8> gDefaultDword;
NULL_REGISTRATOR<uint32_t, 9> gNullDword;
DEFAULT_REGISTRATOR<bool, 10> gDefaultBool;
NULL_REGISTRATOR<bool, 11> gNullBool;
DEFAULT_REGISTRATOR<float, 12> gDefaultFloat;
NULL_REGISTRATOR<float, 13> gNullFloat;
DEFAULT_REGISTRATOR<dsSTRING, 14> gDefaultString;
NULL_REGISTRATOR<dsSTRING, 15> gNullString;
DEFAULT_REGISTRATOR<dsSTRID, 16> gDefaultStrId;
NULL_REGISTRATOR<dsSTRID, 17> gNullStrId;
DEFAULT_REGISTRATOR<net::RECIPIENT_LIST, 18> gDefaultRecipientList;
NULL_REGISTRATOR<net::RECIPIENT_LIST, 19> gNullRecipientList;
DEFAULT_REGISTRATOR<net::MESSAGE_ID, 20> gDefaultMessageId;
NULL_REGISTRATOR<net::MESSAGE_ID, 21> gNullMessageId;
DEFAULT_REGISTRATOR<mpDATA_TYPE_ID_EXTERNAL, 22> gDefaultTypeId;
NULL_REGISTRATOR<mpDATA_TYPE_ID_EXTERNAL, 23> gNullTypeId;
DEFAULT_REGISTRATOR<mpPACKED_STRUCTURE, 24> gDefaultPackedStructure;
NULL_REGISTRATOR<mpPACKED_STRUCTURE, 25> gNullPackedStructure;
// Not default kinds: they only add a factory, and are reached by their id or, for recipient lists,
// through CREATOR_RECIPIENT_LIST.
REGISTRATOR<FIRST_BITS_RECIPIENT_LIST, false> gFirstBitsRecipientList;
REGISTRATOR<RELATIVE_CHANGE_WORD, false> gRelativeChangeWord;
// The statistics-driven kinds follow in the ring (mp_stat_packer.h).
const bool gStatisticsKindsLinked = (LinkStatisticsPackerKinds(), true);

}   // namespace

template <class T>
void InstallDefaultPacker(PACKER_REGISTRY& registry)
{
    using K = typename DEFAULT_OF<T>::TYPE;
    K* packer = new K();
    const char* typeName = packer->GetDataType().GetTypeName();
    dsSTRING name("DefaultPacker_");
    // A type without a name leaves the bare prefix "DefaultPacker_".
    if (typeName)
        name += typeName;
    packer->SetName(dsSTRID(name));
    // Named and activated before the registry gets it, so a packer found there is ready for use.
    packer->Activate();
    registry.SetDefaultPacker(packer->GetDataType(), packer);
    registry.SetPackerCreator(packer->GetDataType(), new typename CREATOR_OF<T>::TYPE());
}

template <class T>
PACKER* CreatePackerForKey(dsSTRID key, dsSTRID factoryId, PACKER_REGISTRY& registry)
{
    const dsDATA_TYPE& type = ds_data::dsDATA_TYPE_IMPL<T>::Instance();
    // A factory id given by the caller wins; only a missing one is replaced by the collecting
    // factory while the registry collects.
    if ((!factoryId.IsValid() || factoryId.IsEmpty()) && registry.IsCollecting())
        if (const PACKER_FACTORY* collecting = registry.FindCollectingFactory(type))
            factoryId = collecting->FactoryId();
    // Tested again because the registry may not be collecting or may have no collecting factory
    // for this type. The shared default packer is returned and the key stays unregistered.
    if (!factoryId.IsValid() || factoryId.IsEmpty())
        return registry.GetDefaultPacker(type);
    const PACKER_FACTORY* factory = registry.FindFactory(factoryId);
    // Types are compared by address, which relies on one Instance per type. Asking for
    // "mp::PACKER_DEFAULT_BYTE" on a uint16_t key finds a factory but is refused here, as its
    // packer would handle another value type.
    if (!factory || &factory->GetDataType() != &type) {
        std::fprintf(stderr, "mp: no packer kind '%s' for %s values (key '%s'): the type's default packer\n",
                     factoryId.GetStr(), type.GetTypeName(), key.GetStr());
        return registry.GetDefaultPacker(type);
    }
    PACKER* packer = factory->Create();
    if (!packer)
        return registry.GetDefaultPacker(type);
    packer->SetName(key);
    packer->Activate();
    // The shared pointer takes ownership, so the caller must not delete the returned packer; it
    // stays valid as long as the registry holds it.
    registry.RegisterPacker(key, dsSHARED_PTR<PACKER>(packer));
    return packer;
}

template <class T>
bool IsDefaultKind(const PACKER* packer)
{
    // Compares the kind, not the instance: a packer made for a key by the default kind's factory
    // counts as well as the installed one. Null gives false.
    return packer && packer->IsStateless() && packer->FactoryId() == DEFAULT_OF<T>::TYPE::Id();
}

// The template bodies are in this source file, so other units can link only against the types
// listed here. A new value type needs a line here as well as a DEFAULT_OF entry and its
// registrators.
#define MP_INSTANTIATE(T)                                                                                              \
    template void InstallDefaultPacker<T>(PACKER_REGISTRY&);                                                           \
    template PACKER* CreatePackerForKey<T>(dsSTRID, dsSTRID, PACKER_REGISTRY&);                                        \
    template bool IsDefaultKind<T>(const PACKER*);
MP_INSTANTIATE(uint8_t)
MP_INSTANTIATE(int16_t)
MP_INSTANTIATE(uint16_t)
MP_INSTANTIATE(int32_t)
MP_INSTANTIATE(uint32_t)
MP_INSTANTIATE(bool)
MP_INSTANTIATE(float)
MP_INSTANTIATE(dsSTRING)
MP_INSTANTIATE(dsSTRID)
MP_INSTANTIATE(net::RECIPIENT_LIST)
MP_INSTANTIATE(net::MESSAGE_ID)
MP_INSTANTIATE(mpDATA_TYPE_ID_EXTERNAL)
MP_INSTANTIATE(mpPACKED_STRUCTURE)
#undef MP_INSTANTIATE

void LinkSyncCorePackerKinds() { (void)gStatisticsKindsLinked; }

}   // namespace mp
