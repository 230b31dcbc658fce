/*
 * Compiles and runs two camera actions of the rule language. Parse reduces an action's arguments
 * to 32-bit words, with each text replaced by its index in one shared name list. Run later turns
 * the indices back into names and hands them to the camera plrFindActionCamera picks. The words
 * mean something only together with the list that issued them, and each Run must read them in the
 * order its Parse pushed them.
 */
#include "engine/player/plr_camera_actions.h"

#include <cstdlib>
#include <cstring>

#include "engine/actor/ia_actor.h"
#include "engine/actor/prop_find.h"
#include "engine/attack/wpn_weapon.h"
#include "engine/ds/ds_vector.h"
#include "engine/online/gs_player_list.h"
#include "engine/player/plr_camera.h"
#include "engine/sml/sml_registry.h"

namespace {

// The compiled texts: a word is an index into this list.
dsVECTOR<dsSTRID>& CameraActionNames()
{
    // Built on first use, so it does not depend on the order of static initialisation. Nothing
    // here removes an entry, so an issued index stays valid.
    static dsVECTOR<dsSTRID> names;
    return names;
}

int32_t NameIndex(const char* text)
{
    const dsSTRID id(text);
    dsVECTOR<dsSTRID>& names = CameraActionNames();
    // A text already listed gives its old index: "a", "b", "a" become 0, 1, 0.
    for (int32_t i = 0; i < names.Count(); ++i)
        if (names[i] == id)
            return i;
    return names.Push(id);
}

dsSTRID NameAt(int32_t index)
{
    const dsVECTOR<dsSTRID>& names = CameraActionNames();
    // An index outside the list yields the empty name instead of an out-of-range read.
    return index >= 0 && index < names.Count() ? names[index] : dsSTRID("");
}

class SHAKE_CAMERA : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        if (args.Count() < 1 || args.Count() > 3) {
            result.SetCode(sslST_SYNTAX, "Wrong parameters count for action ShakeCamera");
            return;
        }
        const float scale = args.Count() == 3 ? std::strtof(args[2].CStr(), nullptr) : 1.0f;
        int32_t scaleWord;
        // Copies the bits. A numeric conversion would turn a scale of 0.5 into 0.
        std::memcpy(&scaleWord, &scale, 4);
        // Three words are pushed whatever the argument count, with defaults filled in, so Run can
        // read them by fixed position.
        code.Push(NameIndex(args[0].CStr()));
        code.Push(NameIndex(args.Count() >= 2 ? args[1].CStr() : ""));
        code.Push(scaleWord);
    }
    void Run(void* context, int count, int32_t* words) override
    {
        plrCAMERA_BASE* camera = plrFindActionCamera(static_cast<iaIACTOR*>(context));
        if (!camera || count < 3)
            return;
        float scale;
        std::memcpy(&scale, &words[2], 4);
        camera->StartShake(NameAt(words[0]), NameAt(words[1]), scale);
    }
};

class STOP_SHAKE_CAMERA : public smlACTION {
public:
    void Parse(sslRESULT& result, dscDESC*, const dsVECTOR<dsSTRING>& args, dsVECTOR<int32_t>& code) override
    {
        if (args.Count() > 1) {
            result.SetCode(sslST_SYNTAX, "Wrong parameters count for action StopShakeCamera");
            return;
        }
        code.Push(NameIndex(args.Count() == 1 ? args[0].CStr() : ""));
    }
    void Run(void* context, int count, int32_t* words) override
    {
        plrCAMERA_BASE* camera = plrFindActionCamera(static_cast<iaIACTOR*>(context));
        if (!camera || count < 1)
            return;
        camera->GetShakeManager().Stop(NameAt(words[0]));
    }
};

}   // namespace

namespace {

plrCAMERA_BASE* CameraIn(iaIACTOR* actor)
{
    propBASE* root = actor ? actor->GetContainer() : nullptr;
    return root ? dynamic_cast<plrCAMERA_BASE*>(propFindPlayerCamera(root)) : nullptr;
}

}   // namespace

// Both actions search alike: a stop on the local player itself reaches the
// camera its own shake started on.
plrCAMERA_BASE* plrFindActionCamera(iaIACTOR* actor)
{
    propBASE* root = actor ? actor->GetContainer() : nullptr;
    if (!root)
        return nullptr;
    // A local player gets its own camera or null; the weapon search below is not a fallback for
    // it.
    if (sysGetLocalPlayerIndex(actor) >= 0)
        return CameraIn(actor);
    auto* weapon = dynamic_cast<wpnWEAPON*>(propFindWeapon(root));
    return weapon ? CameraIn(weapon->GetHolder()) : nullptr;
}

bool plrRegisterCameraActions()
{
    const bool shake = smlAddAction("ShakeCamera", new SHAKE_CAMERA()).IsOk();
    // Registered even when the first one failed, since the results are combined only afterwards.
    const bool stop = smlAddAction("StopShakeCamera", new STOP_SHAKE_CAMERA()).IsOk();
    return shake && stop;
}
