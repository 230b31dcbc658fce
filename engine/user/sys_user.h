// The system user: one local user of the platform's user layer as the game
// asks about it, and the value type "refSYS_USER" that carries one in a
// dsDATA.
//
// sysUSER is the interface the platform's users implement (sys_user_pc.h);
// a plain instance of the base class holds nothing: every query answers
// false and every text is empty, but PlatformHookA (true) and
// GetSystemSettings (an empty list). The identify string is the id and the
// interface string the name unless a user says otherwise. The script user
// manager (gs_user_mng.h) keeps each local user's object in that user's
// data list under the key "sysref".
//
// "refSYS_USER" values hold a shared handle (ds_handle.h) on a sysUSER:
// copies share one block and count; the last release deletes the user
// unless the block is borrowed (not owned). The type gives scripts nothing
// beyond holding the value: no methods (not even "ref_New"), no properties,
// no conversions to or from any other type, no comparison (-1), no
// operators, the text "undef", and nothing written to or read from a bit
// stream. Its default value owns a new plain sysUSER.
//
// One thread at a time for a value and its copies.
#pragma once

#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_param_list.h"
#include "engine/ds/ds_string.h"

class sysUSER {
public:
    using REF = ds_data::REF_TYPE<sysUSER>;

    sysUSER() = default;
    sysUSER(const sysUSER&) = delete;
    sysUSER& operator=(const sysUSER&) = delete;
    virtual ~sysUSER() = default;

    virtual bool IsActive() const { return false; }
    virtual bool IsSignedIn() const { return false; }
    virtual bool IsOnline() const { return false; }
    virtual bool IsMultiplayerAllowed() const { return false; }
    virtual bool IsCommunicationsAllowed() const { return false; }
    // May the user view the scoreboards: the multiplayer answer.
    virtual bool IsViewScoreboardAllowed() const { return IsMultiplayerAllowed(); }
    virtual bool IsGuest() const { return false; }
    virtual dsSTRING GetName() const { return dsSTRING(); }
    // The user's position in the system user manager into `out`; false, out
    // untouched, for a user no manager holds.
    virtual bool GetIndex(int& out) const
    {
        (void)out;
        return false;
    }
    virtual dsSTRING GetId() const { return dsSTRING(); }
    virtual dsSTRING GetIdentifyString() const { return GetId(); }
    virtual dsSTRING GetUIString() const { return GetName(); }
    // Whether the platform lets the user go on; true on this platform.
    virtual bool PlatformHookA() const { return true; }
    // Whether the platform keeps settings of the user's own (to be taken
    // into the user's options); none on this platform.
    virtual bool HasSystemSettings() const { return false; }
    // Those settings: the base's one shared empty list, a new reference
    // each call.
    virtual dsVECTOR_PARAM_LIST::REF GetSystemSettings() const;
};

namespace ds_data {

// Own dispatch: the type has no members at all, "ref_New" included.
template <>
struct REF_TRAITS<sysUSER> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refSYS_USER";

    static bool HasFunction(dsSTRID) { return false; }
    static bool HasProperty(dsSTRID) { return false; }
    static bool CallFunction(dsSTRID, REF_TYPE<sysUSER>&, dsDATA*, int, dsDATA*) { return false; }
    static bool GetProperty(dsSTRID, const REF_TYPE<sysUSER>&, dsDATA*) { return false; }
    static bool SetProperty(dsSTRID, REF_TYPE<sysUSER>&, const dsDATA*) { return false; }
};

}   // namespace ds_data

// The value type "refSYS_USER", put in the type table on first use (the
// user manager's creation uses it, before any value of it exists).
const dsDATA_TYPE& sysGetRefUserType();

// A new value of the type sharing the handle's block; empty for an empty
// handle.
dsDATA sysDataFromUser(const sysUSER::REF& user);
// Stores a share of the handle into `value`: an empty value becomes a user
// reference, a user reference shares the new block, any other value keeps
// its type and content (the conversion fails) and the result is false.
bool sysStoreUser(dsDATA& value, const sysUSER::REF& user);
// A share of the value's block into `out`; false, `out` unchanged, for an
// empty value or one of another type.
bool sysDataToUser(const dsDATA& value, sysUSER::REF& out);

// The key "sysref" of a user's own object in the user's data list.
dsSTRID sysUserRefKey();
