/*
 * Turns a configuration's type text into a new animation manager by comparing it with the known
 * names in turn. The three project kinds share one helper, which looks up the project, builds the
 * manager and then applies the skeleton dictionary; the other kinds are built directly. The
 * transition table reaches just the default manager and the one made when a bank is not found.
 */
#include "engine/anim/anm_create_manager.h"

#include <cstring>

#include "engine/anim/anm_bank.h"
#include "engine/anim/anm_mng_kinds.h"
#include "engine/anim/anm_proc_bank.h"
#include "engine/anim/anm_project.h"
#include "engine/anim/anm_skel_dict.h"

namespace {

enum class PROJECT_KIND { PROPS, SIMPLE, TRAN_CTRL };

// A project kind over the configuration's project and holding; with a
// holding the dictionary goes onto the instance (once).
objBODY_SET* CreateProjectKind(PROJECT_KIND kind, objINSTANCE* instance, const animMNG_CONFIG& config)
{
    animPROJECT_REGISTRY* registry = animGetProjectRegistry();
    // Without a registry the index stays -1, and the manager is still built with it, so the caller
    // gets an object either way.
    const int32_t index = registry ? registry->FindOrLoadProject(config.nameFile.CStr(), true) : -1;
    animPROJECT_MNG* manager = nullptr;
    switch (kind) {
    case PROJECT_KIND::PROPS: manager = new animPROPS_MNG(instance, index, config.curClass.CStr()); break;
    case PROJECT_KIND::SIMPLE: manager = new animPROP_MNG_SIMPLE(instance, index, config.curClass.CStr()); break;
    case PROJECT_KIND::TRAN_CTRL: manager = new animTRAN_CTRL_MNG(instance, index, config.curClass.CStr()); break;
    }
    // The holding can be asked for only once the manager exists, so the dictionary comes after
    // construction. The last argument is false for SIMPLE and true for the other two kinds.
    if (manager->GetHolding() && registry)
        animApplyDictionary(config.nameDictSkel.CStr(), instance, registry->GetDictionaryStore(),
                            kind != PROJECT_KIND::SIMPLE);
    return manager;
}

bool CreateManagerIs(const dsSTRING& type, const char* name) { return std::strcmp(type.CStr(), name) == 0; }

}   // namespace

objBODY_SET* animCreateManager(objINSTANCE* instance, const animMNG_CONFIG& config,
                               const animTRANSITION_SET* transitions)
{
    const dsSTRING& type = config.type;
    if (CreateManagerIs(type, "PROPS_MNG"))
        return CreateProjectKind(PROJECT_KIND::PROPS, instance, config);
    if (CreateManagerIs(type, "PROP_MNG_SIMPLE"))
        return CreateProjectKind(PROJECT_KIND::SIMPLE, instance, config);
    if (CreateManagerIs(type, "TRAN_CTRL_MNG"))
        return CreateProjectKind(PROJECT_KIND::TRAN_CTRL, instance, config);
    if (CreateManagerIs(type, "VAVOZU_MNG"))
        return new animVAVOZU_MNG(instance);
    if (CreateManagerIs(type, "BANK_MNG")) {
        int32_t index = -1;
        // The lookup gets the index by address and both results go to the manager; the -1 is just
        // a starting value.
        if (animLOADED_BANK* bank = animFindOrLoadBank(animGetBankRegistry(), config.nameFile.CStr(), &index))
            return new animBANK_MNG(instance, bank, index);
        // Without its bank: a plain set with the kind's attached part.
        return new animBANKLESS_MNG(instance, transitions);
    }
    if (CreateManagerIs(type, "CINE_BANK_MNG"))
        return new animCINE_BANK_MNG(instance);
    // An empty type is the default kind, so it must not fall through to the null below, which is
    // for unknown text.
    if (type.IsEmpty() || CreateManagerIs(type, "ANIM_MNG"))
        return new objBODY_SET(instance, transitions);
    return nullptr;
}
