/*
 * Makes recipient lists known to the script type system and supplies the two methods that take
 * another list as a script value. The first call of GetRefRecipientListType registers the handle
 * type and fills its method table, binding script names to member functions. SetList and ResetList
 * unwrap their argument with ListOf and then combine the two 64-bit masks.
 */
#include "engine/net/net_recipient_list.h"

#include "engine/ds/ds_native.h"

namespace {

// constinit has the object ready before any dynamic initialiser runs, so Instance can be called
// from one.
constinit dsIMMORTAL<ds_data::dsDATA_TYPE_IMPL<net::RECIPIENT_LIST>> gListType;

using L = net::RECIPIENT_LIST;
using ds_data_call::Handler;

// The handlers of the method table; the table does not own them.
struct RECIPIENT_LIST_METHODS {
    Handler<false, L, void> clear{&L::Clear};
    Handler<false, L, void, int> setIdx{&L::SetIdx};
    Handler<false, L, void, int> resetIdx{&L::ResetIdx};
    Handler<false, L, void, const dsDATA&> setList{&L::SetList};
    Handler<false, L, void, const dsDATA&> resetList{&L::ResetList};
    Handler<true, L, bool, int> is{&L::Is};
    Handler<true, L, bool> isEmpty{&L::IsEmpty};
    Handler<false, L, int> getVal{&L::GetVal};
};

int RegisterRefType()
{
    using TYPE = ds_data::dsDATA_TYPE_IMPL<L::REF>;
    const int index = TYPE::Register();
    // Static because the table is given pointers to these handlers, which must outlive this call.
    static const RECIPIENT_LIST_METHODS methods;
    auto& table = ds_data::RefMethods<L>();
    table.Add(dsSTRID("Clear"), &methods.clear);
    table.Add(dsSTRID("SetIdx"), &methods.setIdx);
    table.Add(dsSTRID("ResetIdx"), &methods.resetIdx);
    table.Add(dsSTRID("SetList"), &methods.setList);
    table.Add(dsSTRID("ResetList"), &methods.resetList);
    table.Add(dsSTRID("Is"), &methods.is);
    table.Add(dsSTRID("IsEmpty"), &methods.isEmpty);
    table.Add(dsSTRID("GetVal"), &methods.getVal);
    return index;
}

// The list a "refRecipientList" value holds; null for any other value.
const L* ListOf(const dsDATA& value) { return ds_data::dsDATA_TYPE_IMPL<L::REF>::ObjectOf(value); }

}   // namespace

namespace ds_data {

// The one instantiation behind the header's extern template declaration.
template class dsDATA_TYPE_IMPL<REF_TYPE<net::RECIPIENT_LIST>>;

const dsDATA_TYPE_IMPL<net::RECIPIENT_LIST>& dsDATA_TYPE_IMPL<net::RECIPIENT_LIST>::Instance()
{
    return RegisterOnFirstUse(gListType.object);
}

}   // namespace ds_data

namespace net {

void RECIPIENT_LIST::SetList(const dsDATA& other)
{
    // Union of the two sets: mask 0011 with 0110 gives 0111. ResetList on the same masks gives
    // 0001.
    if (const L* list = ListOf(other))
        SetMask(GetMask() | list->GetMask());
}

void RECIPIENT_LIST::ResetList(const dsDATA& other)
{
    if (const L* list = ListOf(other))
        SetMask(GetMask() & ~list->GetMask());
}

const dsDATA_TYPE& GetRecipientListType() { return ds_data::dsDATA_TYPE_IMPL<RECIPIENT_LIST>::Instance(); }

const dsDATA_TYPE& GetRefRecipientListType()
{
    // The static's initialiser runs once even when several threads make the first call together,
    // so the methods are added once.
    static const int index = RegisterRefType();
    (void)index;
    return ds_data::dsDATA_TYPE_IMPL<RECIPIENT_LIST::REF>::Instance();
}

}   // namespace net
