// Key paths: splitting, the lookup through own keys, links and parents, and
// setting and removing keys by path.
#include <cstring>

#include "engine/ps/ps_section.h"
#include "engine/ps/ps_section_body.h"

namespace {

using namespace ps_section;

// Lookup flags the callers may pass; the rest of the word is internal.
constexpr int kPublicFindFlags = PS_FIND_SKIP_OWN | PS_FIND_OWN_ONLY | PS_FIND_NO_PARENT | PS_FIND_PREFIX;
// Marks the search of a parent on behalf of a child: the parent's own keys
// are skipped (its key of the child's name is the child itself).
constexpr int kParentStep = 0x100;
// Bounds that cut cyclic or runaway structures: nesting of the search, and
// link and parent steps taken by one lookup.
constexpr int kMaxDepth = 128;
constexpr int kMaxSteps = 4096;

// A split key path: interned components; with a prefix, the last component
// is the prefix text instead.
struct psKEY_PATH {
    int count = 0;
    dsSTRID ids[psKEY_PATH_MAX];
    const char* prefix = nullptr;
    int prefixLength = 0;
};

// Splits `path` into components. `create` interns new names (setting);
// otherwise a name never interned fails the split. With `prefixMode` the last
// component is kept as prefix text. False on an empty component or more
// than psKEY_PATH_MAX components. The empty path has no components.
bool SplitPath(const char* path, bool create, bool prefixMode, psKEY_PATH& out)
{
    out = psKEY_PATH();
    if (!path || !*path)
        return true;
    const char* start = path;
    for (;;) {
        const char* end = std::strchr(start, '.');
        const int length = end ? static_cast<int>(end - start) : static_cast<int>(std::strlen(start));
        if (length == 0 || out.count == psKEY_PATH_MAX)
            return false;
        if (!end && prefixMode) {
            out.prefix = start;
            out.prefixLength = length;
            out.ids[out.count++] = dsSTRID();
            return true;
        }
        dsSTRID_TABLE& names = dsSTRID_TABLE::Get();
        const dsSTRID id =
            create ? names.Intern(start, static_cast<size_t>(length)) : names.Find(start, static_cast<size_t>(length));
        if (!id.IsValid())
            return false;
        out.ids[out.count++] = id;
        if (!end)
            return true;
        start = end + 1;
    }
}

// The path still to find, as a list: descending drops the head, a parent
// step puts the child's name in front.
struct NODE {
    dsSTRID id;
    bool prefix;
    const NODE* next;
};

struct PATH_FRAME {
    const psSECTION_BODY* body;
    const NODE* path;
    int flags;
    const PATH_FRAME* up;
};

struct LOOKUP {
    const char* prefix = nullptr;
    int prefixLength = 0;
    psSECTION_BODY* foundBody = nullptr;
    int foundIndex = -1;
    dsVECTOR<psSECTION_BODY*>* collector = nullptr;
    int steps = 0;
};

bool SamePath(const NODE* a, const NODE* b)
{
    for (; a && b; a = a->next, b = b->next)
        if (a->id != b->id || a->prefix != b->prefix)
            return false;
    return a == b;
}

// The last-added key whose name begins with the prefix, -1 when none.
int FindPrefix(const psSECTION_BODY* body, const LOOKUP& lookup)
{
    for (int i = body->keys.Count() - 1; i >= 0; --i) {
        const dsSTRID name = body->keys[i].name;
        if (name.IsValid() && std::strncmp(name.GetStr(), lookup.prefix, static_cast<size_t>(lookup.prefixLength)) == 0)
            return i;
    }
    return -1;
}

// Looks `path` up in `body`: own keys, links (the last linked first), then
// the parent with the body's name in front. True on the first success; with
// a collector nothing succeeds and every visited body on an empty path is
// collected. A state already being searched further up is skipped (a cycle).
bool Find(LOOKUP& lookup, psSECTION_BODY* body, const NODE* path, int flags, const PATH_FRAME* up, int depth)
{
    for (const PATH_FRAME* frame = up; frame; frame = frame->up)
        if (frame->body == body && frame->flags == flags && SamePath(frame->path, path))
            return false;
    if (depth > kMaxDepth)
        return false;
    const PATH_FRAME here{body, path, flags, up};

    if (!(flags & (PS_FIND_SKIP_OWN | kParentStep))) {
        if (!path) {
            if (lookup.collector)
                lookup.collector->Push(body);
        } else {
            const int i = !path->next && path->prefix ? FindPrefix(body, lookup) : FindKey(body, path->id);
            if (i >= 0) {
                if (!path->next) {
                    lookup.foundBody = body;
                    lookup.foundIndex = i;
                    if (!lookup.collector)
                        return true;
                }
                if (psSECTION_BODY* child = BodyOf(body->keys[i].value))
                    if (Find(lookup, child, path->next, flags, &here, depth + 1))
                        return true;
            }
        }
    }

    if (flags & PS_FIND_OWN_ONLY)
        return false;
    if (!(body->flags & PS_SECTION_NO_LINK_SEARCH)) {
        const int linkFlags = flags & ~(PS_FIND_SKIP_OWN | kParentStep);
        for (int i = body->links.Count() - 1; i >= 0; --i) {
            if (++lookup.steps > kMaxSteps)
                return false;
            psSECTION_BODY* link = body->links[i].GetBody();
            if (link && Find(lookup, link, path, linkFlags, &here, depth + 1))
                return true;
        }
    }

    // An anonymous section has no name to be inherited under.
    if ((flags & PS_FIND_NO_PARENT) || (body->flags & PS_SECTION_NO_PARENT_SEARCH) || !body->parent ||
        !body->name.IsValid())
        return false;
    if (++lookup.steps > kMaxSteps)
        return false;
    const NODE step{body->name, false, path};
    return Find(lookup, body->parent, &step, flags | kParentStep, &here, depth + 1);
}

// Builds the node list of a split path in `nodes`; null for no components.
const NODE* MakeNodes(const psKEY_PATH& split, NODE (&nodes)[psKEY_PATH_MAX])
{
    for (int i = 0; i < split.count; ++i) {
        nodes[i].id = split.ids[i];
        nodes[i].prefix = split.prefix && i == split.count - 1;
        nodes[i].next = i + 1 < split.count ? &nodes[i + 1] : nullptr;
    }
    return split.count ? &nodes[0] : nullptr;
}

// Whether a look-up past the body's own keys can find anything: Find's
// walk reaches only links, of the body and of the parents it is inherited
// through (their own keys are skipped), so without one on that walk it
// finds nothing, and the path need not be split.
bool AnyLinkOnParentWalk(const psSECTION_BODY* body, int flags)
{
    for (int depth = 0; body && depth <= kMaxDepth; ++depth) {
        if (!(body->flags & PS_SECTION_NO_LINK_SEARCH) && body->links.Count() > 0)
            return true;
        if ((flags & PS_FIND_NO_PARENT) || (body->flags & PS_SECTION_NO_PARENT_SEARCH) || !body->name.IsValid())
            return false;
        body = body->parent;
    }
    return false;
}

// The key a path leads to: {body, index}, or a null body.
LOOKUP Locate(psSECTION_BODY* body, const char* path, int flags)
{
    LOOKUP lookup;
    if (!body)
        return lookup;
    flags &= kPublicFindFlags;
    if ((flags & PS_FIND_SKIP_OWN) && ((flags & PS_FIND_OWN_ONLY) || !AnyLinkOnParentWalk(body, flags)))
        return lookup;
    psKEY_PATH split;
    if (!SplitPath(path, false, (flags & PS_FIND_PREFIX) != 0, split) || split.count == 0)
        return lookup;
    lookup.prefix = split.prefix;
    lookup.prefixLength = split.prefixLength;
    NODE nodes[psKEY_PATH_MAX];
    if (!Find(lookup, body, MakeNodes(split, nodes), flags, nullptr, 0))
        lookup.foundBody = nullptr;
    return lookup;
}

}   // namespace

void ps_section::Collect(psSECTION_BODY* body, int flags, dsVECTOR<psSECTION_BODY*>& out)
{
    LOOKUP lookup;
    lookup.collector = &out;
    Find(lookup, body, nullptr, flags & kPublicFindFlags, nullptr, 0);
}

dsDATA psSECTION::GetValue(const char* path, int flags) const
{
    const LOOKUP found = Locate(m_body, path, flags);
    return found.foundBody ? found.foundBody->keys[found.foundIndex].value : dsDATA();
}

bool psSECTION::HasKey(const char* path, int flags) const
{
    const LOOKUP found = Locate(m_body, path, flags);
    return found.foundBody && !found.foundBody->keys[found.foundIndex].value.IsEmpty();
}

bool psSECTION::SetValue(const char* path, const dsDATA& value, int flags)
{
    psKEY_PATH split;
    if (!SplitPath(path, true, false, split))
        return false;
    psSECTION_BODY* body = Ensure();
    for (int c = 0; c + 1 < split.count; ++c) {
        const int i = FindKey(body, split.ids[c]);
        psSECTION_BODY* child = i >= 0 ? BodyOf(body->keys[i].value) : nullptr;
        if (!child) {
            if (i >= 0)
                ps_section::RemoveKeyAt(body, i);
            psSECTION fresh;
            fresh.Create();
            if (AddKey(body, split.ids[c], dsDataFromSection(fresh), flags) < 0)
                return false;
            child = fresh.GetBody();
        }
        body = child;
    }
    const dsSTRID last = split.count ? split.ids[split.count - 1] : dsSTRID();
    return AddKey(body, last, dsDATA(value), flags) >= 0;
}

bool psSECTION::RemoveKey(const char* path)
{
    psKEY_PATH split;
    if (!m_body || !SplitPath(path, false, false, split) || split.count == 0)
        return false;
    psSECTION_BODY* body = m_body;
    for (int c = 0; c + 1 < split.count; ++c) {
        const int i = FindKey(body, split.ids[c]);
        body = i >= 0 ? BodyOf(body->keys[i].value) : nullptr;
        if (!body)
            return false;
    }
    const int i = FindKey(body, split.ids[split.count - 1]);
    if (i < 0)
        return false;
    ps_section::RemoveKeyAt(body, i);
    if (m_body->keys.IsEmpty() && m_body->links.IsEmpty())
        Release();
    return true;
}
