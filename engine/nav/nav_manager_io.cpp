// The navigation manager's loading and saving of navigation data.
#include "engine/actor/ent_entity.h"
#include "engine/nav/nav_binary_stream.h"
#include "engine/nav/nav_manager.h"
#include "engine/nav/nav_ps_stream.h"
#include "engine/nav/nav_stores.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_template.h"
#include "engine/ps/ps_loader.h"

namespace {

// The text as a root section; null with the reason when it does not parse.
psSECTION ParseNavigation(const dsSTRING& text, const char* name, dsSTRING* error)
{
    psLOADER local;
    // A shared loader is preferred and the local one stands in when there is none. Both outlive
    // the parse, because the error text is read from the same loader afterwards.
    psLOADER* loader = psLOADER::Get() ? psLOADER::Get() : &local;
    psSECTION root = loader->ParseText(text, name, "navigation data", "");
    if (root.IsNull() && error) {
        // The parser's first line, without the empty file name before it.
        const dsSTRING& reason = loader->GetError();
        // Cuts out one line: for a reason of two blanks, "bad token", a newline and more text,
        // start stops at 2 and end at the newline, so the caller gets "bad token". An empty or
        // all-blank first line leaves end equal to start and gives the fixed text.
        int start = 0;
        while (start < reason.Length() && reason[start] == ' ')
            ++start;
        int end = start;
        while (end < reason.Length() && reason[end] != '\n')
            ++end;
        *error = end > start ? dsSTRING(reason.CStr() + start, end - start) : dsSTRING("the text does not parse");
    }
    return root;
}

// A non-empty block decides the result alone: when it fails, the text is not tried as a fallback.
// Loading goes straight into the stores behind io, so a false result does not undo what was
// already read.
bool LoadWith(navDATA_IO& io, const dsVECTOR<uint8_t>& block, const dsSTRING& text, const char* name, bool merge,
              dsSTRING* error)
{
    if (!block.IsEmpty()) {
        // The stream works on a writable vector, the same way saving uses it, so the const block
        // is copied first.
        dsVECTOR<uint8_t> bytes = block;
        navBINARY_STREAM stream(&bytes);
        io.Load(stream, merge);
        if (stream.HasFault() && error)
            *error = stream.Fault();
        // A stream fault takes precedence in the message; the store's refusal is reported only
        // when the stream itself was read without one. Either of them makes the load fail.
        if (!stream.HasFault() && !io.GetState().Refusal().IsEmpty() && error)
            *error = io.GetState().Refusal();
        return !stream.HasFault() && io.GetState().Refusal().IsEmpty();
    }
    // With neither block nor text, io.Load is not reached, so even a replacing load leaves the
    // present waypoints alone and counts as success.
    if (text.IsEmpty())
        return true;
    psSECTION root = ParseNavigation(text, name, error);
    if (root.IsNull())
        return false;
    // Text that parses but holds no navigation is not navigation data: it
    // is refused (a non-merge load of it would remove every waypoint).
    if (root.GetSectionDef("Navigation").IsNull()) {
        if (error)
            *error = "no \"Navigation\" section";
        return false;
    }
    navPS_STREAM stream(&root);
    io.Load(stream, merge);
    if (!io.GetState().Refusal().IsEmpty() && error)
        *error = io.GetState().Refusal();
    return io.GetState().Refusal().IsEmpty();
}

}   // namespace

bool navMANAGER::LoadSceneWaypoints(const dsVECTOR<uint8_t>& block, const dsSTRING& text, dsSTRING* error)
{
    navDATA_IO io(new navMANAGER_WP_STORE(this), new navMANAGER_NS_STORE(this));
    const bool loaded = LoadWith(io, block, text, "scene waypoints", false, error);
    // Waypoints of link groups and those outside every nav system wait for
    // the maintenance cycle's linking (what a faulted load read too).
    for (int32_t id = 0; id < m_waypoints.Count(); ++id)
        if (m_waypoints[id].flags & (navNODE_LINK_GROUP | navNODE_UNSYSTEMED)) {
            // The loop covers the whole table, not just new records; that is harmless to the
            // queue, which holds an id once. Both calls filter for themselves, so an unsystemed
            // node without a link group name is queued but joins no group.
            QueueAutolink(id);
            AddToLinkGroup(m_waypoints[id], id);
        }
    return loaded;
}

bool navMANAGER::LoadObjectWaypoints(entENTITY* owner, const dsVECTOR<uint8_t>& block, const dsSTRING& text,
                                     const dsSTRING& description, bool autolink, dsSTRING* error)
{
    // Tested before any store is built, so a disabled object counts as success and leaves the
    // table untouched.
    if (description.Contains("ai_waypoints_disable"))
        return true;
    navDATA_IO io(new navOBJECT_WP_STORE(this, owner, autolink), new navOBJECT_NS_STORE);
    // Within LoadWith this name only labels the text for the parser; the store receives the owner
    // itself.
    const dsSTRING name = navOBJECT_WP_STORE::OwnerName(owner);
    return LoadWith(io, block, text, name.CStr(), true, error);
}

bool navMANAGER::LoadEntityNavigation(entENTITY* entity, dsSTRING* error)
{
    objINSTANCE* instance = entity ? entity->GetInstance() : nullptr;
    const objTEMPLATE* tpl = instance ? instance->GetTemplateRef() : nullptr;
    if (!tpl)
        return true;
    // A static empty vector lets the reference below bind without copying the template's bytes,
    // and stay valid when there are none. The text is copied instead, as its fallback is a
    // temporary.
    static const dsVECTOR<uint8_t> kNoBlock;
    const dsVECTOR<uint8_t>& block = tpl->extraBytes ? *tpl->extraBytes : kNoBlock;
    const dsSTRING text = tpl->extraName ? *tpl->extraName : dsSTRING();
    if (block.IsEmpty() && text.IsEmpty())
        return true;
    return LoadObjectWaypoints(entity, block, text, instance->GetPropertyText(), true, error);
}

void navMANAGER::SaveWaypointsBlock(dsVECTOR<uint8_t>& out)
{
    navDATA_IO io(new navMANAGER_WP_STORE(this), new navMANAGER_NS_STORE(this));
    navBINARY_STREAM stream(&out);
    io.Save(stream);
}

void navMANAGER::SaveWaypointsText(psSECTION& root)
{
    navDATA_IO io(new navMANAGER_WP_STORE(this), new navMANAGER_NS_STORE(this));
    navPS_STREAM stream(&root);
    io.Save(stream);
}

bool navMANAGER::SaveWaypointsFile(const char* fileName)
{
    // Refused before a stream is made for the name, so null and empty names touch no file.
    if (!fileName || !*fileName)
        return false;
    navDATA_IO io(new navMANAGER_WP_STORE(this), new navMANAGER_NS_STORE(this));
    navPS_FILE_STREAM stream(fileName);
    io.Save(stream);
    return !stream.Failed();
}

bool navMANAGER::LoadWaypointsFile(const char* fileName)
{
    if (!fileName || !*fileName)
        return false;
    navDATA_IO io(new navMANAGER_WP_STORE(this), new navMANAGER_NS_STORE(this));
    navPS_FILE_STREAM stream(fileName);
    // Merge is false, so the file replaces the navigation as a scene load does; the autolink queue
    // and link groups are not filled by this function.
    io.Load(stream, false);
    return !stream.Failed();
}
