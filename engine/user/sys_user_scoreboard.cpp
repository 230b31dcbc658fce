/*
 * Turns column descriptions into leaderboard requests, and the answers back into script values.
 * Load fills the columns that Values and WriteStats walk. A request goes through Start, which
 * notes its number and registers the answer object; the store's callback run then reaches
 * ANSWER::Run and Finish, which takes the rows and clears the number. One request is followed at a
 * time, and a nonzero m_request marks it as running. Prop values travel as text, written by Stored
 * and read back by Typed.
 */
#include "engine/user/sys_user_scoreboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/ps/ps_array.h"

namespace {

struct KIND_NAME {
    const char* text;
    int32_t kind;
    int32_t dataType;
};

// A section without "type" reads as empty text and matches the first entry, so it describes a prop
// column.
constexpr KIND_NAME kKinds[] = {
    {"", sysSCOREBOARD_PROP, sysSCOREBOARD_INT32},
    {"prop", sysSCOREBOARD_PROP, sysSCOREBOARD_INT32},
    {"rank", sysSCOREBOARD_RANK, sysSCOREBOARD_INT64},
    {"rating", sysSCOREBOARD_RATING, sysSCOREBOARD_INT64},
    {"gamertag", sysSCOREBOARD_GAMERTAG, sysSCOREBOARD_STRING},
};

struct TYPE_NAME {
    const char* text;
    int32_t dataType;
};

constexpr TYPE_NAME kDataTypes[] = {
    {"int64", sysSCOREBOARD_INT64},
    {"float", sysSCOREBOARD_FLOAT},
    {"string", sysSCOREBOARD_STRING},
};

// A std::string must not be built from a null pointer, so a null CStr becomes the empty string.
std::string Text(const dsSTRING& text) { return text.CStr() ? text.CStr() : ""; }

// The stored text in the column's data type.
dsDATA Typed(const std::string& text, int32_t dataType)
{
    // Text that does not begin with a number gives 0 for the numeric types, as strtol and strtof
    // do.
    switch (dataType) {
    case sysSCOREBOARD_INT32:
    case sysSCOREBOARD_INT64: return dsDATA(int(std::strtol(text.c_str(), nullptr, 10)));
    case sysSCOREBOARD_FLOAT: return dsDATA::FromFloat(std::strtof(text.c_str(), nullptr));
    default: return dsDATA::FromString(dsSTRING(text.c_str()));
    }
}

// A value as the text the store keeps.
std::string Stored(const dsDATA& value)
{
    if (!value.IsEmpty() && value.GetType()->GetTypeId() == dsTYPE_ID_FLOAT) {
        char text[32];
        // Nine significant digits are enough for strtof to get the same float back: 0.1f is stored
        // as "0.100000001". The longest finite result, such as "-1.17549435e-38", fits well within
        // the buffer.
        std::snprintf(text, sizeof text, "%.9g", double(value.AsFloat()));
        return text;
    }
    return Text(value.AsString());
}

}   // namespace

sysUSER_SCOREBOARD::sysUSER_SCOREBOARD() { m_answer.owner = this; }

// The answer object is a member that points back at this board, so it must leave the store's
// callbacks before both are destroyed.
sysUSER_SCOREBOARD::~sysUSER_SCOREBOARD() { pltStoreUnregisterCallback(&m_answer); }

bool sysUSER_SCOREBOARD::Load(const psSECTION& section)
{
    m_name = section.GetStringDef("name", dsSTRING());
    const psARRAY durations = section.GetArray("durations");
    for (int i = 0; i < durations.Count(); ++i)
        m_durations.Push(durations.GetString(i, dsSTRING()));
    const psARRAY columns = section.GetArray("columns");
    for (int i = 0; i < columns.Count(); ++i) {
        const psSECTION keys = columns.GetSection(i);
        COLUMN& column = m_columns.PushDefault();
        column.name = keys.GetStrIdDef("name", dsSTRID());
        const std::string type = Text(keys.GetStringDef("type", dsSTRING()));
        const KIND_NAME* kind = nullptr;
        for (const KIND_NAME& known : kKinds)
            if (type == known.text)
                kind = &known;
        if (!kind)
            return false;
        column.kind = kind->kind;
        column.dataType = kind->dataType;
        const std::string dataType = Text(keys.GetStringDef("dataType", dsSTRING()));
        // "int32" is accepted here but is not in kDataTypes, so it overrides nothing: a "rating"
        // column with "int32" stays int64, while one with "float" becomes float.
        bool typeKnown = dataType.empty() || dataType == "int32";
        for (const TYPE_NAME& known : kDataTypes) {
            if (dataType == known.text) {
                column.dataType = known.dataType;
                typeKnown = true;
            }
        }
        if (!typeKnown)
            return false;
        column.uiEntry = keys.GetStrIdDef("ui_entry", dsSTRID());
        column.item = keys.GetStrIdDef("item", dsSTRID());
        // These two kinds are filled from the row's own rank and name, and WriteStats skips them,
        // so no item is ever evaluated for them.
        if (column.kind == sysSCOREBOARD_RANK || column.kind == sysSCOREBOARD_GAMERTAG)
            column.item = dsSTRID();
        if (column.name.IsEmpty() || column.uiEntry.IsEmpty())
            return false;
    }
    return true;
}

void sysUSER_SCOREBOARD::ResetView()
{
    m_rows.clear();
    m_hasOwn = false;
    m_own = pltLEADERBOARD_ROW();
}

void sysUSER_SCOREBOARD::SetUser(const sysUSER::REF& user) { m_user = user; }

uint64_t sysUSER_SCOREBOARD::UserId() const
{
    // The store's own id of its signed-in user; otherwise the user's id
    // text, hashed (FNV-1a), stands for it.
    uint64_t id = 0;
    if (pltStoreGetUserId(&id))
        return id;
    // Each byte is xored in before the multiplication, and the 64-bit product wraps. With no id
    // text the loop does not run and the starting value is returned.
    const dsSTRING text = m_user.Get() ? m_user->GetId() : dsSTRING();
    uint64_t hash = 14695981039346656037ull;
    for (const char* at = text.CStr() ? text.CStr() : ""; *at; ++at)
        hash = (hash ^ uint8_t(*at)) * 1099511628211ull;
    return hash;
}

// Follows a request already handed to the store. Registering afterwards is early enough because
// the answer comes on a later callback run. Clearing m_cancelled keeps an earlier Cancel from
// failing the new request.
void sysUSER_SCOREBOARD::Start(int callbackId, int32_t request)
{
    m_request = request;
    m_requestKind = callbackId;
    m_cancelled = false;
    pltStoreRegisterCallback(&m_answer, callbackId);
}

void sysUSER_SCOREBOARD::RequestOwnRows()
{
    // The total is read when the request is made, not when it is answered.
    m_totalRows = pltLeaderboardRowCount(Text(m_name));
    Start(pltSTORE_LEADERBOARD_OWN_ROW, pltLeaderboardRequestOwnRow(Text(m_name), UserId()));
}

void sysUSER_SCOREBOARD::RequestRows(dsSTRID, dsSTRID, int first, int last)
{
    m_totalRows = pltLeaderboardRowCount(Text(m_name));
    Start(pltSTORE_LEADERBOARD_ROWS, pltLeaderboardRequestRows(Text(m_name), first, last));
}

void sysUSER_SCOREBOARD::Cancel()
{
    // The request number stays set, so IsFinished remains false until the store's answer reaches
    // Finish, which then counts it as a failure.
    if (m_request != 0)
        m_cancelled = true;
}

void sysUSER_SCOREBOARD::ANSWER::Run(const void* data, int size)
{
    // The size is checked before the cast, so data of another size is never read as an answer.
    if (!owner || size != int(sizeof(pltLEADERBOARD_ANSWER)))
        return;
    const auto* answer = static_cast<const pltLEADERBOARD_ANSWER*>(data);
    owner->Finish(answer->request, answer->success != 0);
}

void sysUSER_SCOREBOARD::Finish(int32_t request, bool success)
{
    // Start overwrites m_request, so the answer to a request that has since been replaced no
    // longer matches and is ignored.
    if (request != m_request)
        return;
    std::vector<pltLEADERBOARD_ROW> rows;
    // The result is taken from the store even when the request failed or was cancelled. In those
    // cases the rows are dropped here, and m_rows and m_own keep what an earlier request fetched.
    pltLeaderboardTakeResult(request, rows);
    success = success && !m_cancelled;
    m_state = success ? 0 : 1;
    if (success && m_requestKind == pltSTORE_LEADERBOARD_ROWS)
        m_rows = std::move(rows);
    if (success && m_requestKind == pltSTORE_LEADERBOARD_OWN_ROW) {
        // Success without a row means the user has no entry: HasOwnScore turns false and
        // GetUserRank gives -1.
        m_hasOwn = !rows.empty();
        m_own = m_hasOwn ? rows.front() : pltLEADERBOARD_ROW();
    }
    // From here on IsFinished answers true.
    m_request = 0;
    m_requestKind = 0;
    pltStoreUnregisterCallback(&m_answer);
}

int sysUSER_SCOREBOARD::GetUserRank() const { return m_hasOwn ? m_own.rank : -1; }

dsVECTOR_PARAM_LIST::REF sysUSER_SCOREBOARD::Values(const pltLEADERBOARD_ROW& row) const
{
    dsVECTOR_PARAM_LIST::REF values = dsVECTOR_PARAM_LIST::REF::Create();
    for (const COLUMN& column : m_columns) {
        switch (column.kind) {
        case sysSCOREBOARD_RANK: values->SetValue(column.name, dsDATA(int(row.rank))); break;
        case sysSCOREBOARD_RATING: values->SetValue(column.name, dsDATA(int(row.score))); break;
        case sysSCOREBOARD_GAMERTAG:
            values->SetValue(column.name, dsDATA::FromString(dsSTRING(row.name.c_str())));
            break;
        default:
            // Stored values are matched by column name, not by position; a name the row does not
            // hold sets nothing.
            for (const auto& [name, text] : row.values)
                if (name == column.name.GetStr())
                    values->SetValue(column.name, Typed(text, column.dataType));
            break;
        }
    }
    return values;
}

dsREF_VECTOR::REF sysUSER_SCOREBOARD::GetOwnValues() const
{
    dsREF_VECTOR::REF values = dsREF_VECTOR::REF::Create();
    if (!m_hasOwn)
        return values;
    const dsVECTOR_PARAM_LIST::REF row = Values(m_own);
    for (const dsPARAM& param : *row)
        values->Append(param.value);
    return values;
}

dsVECTOR_PARAM_LIST::REF sysUSER_SCOREBOARD::GetRowValues(int row) const
{
    // Rows count from 1 within the fetched rows, not by board rank: after fetching ranks 11 to 20,
    // row 1 is m_rows[0], which holds rank 11. Before any fetch GetLastRow is 0, so every row
    // number gets an empty list.
    if (row < GetFirstRow() || row > GetLastRow())
        return dsVECTOR_PARAM_LIST::REF::Create();
    return Values(m_rows[size_t(row - 1)]);
}

dsVECTOR_PARAM_LIST::REF sysUSER_SCOREBOARD::GetRowGamer(int row) const
{
    dsVECTOR_PARAM_LIST::REF gamer = dsVECTOR_PARAM_LIST::REF::Create();
    if (row < GetFirstRow() || row > GetLastRow())
        return gamer;
    const pltLEADERBOARD_ROW& held = m_rows[size_t(row - 1)];
    gamer->SetValue(dsSTRID("name"), dsDATA::FromString(dsSTRING(held.name.c_str())));
    gamer->SetValue(dsSTRID("id"), dsDATA::FromString(dsSTRING(std::to_string(held.userId).c_str())));
    return gamer;
}

void sysUSER_SCOREBOARD::WriteStats(const sysUSER::REF& user, const gsSESSION*, const dsREF_VECTOR::REF& stats,
                                    sysSCOREBOARD_COLUMN_VALUE columnValue)
{
    // Set before UserId is called below, since the hashed fallback id is made from m_user.
    m_user = user;
    dsVECTOR_PARAM_LIST::REF stat;
    if (stats.Get() && stats->GetCount() > 0)
        stat = dsDataToParams(*stats->GetItem(0));
    // The callback is given a list even when there are no stats or the first entry holds no
    // parameters.
    if (stat.IsEmpty())
        stat = dsVECTOR_PARAM_LIST::REF::Create();
    pltLEADERBOARD_ROW row;
    row.userId = UserId();
    row.name = Text(user.Get() ? user->GetName() : dsSTRING());
    for (const COLUMN& column : m_columns) {
        if (column.kind != sysSCOREBOARD_PROP && column.kind != sysSCOREBOARD_RATING)
            continue;
        dsDATA value;
        if (columnValue)
            columnValue(value, 0, column.item, stat);
        // The rating goes into the row's score and is not repeated among the named values, just as
        // Values reads it back from the score.
        if (column.kind == sysSCOREBOARD_RATING)
            row.score = value.AsInt();
        else
            row.values.emplace_back(column.name.GetStr(), Stored(value));
    }
    Start(pltSTORE_LEADERBOARD_WRITE, pltLeaderboardWrite(Text(m_name), row));
}

void sysUSER_SCOREBOARD::DebugReset()
{
    // The rows held here are dropped along with the store's, so the view does not go on showing
    // them.
    ResetView();
    pltLeaderboardClear(Text(m_name));
}
