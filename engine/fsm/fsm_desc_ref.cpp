// Running machines made from a description handle: the plain machine, the
// machine wrapped in the holder of the description's container, and the
// choice between the two.
#include "engine/fsm/fsm_factory.h"

#include <memory>

#include "engine/fsm/fsm_holder.h"
#include "engine/fsm/fsm_machine.h"

dsSHARED_PTR<fsmMACHINE> fsmDESC_REF::Instantiate() const
{
    if (IsEmpty())
        return {};
    std::unique_ptr<fsmSTATE> root(rootCreator ? rootCreator() : fsmNewMachine());
    auto* machine = dynamic_cast<fsmMACHINE*>(root.get());
    if (!machine)
        return {};
    root.release();
    dsSHARED_PTR<fsmMACHINE> result(machine);
    machine->SetMachineDesc(description);
    const fsmDESC& desc = *description;
    for (int i = 0; i < desc.StateCount(); ++i) {
        const fsmSTATE_ENTRY& entry = desc.GetState(i);
        const fsmSTATE_DESC* stateDesc = entry.description.Get();
        std::unique_ptr<fsmSTATE> made(stateDesc && factory ? factory->CreateState(stateDesc->kind) : nullptr);
        auto* state = dynamic_cast<fsmSTATE_BASE*>(made.get());
        // A state the factory cannot make leaves its index empty: the
        // later states keep the indices the description gives them.
        if (!state)
            continue;
        made.release();
        state->InitFromDesc(stateDesc, factory);
        state->SetOwner(machine);
        fsmADD_STATE add{state, entry.name, i};
        machine->RunEventHandlers(fsmGetAddEventId(), &add);
    }
    return result;
}

std::unique_ptr<fsmHOLDER> fsmDESC_REF::InstantiateWithHolder() const
{
    const fsmSTATE_DESC* container = IsEmpty() ? nullptr : description->GetContainer();
    if (!container)
        return {};
    dsSHARED_PTR<fsmMACHINE> machine = Instantiate();
    if (!machine)
        return {};
    auto holder = std::make_unique<fsmHOLDER>();
    for (int i = 0; i < machine->StateCount(); ++i)
        if (fsmSTATE_BASE* state = machine->GetState(i))
            state->SetOwner(holder.get());
    // The container's children, and a nested machine of its own that the
    // machine here replaces.
    holder->InitFromDesc(container, factory);
    const auto* holderDesc = dynamic_cast<const fsmHOLDER_DESC*>(container);
    machine->SetSyncEnabled(!(holderDesc && holderDesc->isSyncBySelf));
    holder->SetMachine(machine);
    return holder;
}

dsSHARED_PTR<fsmSTATE> fsmDESC_REF::CreateMachine() const
{
    if (!IsEmpty() && description->GetContainer())
        return dsSHARED_PTR<fsmSTATE>(InstantiateWithHolder().release());
    return Instantiate();
}
