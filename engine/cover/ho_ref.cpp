/*
 * Lets level scripts name cover objects and change how their edges may be used. hoREF turns a name
 * into either a geometry record or a plain point object, and from that into a place on an edge.
 * The script callbacks unpack their arguments and call the public functions, which resolve the
 * name afresh on each call. The splinter functions share one group that lasts between calls: start
 * empties it, adding fills it, and the end links it and empties it again.
 */
#include "engine/cover/ho_ref.h"

#include <cstring>

#include "engine/actor/ia_script_args.h"
#include "engine/colactor/gs_engine_iface.h"
#include "engine/cover/ho_edge_hideout.h"
#include "engine/cover/ho_edge_query.h"
#include "engine/cover/ho_edge_search.h"
#include "engine/cover/ho_geom_classify.h"
#include "engine/cover/ho_geom_db.h"
#include "engine/cover/ho_geom_rec.h"
#include "engine/cover/ho_hideout_sys.h"
#include "engine/cover/ho_splinter.h"
#include "engine/level/lvl_static_world.h"
#include "engine/obj/m3d_object.h"
#include "engine/ssl/ssl_obj_ref.h"
#include "engine/ssl/ssl_system.h"

namespace {

// The search kind of the script functions' edge points.
constexpr uint8_t kScriptSearch = 4;

// A single group for the whole program, so two groups cannot be gathered at the same time.
dsVECTOR<hoGEOM_REC*>& ScriptGroup()
{
    static dsVECTOR<hoGEOM_REC*> group;
    return group;
}

// The static world's object of the name; null when none.
m3dOBJECT* FindStaticObject(const char* name)
{
    const lvlSTATIC_WORLD* world = gsEngineIface && name && *name ? gsEngineIface->GetStaticWorld() : nullptr;
    for (int32_t i = 0; world && i < world->GetObjectCount(); ++i)
        if (m3dOBJECT* object = world->GetObject(i))
            if (std::strcmp(gsEngineIface->GetObjectName(object), name) == 0)
                return object;
    return nullptr;
}

dsSTRING Text(int count, dsDATA* arguments, int i) { return iaArgString(count, arguments, i); }

void NativeSetOnlyPos(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    // The string returned by Text is a temporary; it lives until the end of this statement, which
    // keeps the CStr pointer good for the whole call.
    hoSetOnlyPos(Text(count, arguments, 0).CStr(), iaArgBool(count, arguments, 1, false));
}

void NativeMakeLow(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    hoMakeLow(Text(count, arguments, 0).CStr(), iaArgBool(count, arguments, 1, false));
}

void NativeGroupStart(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) { hoSplintersGroupStart(); }

void NativeAddSplinter(int count, dsDATA* arguments, sslOBJ_REF, dsDATA*, sslOBJ_REF)
{
    hoAddSplinter(Text(count, arguments, 0).CStr());
}

void NativeGroupEnd(int, dsDATA*, sslOBJ_REF, dsDATA*, sslOBJ_REF) { hoSplintersGroupEnd(); }

struct FUNCTION {
    const char* signature;
    sslCB_FUNC_EX callback;
};

// Each row pairs the signature the scripts see with its callback; hoRegisterCoverScriptFunctions
// registers whatever stands here.
const FUNCTION kFunctions[] = {
    {"HOSetOnlyPos(name: string, isSet : bool)", &NativeSetOnlyPos},
    {"HOMakeLow(name: string, isLow : bool)", &NativeMakeLow},
    {"HOSplintersGroupStart()", &NativeGroupStart},
    {"HOAddSplinter(name: string)", &NativeAddSplinter},
    {"HOSplintersGroupEnd()", &NativeGroupEnd},
};

}   // namespace

bool hoREF::Resolve(const char* name, uint8_t kind)
{
    // Cleared first, so a failed Resolve leaves nothing of an earlier name behind.
    m_geometry = nullptr;
    m_point = nullptr;
    m_kind = kind;
    if (!name || !*name)
        return false;
    // A leading slash or backslash limits the name to static geometry: the mark is cut off and
    // records with an owner are passed over.
    const bool staticObject = name[0] == '/' || name[0] == '\\';
    const char* own = staticObject ? name + 1 : name;
    dsVECTOR<hoGEOM_REC*> found;
    hoFindRecordsByName(own, kind, found);
    for (hoGEOM_REC* record : found) {
        if (staticObject && record->hasOwner)
            continue;
        // The first match is only a fallback. If A is disabled for the player and B is not, B
        // wins; if both are disabled, A stays.
        if (!m_geometry)
            m_geometry = record;
        if (!(record->flags & hoREC_DISABLE_FOR_PLAYER)) {
            m_geometry = record;
            break;
        }
    }
    // A point has no collision geometry: a solid object without cover
    // geometry of the kind names nothing.
    if (!m_geometry && (m_point = FindStaticObject(own)) != nullptr && m_point->faceCount > 0)
        m_point = nullptr;
    return IsValid();
}

hoEDGE_REF hoREF::GetEdgePoint(const hoEDGE_QUERY& query, hideout_sys* system) const
{
    if (!IsValid())
        return hoEDGE_REF();
    // Works on a copy, as the caller's query is const and the frame or search object is replaced
    // below.
    hoEDGE_QUERY search = query;
    if (m_point) {
        if (!gsEngineIface)
            return hoEDGE_REF();
        const m3dMATR at = gsEngineIface->GetObjectMatrix(m_point);
        // A point has no edges of its own, so the search starts from its matrix instead of being
        // tied to an object.
        search.SetFrame(at, at, query.queryType);
    } else {
        search.searchObject = m_geometry->Object();
    }
    if (!system)
        return hoFindEdgeOfKind(search);
    hoEDGE_HIDEOUT* found = system->FindByQuery(search);
    // The place is copied out before the hideout, which this function must free, is deleted. A
    // null result gives an empty place, and deleting null does nothing.
    const hoEDGE_REF place = found ? found->position : hoEDGE_REF();
    delete found;
    return place;
}

hoEDGE_REF hoREF::GetEdgePoint(uint8_t mode) const
{
    if (!IsValid() || !gsEngineIface)
        return hoEDGE_REF();
    hoPARAMS record;
    const m3dMATR at = gsEngineIface->GetObjectMatrix(m_point ? m_point : m_geometry->Object());
    // A geometry is searched from this frame. For a point, the other overload sets the same matrix
    // again.
    record.SetFrame(at, at, mode);
    return GetEdgePoint(record, nullptr);
}

void hoSetOnlyPos(const char* name, bool isSet)
{
    hoREF ref;
    if (!ref.Resolve(name, hoKIND_NORMAL))
        return;
    const hoEDGE_REF point = ref.GetEdgePoint(kScriptSearch);
    hoEDGE* edge = point.GetEdge();
    if (!edge)
        return;
    if (isSet) {
        // Start and end meet in one distance, for example 1.2 to 1.2, which leaves a single usable
        // spot. Clearing the setting works the range out anew instead of restoring a saved one.
        edge->usableStart = edge->usableEnd = point.GetDistance();
    } else {
        hoInitUsableRange(*edge);
    }
}

void hoMakeLow(const char* name, bool isLow)
{
    hoREF ref;
    if (!ref.Resolve(name, hoKIND_NORMAL))
        return;
    const auto mark = [isLow](hoEDGE* edge) {
        // Only the low bit changes. The operators widen the flags to int, hence the cast back.
        edge->flags = uint16_t(isLow ? edge->flags | hoEDGE_LOW : edge->flags & ~hoEDGE_LOW);
    };
    // A geometry has all its edges marked, while a point marks just the one edge found from it.
    if (hoGEOM_REC* geometry = ref.GetGeometry()) {
        for (hoEDGE* edge : geometry->edges)
            mark(edge);
        return;
    }
    if (hoEDGE* edge = ref.GetEdgePoint(kScriptSearch).GetEdge())
        mark(edge);
}

void hoSplintersGroupStart() { ScriptGroup().Clear(); }

void hoAddSplinter(const char* name)
{
    hoREF ref;
    // A name that resolves to a point is passed over, since only geometry records can be linked.
    if (ref.Resolve(name, hoKIND_NORMAL) && ref.GetGeometry())
        ScriptGroup().Push(ref.GetGeometry());
}

void hoSplintersGroupEnd()
{
    dsVECTOR<hoGEOM_REC*>& group = ScriptGroup();
    // Ending an empty group leaves the database and the links untouched.
    if (group.IsEmpty())
        return;
    // The records leave their name groups: they cover as this group now.
    if (hoGEOM_DB* db = hoGetGeomDb())
        db->KeepScriptSplinterGroup(group);
    hoLinkSplinterGroup(group);
    // Emptied after linking, so a later end without new names does not link the same records
    // again.
    group.Clear();
}

const dsVECTOR<hoGEOM_REC*>& hoScriptSplinterGroup() { return ScriptGroup(); }

bool hoRegisterCoverScriptFunctions()
{
    sslSystem* scripts = sslGetSystem();
    const sslOBJ_REF global = scripts ? scripts->GetGlobalObject() : sslOBJ_REF();
    // Without a script system global stays empty as well, so this one test covers both cases.
    if (!global)
        return false;
    for (const FUNCTION& function : kFunctions)
        global.GetClass().AddCbFuncEx(function.signature, function.callback, nullptr, nullptr);
    return true;
}
