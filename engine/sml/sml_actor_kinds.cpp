#include "engine/sml/sml_actor_kinds.h"

#include "engine/os/os_stand_in.h"
#include "engine/sml/sml_registry.h"

namespace {

class STATE_CONDITION final : public smlCONDITION {
public:
    explicit STATE_CONDITION(const smlACTOR_ACCESS& access) : m_access(access) {}

    void Parse(sslRESULT& result, dscDESC* desc, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        if (args.Count() != 1) {
            result.SetCode(sslST_SYNTAX, "Invalid State condition param count %i", args.Count());
            return;
        }
        code.Push(m_access.addStateName(desc, args[0].CStr()));
    }

    bool Run(void* context, int count, const int32_t* words) override
    {
        if (count < 1 || !context || words[0] < 0 || words[0] >= 64)
            return false;
        return m_access.testStateBit(context, words[0]);
    }

private:
    smlACTOR_ACCESS m_access;
};

// A condition whose system does not exist yet: any arguments, always false.
TVX_STAND_IN("ActionFrame, AnimEvent, Material",
             "the rule-language conditions of the animation and material systems: any arguments, always false");
class FALSE_CONDITION final : public smlCONDITION {
public:
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override {}
    bool Run(void*, int, const int32_t*) override { return false; }
};

// An action whose system does not exist yet: any arguments, nothing done.
TVX_STAND_IN("PlaySound, PlaySoundVolume, MuteSound, SetSndParams, StartAnim",
             "the rule-language actions of the sound and animation systems: any arguments, nothing done");
class NO_ACTION final : public smlACTION {
public:
    void Parse(sslRESULT&, dscDESC*, const dsVECTOR<dsSTRING>&, dsVECTOR<int32_t>&) override {}
    void Run(void*, int, const int32_t*) override {}
};

bool AddCondition(const char* name, smlCONDITION* handler)
{
    if (smlGetRegistry().FindCondition(dsSTRID(name)) >= 0) {
        delete handler;
        return true;
    }
    return smlAddCondition(name, handler).IsOk();
}

bool AddAction(const char* name)
{
    if (smlGetRegistry().FindAction(dsSTRID(name)) >= 0)
        return true;
    return smlAddAction(name, new NO_ACTION()).IsOk();
}

}   // namespace

bool smlRegisterActorKinds(const smlACTOR_ACCESS& access)
{
    if (!access.addStateName || !access.testStateBit)
        return false;
    bool ok = AddCondition("State", new STATE_CONDITION(access));
    for (const char* name : {"ActionFrame", "AnimEvent", "Material"})
        ok = AddCondition(name, new FALSE_CONDITION()) && ok;
    for (const char* name : {"PlaySound", "PlaySoundVolume", "MuteSound", "SetSndParams", "StartAnim"})
        ok = AddAction(name) && ok;
    return ok;
}
