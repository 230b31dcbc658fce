// State factories and the description library.
//
// A state factory is a named table of state kinds: for every kind name it
// can create a run-time state, create an empty state description, and copy
// one description of that kind into another. Nothing is made half: the
// engine heap stops the program when memory runs out, and no kind's
// construction throws. The common factory "common"
// holds the kinds the framework itself has ("base", the plain state and
// description); other subsystems start from it (fsmMakeCommonFactory under
// a name of their own) and add or replace kinds, or start empty.
//
// The description library keeps the factories and the finished
// state-machine descriptions, both by name (the first factory entered under
// a name stays). GetDesc loads a description by
// name from the parameter-script record of that name on first use and
// keeps it; ParseDesc reads one from a section:
//   - the factory is a known "nameStateFactory", else the caller's, else the
//     parent's (an unknown "nameStateFactory" discards the caller's);
//   - "parent" names a description (through GetDesc) whose content the new
//     one starts from, unless the caller gives a base;
//   - without a factory the description keeps only what it inherited.
// A chain of "parent" names that comes back to a description being loaded
// is refused with a log line: the inner request answers an empty handle,
// and descriptions on the loop are built but not kept.
//
// A description handle makes running machines: Instantiate builds the plain
// machine, InstantiateWithHolder wraps it in the "fsm_holder" state of the
// description's container, CreateMachine picks between the two. A machine
// refers to its description without a count: whoever instantiates keeps a
// handle for as long as the machine lives. The level load empties the kept
// descriptions (ClearDescs); handles held elsewhere keep theirs alive.
//
// Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ds/ds_shared_ptr.h"
#include "engine/ds/ds_strid.h"
#include "engine/fsm/fsm_desc.h"
#include "engine/ps/ps_section.h"

class fsmHOLDER;
class fsmMACHINE;
class fsmSTATE;
class fsmSTATE_DESC;

using fsmCREATE_STATE = fsmSTATE* (*)();
using fsmCREATE_DESC = fsmSTATE_DESC* (*)();
using fsmCOPY_DESC = void (*)(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination);

class fsmSTATE_FACTORY {
public:
    // An empty factory, entered in the library under `name`.
    explicit fsmSTATE_FACTORY(const char* name);
    // Leaves the library.
    virtual ~fsmSTATE_FACTORY();
    fsmSTATE_FACTORY(const fsmSTATE_FACTORY&) = delete;
    fsmSTATE_FACTORY& operator=(const fsmSTATE_FACTORY&) = delete;

    // Enters the kind, or replaces the three functions of a kind of that
    // name.
    void AddKind(const char* kind, fsmCREATE_STATE createState, fsmCREATE_DESC createDesc, fsmCOPY_DESC copyDesc);
    // Takes the kind out; false when the factory has none of that name.
    bool Remove(dsSTRID kind);
    // A new state of the kind; null for an unknown kind.
    fsmSTATE* CreateState(dsSTRID kind) const;
    // A new description of the kind, its kind set; with a template of the
    // same kind, the template's content copied into it. Null for an
    // unknown kind.
    fsmSTATE_DESC* CreateDesc(dsSTRID kind, const fsmSTATE_DESC* templateDesc) const;
    // Copies the content of `source` into `destination` with the copy of
    // their kind (the kinds the two were made for); false, nothing copied,
    // for an unknown kind or two kinds. A description copied onto itself
    // stays as it is.
    bool CopyDesc(const fsmSTATE_DESC& source, fsmSTATE_DESC& destination) const;
    bool HasKind(dsSTRID kind) const { return Find(kind) != nullptr; }
    int KindCount() const { return int(m_kinds.size()); }
    // The kinds' names in the order they were first entered (a kind
    // replaced keeps its place).
    std::vector<dsSTRID> KindNames() const;
    // Marks the kind as run: a state of it was entered (fsmEnterState);
    // nothing for a kind the factory lacks. A kind replaced keeps its mark.
    void MarkRun(dsSTRID kind);
    // The kinds marked as run, in KindNames' order.
    std::vector<dsSTRID> RunKindNames() const;
    dsSTRID GetName() const { return m_name; }

private:
    struct KIND {
        dsSTRID kind;
        fsmCREATE_STATE createState;
        fsmCREATE_DESC createDesc;
        fsmCOPY_DESC copyDesc;
        uint32_t order;   // of the first entry
        bool ran = false;
    };
    const KIND* Find(dsSTRID kind) const;
    // The kinds, marked as run or all, in the order of their first entry.
    std::vector<dsSTRID> Names(bool runOnly) const;

    dsSTRID m_name;
    std::vector<KIND> m_kinds;   // sorted by the kind id's address
    uint32_t m_nextOrder = 0;
};

// A new factory named `name` with the common kinds ("base").
fsmSTATE_FACTORY* fsmMakeCommonFactory(const char* name);
// The global factory "common"; null before fsmRegisterFsmTypes.
fsmSTATE_FACTORY* fsmGetCommonFactory();

// The root creator of a description handle: the run-time machine's root.
using fsmROOT_CREATOR = fsmSTATE* (*)();

// One state-machine description as it is handed around: a copy shares the
// description; the last handle deletes it. Empty when there is none.
struct fsmDESC_REF {
    fsmSTATE_FACTORY* factory = nullptr;
    dsSHARED_PTR<fsmDESC> description;
    fsmROOT_CREATOR rootCreator = nullptr;

    bool IsEmpty() const { return !description; }

    // The running machine: the root creator's root given the description,
    // then one state per described state through the factory, each
    // initialised from its description and added at its index. A state
    // whose kind the factory lacks (or that the factory does not make)
    // leaves its index empty; the others keep theirs. Null for an empty
    // handle.
    dsSHARED_PTR<fsmMACHINE> Instantiate() const;
    // The machine inside a new "fsm_holder" state of the description's
    // container: the holder owns every state of the machine and is its
    // parent, initialised from the container description (its children,
    // and a nested machine that this machine replaces); the machine's
    // changes leave it unless the container has "isSyncBySelf". The caller
    // owns the holder (a machine it is added to takes it over). Null for a
    // description without container description, or an empty handle.
    std::unique_ptr<fsmHOLDER> InstantiateWithHolder() const;
    // InstantiateWithHolder for a description with a container description,
    // else Instantiate.
    dsSHARED_PTR<fsmSTATE> CreateMachine() const;
};

class fsmLIBRARY {
public:
    fsmLIBRARY() = default;
    ~fsmLIBRARY() = default;
    fsmLIBRARY(const fsmLIBRARY&) = delete;
    fsmLIBRARY& operator=(const fsmLIBRARY&) = delete;

    // Enters `factory` under `name`; false (nothing changes) when a factory
    // of that name is entered already: the first one stays.
    bool AddFactory(dsSTRID name, fsmSTATE_FACTORY* factory);
    // Removes every entry of `factory`.
    void RemoveFactory(const fsmSTATE_FACTORY* factory);
    fsmSTATE_FACTORY* FindFactory(dsSTRID name) const;

    // The description `name`: the kept one, or one loaded from the
    // parameter-script record `name` (through the global loader) and kept
    // when built. A missing or empty record answers an empty handle and is
    // tried again on the next request.
    fsmDESC_REF GetDesc(const char* name, fsmSTATE_FACTORY* factory);
    // A new description read from `section` over `base` (see the header).
    fsmDESC_REF ParseDesc(const psSECTION& section, const fsmDESC_REF& base, const char* name,
                          fsmSTATE_FACTORY* factory);
    // The kept description `name`; empty when none. Never loads.
    fsmDESC_REF FindDesc(dsSTRID name) const;
    // The kept description `name` instantiated (fsmDESC_REF); null when
    // none is kept. Never loads.
    dsSHARED_PTR<fsmMACHINE> InstantiateByName(dsSTRID name) const;
    std::unique_ptr<fsmHOLDER> InstantiateWithHolderByName(dsSTRID name) const;

    // The creator of the roots of new handles; plain machines
    // (fsmNewMachine) while none is set.
    void SetRootCreator(fsmROOT_CREATOR creator) { m_rootCreator = creator; }
    // Releases every kept description and frees their list (the level
    // load); the factories stay. The next GetDesc of a name builds it anew.
    void ClearDescs();
    // Releases every description and factory entry (shut-down).
    void Clear();
    int DescCount() const { return int(m_descs.size()); }
    int FactoryCount() const { return int(m_factories.size()); }

private:
    struct DESC_ENTRY {
        dsSTRID name;
        fsmDESC_REF ref;
    };
    struct FACTORY_ENTRY {
        dsSTRID name;
        fsmSTATE_FACTORY* factory;
    };

    std::vector<DESC_ENTRY> m_descs;          // sorted by the name id's address
    std::vector<FACTORY_ENTRY> m_factories;   // sorted by the name id's address
    std::vector<dsSTRID> m_loading;           // names being loaded, outermost first
    size_t m_loopFrom = SIZE_MAX;             // the first of m_loading on a parent loop
    fsmROOT_CREATOR m_rootCreator = nullptr;
};

// The global library, created empty on first use.
fsmLIBRARY& fsmLibrary();
// The shared gameplay registration's step: makes the library ahead of the
// steps that build factories. True.
bool fsmLibraryCreate();
// Its release step at shut-down: every description and factory entry goes
// (fsmLIBRARY::Clear); the registrations of a next start-up enter their
// factories again.
void fsmLibraryDestroy();

// Registers the property class "fsm" (fsm/fsm_prop.h) in the property
// registry when the registry has "prop_syncable" and no "fsm" yet; builds
// the common factory "common" (once) and registers the script types of the
// event parameter records (fsm/fsm_param_types.h) with the script system.
void fsmRegisterFsmTypes();
