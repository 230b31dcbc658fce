// The trophy system of one user: the trophies of "trophies.ps", their
// reward points, their saved progress and their script face.
//
// Load reads the parsed file: "Version" (required), "Templates" (sections
// of "tplId", "tplValue" and "tplArgs"), "Trophies" (created in order; one
// that fails fails the load) and "ssl" (script text compiled into the
// user's trophy script class, whose object "trophy_script_%d" has this
// system as its native owner). A trophy with "parent" naming a template is
// built from the template's text, with "TROPHY_ID" replaced by its id and
// each "tplArgs" name by the "parentArgs" value of the same place, merged
// under the template's keys and its own. An argument value that holds a
// quote, a brace or a line break is refused (the trophy fails), so that one
// trophy's arguments cannot write keys outside its own section. A script
// that does not compile is reported ("trophies.ps: ssl: LINE: MESSAGE")
// and the system runs without a script object.
//
// Trophies are kept in the byte order of their ids; the saved data lists
// them in that order (WriteData, ReadData):
//   0  4  the format, 14
//   4  4  the version ("Version")
//   8  4  the reward points
//   12 .. each trophy's saved value (stat_trophy.h), no count
// Every unlock is reported to the per-user trophy storage
// (sys_user_trophies.h) with the user object under "sysref" of the user's
// data list. Every loaded system adds the points of every "Stat_AddReward"
// and fires "Stat_RPChanged" {"RP": total}.
//
// The script type "refTROPHY_SYS" carries a system in a dsDATA (its default
// value a new system of user -1); the user's data list keeps the user's
// system under "trophy_sys".
//
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "engine/ds/ds_event.h"
#include "engine/ds/ds_handle.h"
#include "engine/ds/ds_string.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/user/stat_item.h"

class fioFILE;
class statTROPHY;

class statTROPHY_SYS : public statITEM_SET {
public:
    using REF = ds_data::REF_TYPE<statTROPHY_SYS>;

    // The format number at the head of the saved data.
    static constexpr int DATA_FORMAT = 14;
    // How deep set members may nest (templates can make sets of sets).
    static constexpr int MAX_NESTING = 16;

    explicit statTROPHY_SYS(int userIdx = -1);
    ~statTROPHY_SYS() override;

    // Builds the trophies from the parsed file; false, with the reason in
    // GetError, when it fails (the caller then destroys the system).
    bool Load(const psSECTION& file);
    const dsSTRING& GetError() const { return m_error; }

    dsSTRID CreateItem(const psSECTION& section) override;
    statITEM* FindItem(dsSTRID id) const override;
    statTROPHY* FindTrophy(dsSTRID id) const;

    // The operations of that name on the trophy; nothing without one.
    virtual void DBG_Unlock(dsSTRID id);
    virtual void DBG_Clear(dsSTRID id);
    virtual void DBG_SetValue(dsSTRID id, int value);
    // -1 without the trophy.
    virtual int DBG_GetUnlockValue(dsSTRID id) const;

    int GetTrophyCount() const { return int(m_trophies.size()); }
    // In id order; null outside 0 to count - 1.
    statTROPHY* GetTrophy(int index) const;
    int GetRewardPoints() const { return m_rewardPoints; }
    int GetUserIdx() const { return m_playerId; }
    int GetVersion() const { return m_version; }
    bool IsLoaded() const { return m_loaded; }
    const sslOBJ_REF& GetScriptObject() const { return m_script; }

    // The handler of "Stat_AddReward": adds its "RP" (read as int; nothing
    // when null or it does not convert) and fires "Stat_RPChanged".
    void AddReward(const dsDATA* points);

    // The progress into the file; false when the file refuses room (the
    // caller drops what was written).
    bool WriteData(fioFILE& file) const;
    // The progress from the file: false, nothing changed, for 12 bytes or
    // fewer, another format or another version. A payload that ends inside
    // the trophies keeps what was read and skips the after-load steps
    // ("OnPostLoadInit"); true then too. Reports every unlocked trophy.
    bool ReadData(fioFILE& file);
    // Loaded; raises "OnLoadFinished" on the script object.
    void FinishLoad();
    // Reports every unlocked trophy to the per-user trophy storage.
    void ReportUnlockedTrophies() const;

    // Adds the members of the trophy script class to `cls`; false when one
    // fails (its index is then -1).
    static bool RegisterScriptMembers(const sslCLASS_REF& cls);

private:
    // Hears the trophies' unlocks and reports them.
    class LISTENER : public statITEM {
    public:
        explicit LISTENER(statTROPHY_SYS& owner) : m_owner(owner) {}
        ~LISTENER() override { Destroy(); }
        void Apply(int action, const dsDATA& value) override;

    private:
        statTROPHY_SYS& m_owner;
    };
    struct HANDLER : dsEVENT_HANDLER {
        void HandleEvent(const dsEVENT* event) override;
        statTROPHY_SYS* owner = nullptr;
    };

    // The template section whose "tplId" is `id`; null without one.
    const psSECTION* FindTemplate(dsSTRID id) const;
    // The trophy section built from the template and the trophy's own
    // section; false (reason in m_error) for a refused argument.
    bool Expand(const psSECTION& tpl, const psSECTION& trophy, psSECTION& out);
    // Compiles "ssl" and makes the script object.
    void CreateScript(const dsSTRING& text);
    void SubscribeHandler(bool on);
    // Reports the trophy to the storage.
    void Report(dsSTRID id) const;
    bool Fail(const dsSTRING& reason);
    // Raises the trophy script class's event of that table place.
    void RaiseScriptEvent(int member) const;

    LISTENER m_listener;
    HANDLER m_handler;
    int m_version = -1;
    std::vector<psSECTION> m_templates;
    std::vector<std::unique_ptr<statTROPHY>> m_trophies;
    int m_rewardPoints = 0;
    sslOBJ_REF m_script;
    sslCLASS_REF m_class;
    bool m_loaded = false;
    int m_nesting = 0;
    dsSTRING m_error;
};

namespace ds_data {

template <>
struct REF_TRAITS<statTROPHY_SYS> {
    static constexpr int typeId = dsTYPE_ID_NONE;
    static constexpr int typeIndex = dsTYPE_INDEX_ASSIGN;
    static constexpr const char* typeName = "refTROPHY_SYS";
};

}   // namespace ds_data

// The value type "refTROPHY_SYS", put in the type table with its methods on
// first use.
const dsDATA_TYPE& statGetRefTrophySysType();
// A value of the type sharing the handle's block; empty for an empty handle.
dsDATA statDataFromTrophySys(const statTROPHY_SYS::REF& system);
// The key "trophy_sys" of a user's trophy system in the user's data list.
dsSTRID statTrophySysKey();
// A new trophy system of the user built from the parsed "trophies.ps";
// empty, the reason reported on stderr, when the file is missing or does
// not load.
statTROPHY_SYS::REF statCreateUserTrophySys(int userIdx);
