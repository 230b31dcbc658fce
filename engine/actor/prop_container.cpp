/*
 * Builds trees of actor properties from parsed sections and drives them at run time. ReadParams
 * merges child sections into two lists of counted descriptions, CompileScripts binds those
 * children to script classes, and CreateChildren makes a live object for each description that
 * allows it, recursing through nested containers. The live lists own raw pointers: callbacks pass
 * down them in list order, Term unlinks the script objects and the destructor frees the children.
 * Classes are related by name and parent chain while descriptions merge, but by class mask when
 * network state is read.
 */
#include "engine/actor/prop_container.h"

#include "engine/actor/ia_actor.h"
#include "engine/ds/ds_bit_stream.h"
#include "engine/mp/mp_packer_registry.h"
#include "engine/os/os_log_output.h"
#include "engine/ps/ps_section.h"
#include "engine/ssl/ssl_class.h"
#include "engine/ssl/ssl_system.h"

namespace {

// Parent steps followed when relating two classes; a longer chain is taken
// for a loop and ends the walk.
constexpr int kMaxContainerClassDepth = 256;

// Folds A to Z alone and passes other bytes through, so the result does not depend on the locale.
char ContainerFoldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const dsSTRING& a, const dsSTRING& b)
{
    // Equal lengths let one index serve both strings in the loop below.
    if (a.Length() != b.Length())
        return false;
    for (int i = 0; i < a.Length(); ++i) {
        if (ContainerFoldAscii(a[i]) != ContainerFoldAscii(b[i]))
            return false;
    }
    return true;
}

// Two distinct entries count as one class when their names differ only in ASCII case; a null on
// either side matches nothing, not even another null.
bool SameClass(const BRAND_ENTRY* a, const BRAND_ENTRY* b) { return a && b && (a == b || SameName(a->name, b->name)); }

// True when `ancestor` is `cls` or one of its ancestors.
bool IsSameOrAncestor(const BRAND_ENTRY* ancestor, const BRAND_ENTRY* cls)
{
    for (int depth = 0; cls && depth < kMaxContainerClassDepth; ++depth, cls = cls->parent) {
        if (SameClass(ancestor, cls))
            return true;
    }
    return false;
}

// Null slots are skipped, and the first match wins when a name occurs twice.
int FindByName(const dsVECTOR<dsREF_PTR<propDESC>>& list, dsSTRID name)
{
    for (int i = 0; i < list.Count(); ++i) {
        if (list[i] && list[i]->GetName() == name)
            return i;
    }
    return -1;
}

void RemoveByName(dsVECTOR<dsREF_PTR<propDESC>>& list, dsSTRID name)
{
    // Runs from the end so that an erase does not disturb the indices still to be visited;
    // duplicates of the name go too.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (list[i] && list[i]->GetName() == name)
            list.Erase(i);
    }
}

// A new description of the entry's class: the template (or the class's
// prototype) copied into it, then the section read over it.
dsREF_PTR<propDESC> MakeChild(BRAND_ENTRY* entry, const psSECTION& section, const char* context,
                              const propDESC* templateDesc)
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !entry)
        return dsREF_PTR<propDESC>();
    const dsREF_PTR<dscDESC> made = brand->InitDescByName(entry->name.CStr(), section, context, templateDesc);
    // The cast yields a null reference when the class is not a property class. `made` holds its
    // count until the returned reference has taken one of its own.
    return dsREF_PTR<propDESC>(dynamic_cast<propDESC*>(made.Get()));
}

// A new description of a class derived from the old child's: the class's
// prototype, the old child's values carried over it with the old class's
// copy function, then the section.
dsREF_PTR<propDESC> MakeUpgraded(BRAND_ENTRY* entry, const propDESC& old, const psSECTION& section, const char* context)
{
    BRAND_KIND* brand = propGetBrand();
    if (!brand || !entry)
        return dsREF_PTR<propDESC>();
    // The class tree is parsed before the prototype is read, the same order ReadParams and
    // CreateChildren keep.
    brand->ParseDescTree(entry);
    if (!entry->createFunc)
        return dsREF_PTR<propDESC>();
    dsREF_PTR<dscDESC> made(entry->createFunc());
    propDESC* desc = dynamic_cast<propDESC*>(made.Get());
    if (!desc)
        return dsREF_PTR<propDESC>();
    // Three layers go on in rising priority: prototype, old child, section. A key given in the
    // section therefore beats the old child's value, which in turn beats the prototype's.
    if (entry->prototype && entry->copyFunc)
        entry->copyFunc(desc, entry->prototype.Get());
    const BRAND_ENTRY* oldEntry = old.GetEntry();
    // Running the old class's copy function on the new object relies on the callers having checked
    // that the old class is an ancestor of the new one.
    if (oldEntry && oldEntry->copyFunc)
        oldEntry->copyFunc(desc, &old);
    // Set after both copies, so that whatever they carried over, the description names the derived
    // class before the section is parsed.
    desc->SetEntry(entry);
    desc->Parse(section, context);
    return dsREF_PTR<propDESC>(desc);
}

// A copy of a description made by its class's functions; null when it has
// none.
dsREF_PTR<propDESC> CopyOf(const propDESC& source)
{
    BRAND_ENTRY* entry = source.GetEntry();
    if (!entry || !entry->createFunc || !entry->copyFunc)
        return dsREF_PTR<propDESC>();
    dsREF_PTR<dscDESC> made(entry->createFunc());
    propDESC* desc = dynamic_cast<propDESC*>(made.Get());
    if (!desc)
        return dsREF_PTR<propDESC>();
    entry->copyFunc(desc, &source);
    // Set after the copy, so the entry holds whatever the copy function did to it.
    desc->SetEntry(entry);
    return dsREF_PTR<propDESC>(desc);
}

// Adds a script-object member `name` to the description's class, building
// the class first. A class that no longer takes members (finalised, or its
// layout fixed by an object) is built anew and the member added to that.
void AddObjectMember(propDESC& desc, dsSTRID name)
{
    dsDATA none;
    dsDataFromObjectRef(none, sslOBJ_REF());
    desc.BuildClass(false, false);
    sslCLASS_REF cls = desc.GetClass();
    // Code 1 is the answer that leads to the forced rebuild below. The class must then be fetched
    // again, because the rebuild may have put a new one in its place.
    if (cls && cls->AddStoredMember(name, &dsGetSslObjectType(), none).code == 1) {
        desc.BuildClass(false, true);
        cls = desc.GetClass();
        if (cls)
            cls->AddStoredMember(name, &dsGetSslObjectType(), none);
    }
}

// A null object is ignored, so callers need not test for a container without a script object. A
// null value is legal and is how Term clears a link.
void SetObjectVar(const sslOBJ_REF& object, dsSTRID name, const sslOBJ_REF& value)
{
    if (!object)
        return;
    dsDATA data;
    dsDataFromObjectRef(data, value);
    object.SetVarByName(name, data);
}

dsSTRID OwnerId()
{
    static const dsSTRID id("owner");
    return id;
}

// Gives an empty string rather than null when there is no description or entry, so Dump can append
// the result directly. The pointer belongs to the entry's name.
const char* ClassNameOf(const propBASE& property)
{
    const propDESC* desc = property.GetDesc();
    const BRAND_ENTRY* entry = desc ? desc->GetEntry() : nullptr;
    return entry ? entry->name.CStr() : "";
}

}   // namespace

dsSTRID propContainerStateKey()
{
    static const dsSTRID key = mp::PackerKey("propContainerPropertyName", "prop_container.cpp");
    return key;
}

// --- propCONTAINER_DESC ---------------------------------------------------------------

dsCLASS_MASK propCONTAINER_DESC::s_classMask;

propCONTAINER_DESC::propCONTAINER_DESC() = default;

propCONTAINER_DESC::~propCONTAINER_DESC() = default;

void propCONTAINER_DESC::ReadParams(const psSECTION& section, const char* context)
{
    // The lists may already hold children inherited from a parent class; without a "properties"
    // section they stay exactly as they are.
    propDESC::ReadParams(section, context);
    psSECTION children;
    if (!section.ReadSection("properties", children))
        return;
    BRAND_KIND* brand = propGetBrand();
    if (!brand)
        return;
    for (int i = 0; i < children.Count(); ++i) {
        const psSECTION child = psSECTION::FromData(children.GetValueAt(i));
        if (child.IsNull())
            continue;
        // A valid name carried by the section itself wins over the key it is stored under.
        dsSTRID name = child.GetName();
        if (!name.IsValid())
            name = children.GetKeyName(i);
        // Handled before the class lookup, so a removal needs no "type". Both lists are searched
        // because the section does not say which one holds the child.
        if (child.GetBoolDef("remove", 0)) {
            RemoveByName(m_plain, name);
            RemoveByName(m_named, name);
            continue;
        }
        // With no "type", a child under the key "prop_door" is looked up as class "prop_door". An
        // unknown class is skipped without a message.
        dsSTRING type = child.GetStringDef("type", dsSTRING());
        if (type.IsEmpty())
            type = dsStrIdToString(name);
        BRAND_ENTRY* entry = brand->FindDesc(type.CStr());
        if (!entry)
            continue;
        brand->ParseDescTree(entry);
        const propDESC* prototype = dynamic_cast<const propDESC*>(entry->prototype.Get());
        if (!prototype)
            continue;
        // The class prototype supplies the default and the section can override it either way: a
        // class that normally gets its own object becomes a plain child with "createSslObject" set
        // to 0.
        if (child.GetBoolDef("createSslObject", prototype->IsCreateSslObject() ? 1 : 0))
            AddNamedChild(name, entry, child, context);
        else
            AddPlainChild(entry, child, context, name);
    }
}

void propCONTAINER_DESC::AddNamedChild(dsSTRID name, BRAND_ENTRY* entry, const psSECTION& section, const char* context)
{
    const int index = FindByName(m_named, name);
    if (index < 0) {
        dsREF_PTR<propDESC> made = MakeChild(entry, section, context, nullptr);
        if (made) {
            made->SetName(name);
            m_named.Push(made);
        }
        return;
    }
    // This reference points into the description held by the slot, so it is valid only until the
    // slot is overwritten below.
    const propDESC& old = *m_named[index];
    dsREF_PTR<propDESC> made;
    // Nothing of the old child survives in the last branch. That includes a new class which is an
    // ancestor of the old one, so a named child can go back to a base class, which a plain child
    // cannot.
    if (SameClass(old.GetEntry(), entry))
        made = MakeChild(entry, section, context, &old);
    else if (IsSameOrAncestor(old.GetEntry(), entry))
        made = MakeUpgraded(entry, old, section, context);
    else
        made = MakeChild(entry, section, context, nullptr);
    // If nothing could be made, the old child keeps its place.
    if (made) {
        made->SetName(name);
        m_named[index] = made;
    }
}

void propCONTAINER_DESC::AddPlainChild(BRAND_ENTRY* entry, const psSECTION& section, const char* context, dsSTRID name)
{
    dsSTRING replaceText;
    // When "replace" names no plain child, the key has no effect and the section goes through the
    // class matching below.
    if (section.GetString("replace", replaceText) && !replaceText.IsEmpty()) {
        const int index = FindByName(m_plain, dsSTRID(replaceText.CStr(), true));
        if (index >= 0) {
            dsREF_PTR<propDESC> made = MakeChild(entry, section, context, nullptr);
            if (!made)
                return;
            // The old child is told while it is still in the list, with the part of the class
            // masks that both children share; the erase may release it.
            m_plain[index]->OnReplaced(dsCLASS_MASK::Intersect(m_plain[index]->GetClassMask(), made->GetClassMask()));
            m_plain.Erase(index);
            made->SetName(name);
            // The new child goes last, which changes the forwarding order: replacing B by D in A,
            // B, C gives A, C, D. Class matching is bypassed, so a sibling of the same class is
            // left alone.
            m_plain.Push(made);
            return;
        }
    }
    // Matching is by class, not by name, and the first related child in list order decides. Two
    // sections of one class thus end as one child bearing the later name, and in a list of Base,
    // Derived a new Derived section upgrades the Base entry at index 0.
    for (int i = 0; i < m_plain.Count(); ++i) {
        const propDESC& child = *m_plain[i];
        const BRAND_ENTRY* childEntry = child.GetEntry();
        dsREF_PTR<propDESC> made;
        if (SameClass(childEntry, entry))
            made = MakeChild(entry, section, context, &child);
        else if (IsSameOrAncestor(childEntry, entry))
            made = MakeUpgraded(entry, child, section, context);
        else if (IsSameOrAncestor(entry, childEntry))
            return;   // the more specific child stays
        else
            continue;
        if (made) {
            made->SetName(name);
            m_plain[i] = made;
        }
        // Ends the search even when nothing could be made; the old child then stays and no second
        // one is appended.
        return;
    }
    dsREF_PTR<propDESC> made = MakeChild(entry, section, context, nullptr);
    if (made) {
        made->SetName(name);
        m_plain.Push(made);
    }
}

bool propCONTAINER_DESC::CompileScripts(const char* context)
{
    // The base step runs first because the children below take the class this description has
    // after it.
    if (!propDESC::CompileScripts(context))
        return false;
    for (int i = 0; i < m_plain.Count(); ++i) {
        // Child descriptions are shared with parent container classes, so owner, class and flags
        // are set on a copy; writing them to the original would change the parent's child. A child
        // that cannot be copied stays in the list as it was.
        dsREF_PTR<propDESC> copy = CopyOf(*m_plain[i]);
        if (!copy)
            continue;
        copy->SetOwnerDesc(GetOwnerDesc());
        // Must precede the child's CompileScripts, so that its texts land in the container's
        // class.
        copy->TakeClass(GetClass());
        uint8_t flags = copy->GetFlags();
        // The flag follows the container in both directions: the copy may arrive with it set, so
        // it has to be cleared as well as set.
        if (SharesOwnerClass())
            flags |= propFLAG_SHARES_OWNER_CLASS;
        else
            flags &= static_cast<uint8_t>(~propFLAG_SHARES_OWNER_CLASS);
        copy->SetFlags(flags);
        copy->CompileScripts(context);
        // A child without texts builds nothing while it compiles: the build
        // brings its functions and events into the class it shares, unless
        // a parent class's container did so for the same property class.
        if (copy->HasScriptInterface() && copy->GetInterfaceEntry() != copy->GetEntry())
            copy->BuildClass(false, false);
        // Set after the test above, which compares against this very value; setting it earlier
        // would make the two entries equal and skip the build.
        copy->SetInterfaceEntry(copy->GetEntry());
        copy->OnCompiled();
        m_plain[i] = copy;
    }
    for (int i = 0; i < m_named.Count(); ++i) {
        // Unlike plain children, named ones are changed in place, and owner and flags are
        // refreshed even for a child that is then skipped as already compiled.
        propDESC& child = *m_named[i];
        child.SetOwnerDesc(GetOwnerDesc());
        child.SetFlags(static_cast<uint8_t>(child.GetFlags() & ~propFLAG_SHARES_OWNER_CLASS));
        // Fetched anew for each child, since AddObjectMember may have rebuilt the container's
        // class on the previous pass.
        const sslCLASS_REF mine = GetClass();
        if (mine && mine.FindMember(child.GetName()) >= 0)
            continue;
        // Both link members are added before the child compiles. CreateChildSslObject later fills
        // them by name.
        AddObjectMember(*this, child.GetName());
        if (child.GetClass().FindMember(OwnerId()) < 0)
            AddObjectMember(child, OwnerId());
        child.CompileScripts(context);
        if (child.HasScriptInterface())
            child.BuildClass(false, false);
    }
    return true;
}

const dsCLASS_MASK& propCONTAINER_DESC::GetClassMask() const { return s_classMask; }

void propCONTAINER_DESC::MakePrivate(const dsDATA& first, const dsDATA& second)
{
    for (int i = 0; i < m_plain.Count(); ++i) {
        if (!m_plain[i]->NeedsPrivateDesc())
            continue;
        // The copy keeps the private changes away from others that hold the same description.
        // Named children are not looked at, here or in NeedsPrivateDesc, and the two must agree.
        dsREF_PTR<propDESC> copy = CopyOf(*m_plain[i]);
        if (!copy)
            continue;
        copy->MakePrivate(first, second);
        m_plain[i] = copy;
    }
}

bool propCONTAINER_DESC::NeedsPrivateDesc() const
{
    for (int i = 0; i < m_plain.Count(); ++i) {
        if (m_plain[i]->NeedsPrivateDesc())
            return true;
    }
    return false;
}

uint32_t propCONTAINER_DESC::Query(const dsDATA& value) const
{
    uint32_t result = 0;
    for (int i = 0; i < m_plain.Count(); ++i)
        result |= m_plain[i]->Query(value);
    return result;
}

// --- propCONTAINER ---------------------------------------------------------------------

propCONTAINER::propCONTAINER() { m_isContainer = 1; }

propCONTAINER::~propCONTAINER()
{
    // Term is not called here; the script links of named children are undone there, so it has to
    // run before deletion.
    for (int i = m_plain.Count() - 1; i >= 0; --i)
        delete m_plain[i];
    for (int i = m_named.Count() - 1; i >= 0; --i)
        delete m_named[i];
}

namespace {

// An actor whose update had nothing to do has work again once its
// container holds a property.
void WakeOwnerUpdate(const propCONTAINER& container)
{
    // A container without an owner is accepted and wakes nobody.
    if (iaIACTOR* owner = container.GetOwner())
        owner->WakeUpdate();
}

}   // namespace

// Stores the pointer and wakes the owner, nothing more. Attaching the property and giving it a
// description, parent container and script object is left to the caller. Null is ignored.
void propCONTAINER::AppendPlain(propBASE* property)
{
    if (property) {
        m_plain.Push(property);
        WakeOwnerUpdate(*this);
    }
}

void propCONTAINER::AppendNamed(propBASE* property)
{
    if (property) {
        m_named.Push(property);
        WakeOwnerUpdate(*this);
    }
}

// Every property, plain list first.
#define propFOR_BOTH(CALL)                                                                                             \
    do {                                                                                                               \
        for (int i_ = 0; i_ < m_plain.Count(); ++i_)                                                                   \
            m_plain[i_]->CALL;                                                                                         \
        for (int i_ = 0; i_ < m_named.Count(); ++i_)                                                                   \
            m_named[i_]->CALL;                                                                                         \
    } while (0)

// The plain properties only.
#define propFOR_PLAIN(CALL)                                                                                            \
    do {                                                                                                               \
        for (int i_ = 0; i_ < m_plain.Count(); ++i_)                                                                   \
            m_plain[i_]->CALL;                                                                                         \
    } while (0)

// The forwarding loops read the count again on each step, so a property appended to a list during
// the call is still reached in the same pass. A child that is itself a container passes the call
// further down.
void propCONTAINER::OnShow() { propFOR_BOTH(OnShow()); }
void propCONTAINER::OnHide() { propFOR_BOTH(OnHide()); }
void propCONTAINER::OnHideFromCamera(int32_t camera) { propFOR_BOTH(OnHideFromCamera(camera)); }
void propCONTAINER::OnShowToCamera(int32_t camera) { propFOR_BOTH(OnShowToCamera(camera)); }

bool propCONTAINER::Init()
{
    for (int i = 0; i < m_plain.Count(); ++i) {
        // A failure leaves the rest uninitialised and undoes nothing for those already done; one
        // failing plain property means no named property is tried.
        if (!m_plain[i]->Init())
            return false;
    }
    for (int i = 0; i < m_named.Count(); ++i) {
        if (!m_named[i]->Init())
            return false;
    }
    return true;
}

void propCONTAINER::PostInit() { propFOR_BOTH(PostInit()); }
void propCONTAINER::OnLevelStart() { propFOR_BOTH(OnLevelStart()); }
void propCONTAINER::OnLevelEnd() { propFOR_BOTH(OnLevelEnd()); }
void propCONTAINER::OnLevelStarted() { propFOR_BOTH(OnLevelStarted()); }
void propCONTAINER::Update() { propFOR_BOTH(Update()); }
void propCONTAINER::PostUpdate() { propFOR_BOTH(PostUpdate()); }
void propCONTAINER::PreUpdate() { propFOR_BOTH(PreUpdate()); }
void propCONTAINER::OnHook1() { propFOR_BOTH(OnHook1()); }
void propCONTAINER::OnHook2() { propFOR_BOTH(OnHook2()); }
void propCONTAINER::OnValue(const dsDATA& value) { propFOR_BOTH(OnValue(value)); }
void propCONTAINER::PreTerm() { propFOR_BOTH(PreTerm()); }
void propCONTAINER::OnSuspendChanged(bool suspended) { propFOR_BOTH(OnSuspendChanged(suspended)); }

void propCONTAINER::ChangeSuspendMask(uint32_t previousMask, uint32_t newMask)
{
    propFOR_BOTH(ChangeSuspendMask(previousMask, newMask));
}

void propCONTAINER::OnSuspend(int mode) { propFOR_BOTH(OnSuspend(mode)); }
void propCONTAINER::OnResume(int mode) { propFOR_BOTH(OnResume(mode)); }

void propCONTAINER::CollectSoundCallbacks(dsSTRID soundId, propSOUND_CALLBACKS* callbacks)
{
    propFOR_BOTH(CollectSoundCallbacks(soundId, callbacks));
}

bool propCONTAINER::AdjustSuspendableMask(uint32_t* mask)
{
    bool any = false;
    // The call stands to the left of `||` on purpose: with `any` first, the first true answer
    // would keep later properties from adjusting the mask.
    for (int i = 0; i < m_plain.Count(); ++i)
        any = m_plain[i]->AdjustSuspendableMask(mask) || any;
    for (int i = 0; i < m_named.Count(); ++i)
        any = m_named[i]->AdjustSuspendableMask(mask) || any;
    return any;
}

void propCONTAINER::SaveState(fioFILE* file) { propFOR_BOTH(SaveState(file)); }
void propCONTAINER::LoadState(fioFILE* file) { propFOR_BOTH(LoadState(file)); }

bool propCONTAINER::OnSetMatrix(const m3dMATR& matrix)
{
    // The first property to answer true ends the search, so list order decides who handles the
    // matrix, and later properties do not hear of it.
    for (int i = 0; i < m_plain.Count(); ++i) {
        if (m_plain[i]->OnSetMatrix(matrix))
            return true;
    }
    for (int i = 0; i < m_named.Count(); ++i) {
        if (m_named[i]->OnSetMatrix(matrix))
            return true;
    }
    return false;
}

// From here to OnNetEntityCreated the named list is left out. A container held as a named child
// therefore gets none of these calls from its parent, nor does anything below it.
void propCONTAINER::OnManagedStartHost() { propFOR_PLAIN(OnManagedStartHost()); }
void propCONTAINER::OnManagedSyncClient(int32_t client) { propFOR_PLAIN(OnManagedSyncClient(client)); }
void propCONTAINER::OnManagedHostChanged(int32_t client) { propFOR_PLAIN(OnManagedHostChanged(client)); }
void propCONTAINER::OnManagedSyncStart() { propFOR_PLAIN(OnManagedSyncStart()); }
void propCONTAINER::OnManagedSyncEnd() { propFOR_PLAIN(OnManagedSyncEnd()); }
void propCONTAINER::OnManagedClientJoined(int32_t client) { propFOR_PLAIN(OnManagedClientJoined(client)); }
void propCONTAINER::OnManagedClientLeft(int32_t client) { propFOR_PLAIN(OnManagedClientLeft(client)); }

void propCONTAINER::OnManagedMessage(const dsDATA& first, const dsDATA& second, const dsDATA& third)
{
    propFOR_PLAIN(OnManagedMessage(first, second, third));
}

void propCONTAINER::OnNetEntityCreated(int32_t creationIndex, entENTITY* entity)
{
    propFOR_PLAIN(OnNetEntityCreated(creationIndex, entity));
}

void propCONTAINER::OnHookPair(const dsDATA& first, const dsDATA& second) { propFOR_BOTH(OnHookPair(first, second)); }

void propCONTAINER::OnContact(const physCOLLISION_EVENT& contact) { propFOR_BOTH(OnContact(contact)); }

#undef propFOR_BOTH
#undef propFOR_PLAIN

void propCONTAINER::Term()
{
    // Held locally because the child loop below still needs it to clear the members that point to
    // named children.
    const sslOBJ_REF mine = GetSslObj();
    const propDESC* desc = GetDesc();
    // The flag test matters: a plain container carries its parent's script object, and removing
    // that here would take it from the parent and its other plain children.
    if (desc && desc->IsCreateSslObject() && mine) {
        if (sslSystem* system = mine.GetClass().GetSystem())
            system->RemoveObject(mine);
    }
    // Teardown runs backwards within each list, the reverse of the order in which Init visits it.
    for (int i = m_plain.Count() - 1; i >= 0; --i)
        m_plain[i]->Term();
    for (int i = m_named.Count() - 1; i >= 0; --i) {
        propBASE* child = m_named[i];
        // Read before the child's Term, while the child can still be asked for it.
        const sslOBJ_REF object = child->GetSslObj();
        if (object) {
            // Both directions are cleared before the removal, so that neither object keeps a
            // reference to the other.
            SetObjectVar(object, OwnerId(), sslOBJ_REF());
            SetObjectVar(mine, child->GetName(), sslOBJ_REF());
            if (sslSystem* system = object.GetClass().GetSystem())
                system->RemoveObject(object);
        }
        child->Term();
    }
}

void propCONTAINER::CreateChildren()
{
    const propCONTAINER_DESC* desc = dynamic_cast<const propCONTAINER_DESC*>(GetDesc());
    if (!desc)
        return;
    BRAND_KIND* brand = propGetBrand();
    for (int list = 0; list < 2; ++list) {
        const bool named = list == 1;
        const dsVECTOR<dsREF_PTR<propDESC>>& children = named ? desc->GetNamedChildren() : desc->GetPlainChildren();
        for (int i = 0; i < children.Count(); ++i) {
            propDESC* child = children[i].Get();
            if (!child || child->IsNoCreate())
                continue;
            BRAND_ENTRY* entry = child->GetEntry();
            if (brand && entry)
                brand->ParseDescTree(entry);
            propBASE* property = propCreateObject(entry);
            if (!property)
                continue;
            // During Attach the property sees its class's prototype, not its own parameters; the
            // real description arrives only afterwards. Attach code must not count on values from
            // the child's section.
            property->SetDesc(entry ? dynamic_cast<propDESC*>(entry->prototype.Get()) : nullptr);
            sslOBJ_REF object;
            // Made before Attach but handed to the property after it, so it cannot be read through
            // GetSslObj while attaching.
            if (named)
                object = CreateChildSslObject(*child, property);
            property->Attach(GetOwner(), propCREATE_CONTEXT{});
            // Description, parent and script object must be in place before the recursive
            // CreateChildren. A nested container takes its child list from the description and
            // shares its script object with its plain children.
            property->SetDesc(child);
            property->SetParentContainer(this);
            property->SetSslObj(named ? object : GetSslObj());
            property->CreateChildren();
            // Listed only once its own subtree exists, so code running during the creation does
            // not find the property in this container yet.
            if (named)
                m_named.Push(property);
            else
                m_plain.Push(property);
            WakeOwnerUpdate(*this);
        }
    }
}

sslOBJ_REF propCONTAINER::CreateChildSslObject(const propDESC& child, void* native)
{
    const sslCLASS_REF cls = child.GetClass();
    sslSystem* system = cls.GetSystem();
    // A child without a class or system gets a null object, and CreateChildren still makes the
    // property.
    if (!cls || !system)
        return sslOBJ_REF();
    const sslOBJ_REF mine = GetSslObj();
    // The prefix grows with nesting: child "lock" of object "crate" becomes "crate.lock", and a
    // named child "key" of that one becomes "crate.lock.key".
    dsSTRING name = mine.GetName();
    name += ".";
    name += child.GetName().GetStr();
    const sslOBJ_REF object = system->CreateObject(cls, name.CStr(), native);
    if (!object)
        return object;
    object.SetAcceptsDelayed(true);
    // The links are made only for an object that was really created: its "owner" points up, and
    // the container's member of the child's name points down.
    SetObjectVar(object, OwnerId(), mine);
    SetObjectVar(mine, child.GetName(), object);
    return object;
}

// --- state records ------------------------------------------------------------------------

void propCONTAINER::WriteState(ds::BIT_STREAM& stream)
{
    // No marker separates the two records, so this order has to match the one in ReadState.
    WriteList(stream, m_plain);
    WriteList(stream, m_named);
}

void propCONTAINER::ReadState(ds::BIT_STREAM& stream)
{
    // The named record follows the plain one; after a plain record that
    // could not be read, its start is unknown.
    if (ReadList(stream, m_plain))
        ReadList(stream, m_named);
}

void propCONTAINER::WriteList(ds::BIT_STREAM& stream, const dsVECTOR<propBASE*>& list)
{
    constexpr uint32_t kMaxEntries = 255;
    // The count is known only after every property has been tried, so eight zero bits hold its
    // place and are overwritten at the end.
    const uint32_t countPos = stream.GetBitPos();
    stream.Write(0, 8);
    uint32_t count = 0;
    int dropped = 0;
    for (int i = 0; i < list.Count(); ++i) {
        propBASE* property = list[i];
        // Each property writes to a stream of its own first, so one with nothing to say can be
        // dropped without leaving its name in the record.
        ds::BIT_STREAM entry(512);
        dsSTRID name;
        // ReadList passes this name to FindDesc, so whichever source supplies it, it has to be a
        // name that lookup knows.
        if (!property->GetStateName(name))
            name = property->GetName();
        mp::PACKER_REGISTRY::Pack(propCONTAINER_STATE_KEY, entry, dsStrIdToString(name));
        const uint32_t nameBits = entry.GetBitPos();
        property->WriteState(entry);
        // No bits after the name means no data, and the entry is left out. The reader depends on
        // this, because it treats an entry that consumes no bits as an error.
        if (entry.GetBitPos() == nameBits)
            continue;
        // 255 is the largest value eight bits hold; 256 would be stored as 0. The loop goes on
        // just to count the rest: with 300 writing properties, 255 are recorded and 45 are
        // reported.
        if (count == kMaxEntries) {
            ++dropped;
            continue;
        }
        stream.WriteStream(entry);
        ++count;
    }
    const uint32_t end = stream.GetBitPos();
    stream.SetBitPos(countPos);
    stream.Write(count, 8);
    // Returning to the end lets the next record follow this one instead of overwriting its
    // entries.
    stream.SetBitPos(end);
    if (dropped > 0)
        osLogOutput("%d more properties wrote state than a record holds (255); their state was not sent", dropped);
}

bool propCONTAINER::ReadList(ds::BIT_STREAM& stream, const dsVECTOR<propBASE*>& list)
{
    uint32_t count = 0;
    if (!stream.Read(count, 8))
        return false;
    BRAND_KIND* brand = propGetBrand();
    for (uint32_t k = 0; k < count; ++k) {
        dsSTRING name;
        if (!mp::PACKER_REGISTRY::Unpack(propCONTAINER_STATE_KEY, stream, name))
            return false;
        const BRAND_ENTRY* entry = brand ? brand->FindDesc(name.CStr()) : nullptr;
        const propDESC* prototype = entry ? dynamic_cast<const propDESC*>(entry->prototype.Get()) : nullptr;
        bool read = false;
        if (prototype) {
            const dsCLASS_MASK& mask = prototype->GetClassMask();
            for (int i = 0; i < list.Count(); ++i) {
                const propDESC* desc = list[i]->GetDesc();
                // A property without a description is compared as the base property class.
                const dsCLASS_MASK& own = desc ? desc->GetClassMask() : propDESC::s_classMask;
                // Either direction of descent will do, so state sent under a parent class's name
                // can be read by a derived property, and the other way round.
                if (!own.Includes(mask) && !mask.Includes(own))
                    continue;
                const uint32_t before = stream.GetBitPos();
                list[i]->ReadState(stream);
                // Progress in the stream is the one sign that the state was taken. The search
                // stops at the first related property even when it read nothing, which then fails
                // the record.
                read = stream.GetBitPos() != before;
                break;
            }
        }
        if (!read) {
            osLogOutput("property %s was not found", name.CStr());
            // Entries read before the failure stay applied. The false result also makes ReadState
            // leave the named record alone.
            return false;
        }
        // Checked after each entry, so a stream that ran out is not used to look up further names.
        if (stream.IsOverflow())
            return false;
    }
    // A count of zero passes through here as success, which is what a list with no state produces.
    return !stream.IsOverflow();
}

void propCONTAINER::Dump(dsSTRING& out)
{
    // Whatever the caller had in the string is discarded. Properties without text get no heading,
    // and one without a class entry is headed by eight dashes in a row.
    out = dsSTRING();
    for (int list = 0; list < 2; ++list) {
        const dsVECTOR<propBASE*>& properties = list == 0 ? m_plain : m_named;
        for (int i = 0; i < properties.Count(); ++i) {
            dsSTRING text;
            properties[i]->Dump(text);
            if (text.IsEmpty())
                continue;
            out += "----";
            out += ClassNameOf(*properties[i]);
            out += "----\n";
            out += text;
        }
    }
}

// --- prop_entcontainer ----------------------------------------------------------------------

dsCLASS_MASK propENT_CONTAINER_DESC::s_classMask;

// ReadList and OnReplaced work with the mask this returns, so without the override an entity
// container would pass for an ordinary one.
const dsCLASS_MASK& propENT_CONTAINER_DESC::GetClassMask() const { return s_classMask; }

const dsCLASS_MASK& propENT_CONTAINER_DESC::GetOwnerMask() const { return iaGetEntityClassMask(); }
