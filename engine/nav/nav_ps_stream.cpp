/*
 * Turns waypoint and nav system descriptions into property sections under "Navigation" and back,
 * with navDATA_IO_STATE supplying the records on saving and taking them on loading. The stream
 * works on the section m_root points to; the file variant points it at its own m_section and adds
 * the disk access. BeginSave comes first, since it replaces the whole "Navigation" section, and
 * EndSave last, since it writes out what the section holds by then. For a file, BeginLoad has to
 * fill the section before either load method reads it.
 */
#include "engine/nav/nav_ps_stream.h"

#include <cmath>

#include "engine/fio/fio_file_mem.h"
#include "engine/ps/ps_array.h"
#include "engine/ps/ps_bool.h"
#include "engine/ps/ps_loader.h"

namespace {

// These dotted paths have to match the nesting that PutList writes: "Navigation", then the list's
// key, then "array".
constexpr char kWayPointsKey[] = "Navigation.WayPoints.array";
constexpr char kNavSystems[] = "Navigation.NavSystems.array";

// Applied to waypoint and system names on loading; names of referenced objects are not cut.
dsSTRING CutName(const dsSTRING& name)
{
    return name.Length() > navDATA_NAME_MAX ? name.Substr(0, navDATA_NAME_MAX) : name;
}

// A float key: its value, 0.0 when it is not a number; false when absent.
bool ReadFloat(const psSECTION& s, const char* key, float& out)
{
    if (!s.HasKey(key))
        return false;
    out = s.GetFloatDef(key, 0.0f);
    return true;
}

// An array of three numbers or a vector value.
bool ReadVector(const psSECTION& s, const char* key, m3dV& out)
{
    if (!s.HasKey(key))
        return false;
    m3dV v = {0.0f, 0.0f, 0.0f};
    // When the key holds no vector value it is read as an array, with 0 for an element that gives
    // no number.
    if (!s.GetVector(key, v)) {
        const psARRAY a = s.GetArray(key);
        v = {a.GetFloat(0, 0.0f), a.GetFloat(1, 0.0f), a.GetFloat(2, 0.0f)};
    }
    out = v;
    return true;
}

dsDATA FloatArray(const float* values, int n)
{
    psARRAY a;
    for (int i = 0; i < n; ++i)
        a.Append(dsDATA::FromFloat(values[i]));
    return dsDataFromArray(a);
}

// Writes the three-number form that ReadVector accepts.
dsDATA VectorArray(const m3dV& v)
{
    const float values[3] = {v.x, v.y, v.z};
    return FloatArray(values, 3);
}

// `array` as "array" of a new section under `key` of "Navigation".
void PutList(psSECTION* root, const char* key, const psARRAY& array)
{
    psSECTION holder;
    holder.Create();
    holder.SetValue("array", dsDataFromArray(array));
    psSECTION navigation = root->GetSectionDef("Navigation");
    if (navigation.IsNull()) {
        navigation.Create();
        root->SetValue("Navigation", dsDataFromSection(navigation), PS_SET_REPLACE);
        // Fetched again so that the list is set through the section the root now holds.
        navigation = root->GetSectionDef("Navigation");
    }
    navigation.SetValue(key, dsDataFromSection(holder), PS_SET_REPLACE);
}

// The source node is left out here because SaveNavSystems stores it once for the whole group.
psSECTION WriteEdge(const navEDGE_DESC& e)
{
    psSECTION s;
    s.Create();
    s.SetValue("id", dsDATA(int(e.to)));
    s.SetValue("state", dsDATA(int(e.state)));
    // An empty "customData" is still written for a record with default values, so that loading
    // makes a record again instead of leaving null.
    if (e.custom) {
        psSECTION c;
        c.Create();
        if (!e.custom->smartObjName.IsEmpty())
            c.SetValue("smartObjName", dsDATA(e.custom->smartObjName));
        // A multiplier this close to 1 is omitted, and ReadEdge puts 1.0 back for the absent key.
        if (std::fabs(e.custom->lenMul - 1.0f) >= navDATA_VALUE_EPSILON)
            c.SetValue("lenMul", dsDATA::FromFloat(e.custom->lenMul));
        s.SetValue("customData", dsDataFromSection(c));
    }
    return s;
}

void ReadEdge(const psSECTION& s, int32_t from, navEDGE_DESC& out)
{
    out.from = from;
    out.to = s.GetIntDef("id", 0);
    out.state = uint32_t(s.GetIntDef("state", 0));
    out.twoWay = 0;
    // The caller reuses one descriptor for many edges, so the record of the previous edge is freed
    // before this one is filled.
    delete out.custom;
    out.custom = nullptr;
    const psSECTION c = s.GetSectionDef("customData");
    if (!c.IsNull()) {
        out.custom = new navEDGE_CUSTOM;
        out.custom->smartObjName = c.GetStringDef("smartObjName", dsSTRING());
        out.custom->lenMul = c.GetFloatDef("lenMul", 1.0f);
    }
}

}   // namespace

void navPS_STREAM::ReadWayPoint(const psSECTION& s, navWP_DESC& d)
{
    // The descriptor is reused from entry to entry; without the reset, keys absent here would keep
    // the previous waypoint's values.
    d.Reset();
    d.name = CutName(s.GetStringDef("name", dsSTRING()));
    m3dV pos;
    if (ReadVector(s, "pos", pos)) {
        d.matrix.SetTranslation(pos.x, pos.y, pos.z);
        d.hasMatrix = 1;
    }
    if (s.HasKey("matrix")) {
        const psARRAY a = s.GetArray("matrix");
        m3dMATR identity;
        identity.SetIdentity();
        // Row by row, so element 6 goes to m[1][2]. An element that gives no number takes the
        // identity's value. All 16 cells are overwritten, so a "matrix" key overrides a
        // translation set from "pos".
        for (int i = 0; i < 16; ++i)
            d.matrix.m[i / 4][i % 4] = a.GetFloat(i, identity.m[i / 4][i % 4]);
        d.hasMatrix = 1;
    }
    d.hasDistReach = ReadFloat(s, "distReach", d.distReach) ? 1 : 0;
    d.hasRadiusHO = ReadFloat(s, "radiusHO", d.radiusHO) ? 1 : 0;
    if (s.HasKey("flags")) {
        d.flags = uint32_t(s.GetIntDef("flags", 0));
        d.hasFlags = 1;
    }
    float strength = 0.0f;
    if (ReadFloat(s, "towermanStrength", strength)) {
        d.towermanStrength = strength;
        // A strength at or below the epsilon is stored but not marked as present, so WriteWayPoint
        // leaves it out.
        d.hasTowermanStrength = strength > navDATA_VALUE_EPSILON ? 1 : 0;
    }
    if (s.HasKey("refObject")) {
        d.refObject = s.GetStringDef("refObject", dsSTRING());
        d.hasRefObject = 1;
    }
    d.hasDirToRefObj = ReadVector(s, "dirToRefObj", d.dirToRefObj) ? 1 : 0;
    d.hasDirToHOPlane = ReadVector(s, "dirToHOPlane", d.dirToHOPlane) ? 1 : 0;
}

psSECTION navPS_STREAM::WriteWayPoint(const navWP_DESC& d)
{
    psSECTION s;
    s.Create();
    s.SetValue("name", dsDATA(d.name));
    // Passes the matrix as 16 consecutive floats in the row order ReadWayPoint expects. "pos" is
    // not written, as the matrix includes the translation.
    if (d.hasMatrix)
        s.SetValue("matrix", FloatArray(&d.matrix.m[0][0], 16));
    if (d.hasDistReach)
        s.SetValue("distReach", dsDATA::FromFloat(d.distReach));
    if (d.hasRadiusHO)
        s.SetValue("radiusHO", dsDATA::FromFloat(d.radiusHO));
    // Transient bits are masked out, but the key is written even if nothing remains, so that
    // hasFlags survives a reload.
    if (d.hasFlags)
        s.SetValue("flags", dsDATA(int(d.flags & ~navDATA_TRANSIENT_FLAGS)));
    if (d.hasTowermanStrength)
        s.SetValue("towermanStrength", dsDATA::FromFloat(d.towermanStrength));
    if (d.hasRefObject)
        s.SetValue("refObject", dsDATA(d.refObject));
    if (d.hasDirToRefObj)
        s.SetValue("dirToRefObj", VectorArray(d.dirToRefObj));
    if (d.hasDirToHOPlane)
        s.SetValue("dirToHOPlane", VectorArray(d.dirToHOPlane));
    return s;
}

void navPS_STREAM::BeginSave()
{
    psSECTION navigation;
    navigation.Create();
    m_root->SetValue("Navigation", dsDataFromSection(navigation), PS_SET_REPLACE);
}

void navPS_STREAM::SaveWayPoints(navDATA_IO_STATE& state)
{
    state.BeginWayPoints();
    psARRAY entries;
    navWP_DESC d;
    while (state.NextWayPoint(d))
        entries.Append(dsDataFromSection(WriteWayPoint(d)));
    PutList(m_root, "WayPoints", entries);
}

void navPS_STREAM::SaveNavSystems(navDATA_IO_STATE& state)
{
    state.BeginNavSystems();
    psARRAY entries;
    navNS_DESC d;
    dsVECTOR<navEDGE_DESC> group;
    while (state.NextNavSystem(d)) {
        // Gathers the current system's edges, which the NextEdgeGroup loop below then hands out.
        state.CollectEdges();
        psSECTION s;
        s.Create();
        s.SetValue("name", dsDATA(d.name));
        // Written only when set; on loading, an absent key leaves the descriptor's initial value.
        if (d.isStatic)
            s.SetValue("isStatic", dsDataFromPsBool(psBOOL(true)));
        if (d.isUnblockable)
            s.SetValue("isUnblockable", dsDataFromPsBool(psBOOL(true)));
        psARRAY groups;
        while (state.NextEdgeGroup(group)) {
            psSECTION g;
            g.Create();
            // Relies on a group having at least one edge and one shared source. Edges 3 to 5 and 3
            // to 7 become one entry with "from" 3 and two items under "to".
            g.SetValue("from", dsDATA(int(group[0].from)));
            psARRAY to;
            for (const navEDGE_DESC& e : group)
                to.Append(dsDataFromSection(WriteEdge(e)));
            g.SetValue("to", dsDataFromArray(to));
            groups.Append(dsDataFromSection(g));
        }
        s.SetValue("edges", dsDataFromArray(groups));
        entries.Append(dsDataFromSection(s));
    }
    PutList(m_root, "NavSystems", entries);
}

void navPS_STREAM::LoadWayPoints(navDATA_IO_STATE& state)
{
    const psARRAY entries = m_root->GetArray(kWayPointsKey);
    navWP_DESC d;
    for (int i = 0; i < entries.Count(); ++i) {
        ReadWayPoint(entries.GetSection(i), d);
        const dsSTRING name = d.name;
        state.AddWayPoint(d, name);
    }
}

void navPS_STREAM::LoadNavSystems(navDATA_IO_STATE& state)
{
    const psARRAY entries = m_root->GetArray(kNavSystems);
    navEDGE_DESC edge;
    for (int i = 0; i < entries.Count(); ++i) {
        const psSECTION s = entries.GetSection(i);
        // Opens the system that the edges below are added to; CommitNavSystem closes it with the
        // name and flags.
        state.BeginNavSystem();
        navNS_DESC d;
        d.name = CutName(s.GetStringDef("name", dsSTRING()));
        int flag = 0;
        if (s.GetBool("isStatic", flag))
            d.isStatic = flag ? 1 : 0;
        if (s.GetBool("isUnblockable", flag))
            d.isUnblockable = flag ? 1 : 0;
        const psARRAY groups = s.GetArray("edges");
        // A first pass adds up the edges of the groups so that room is reserved once: groups of 2
        // and 1 reserve 3.
        int32_t count = 0;
        for (int g = 0; g < groups.Count(); ++g)
            count += groups.GetSection(g).GetArray("to").Count();
        state.ReserveEdges(count);
        for (int g = 0; g < groups.Count(); ++g) {
            const psSECTION group = groups.GetSection(g);
            const int32_t from = group.GetIntDef("from", 0);
            const psARRAY to = group.GetArray("to");
            for (int e = 0; e < to.Count(); ++e) {
                ReadEdge(to.GetSection(e), from, edge);
                state.AddEdge(edge);
            }
        }
        state.CommitNavSystem(d);
    }
}

// --- over a file ---------------------------------------------------------------------

navPS_FILE_STREAM::navPS_FILE_STREAM(const char* fileName) : navPS_STREAM(&m_section), m_fileName(fileName)
{
    // The base class was given only the address of m_section, so the section is created here,
    // before a save writes through that pointer.
    m_section.Create();
}

void navPS_FILE_STREAM::EndSave()
{
    const dsSTRING text = m_section.ToText();
    fioFILE_MEM file;
    // One byte more than the text is asked for, while the write below stores the text without its
    // terminator.
    if (!file.OpenWrite(text.Length() + 1, fioFLAG_WRITE)) {
        m_failed = true;
        return;
    }
    file.Write(text.CStr(), text.Length());
    // Assigned rather than only set on failure, so a successful save clears an earlier failure.
    m_failed = !file.SaveFile(m_fileName.CStr());
}

void navPS_FILE_STREAM::BeginLoad()
{
    psLOADER local;
    // Prefers the shared loader; the local one stands in when there is none and lives until the
    // function returns.
    psLOADER* loader = psLOADER::Get() ? psLOADER::Get() : &local;
    psSECTION loaded = loader->LoadFile(m_fileName.CStr(), "navigation", "navigation data");
    // A file without a "Navigation" section is no navigation file: refused
    // like one that does not load.
    m_failed = loaded.IsNull() || loaded.GetSectionDef("Navigation").IsNull();
    // A failed load replaces the section with an empty one, so data from an earlier load or save
    // does not linger.
    m_section = m_failed ? psSECTION() : loaded;
}
