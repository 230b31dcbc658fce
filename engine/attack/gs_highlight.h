// The object highlight registry: gameplay code marks 3D objects for a
// highlight per local player (side 1 the first, 2 the second, 0 both) and
// mode; several requests may mark one object, and the highlight stays until
// the last interested request is withdrawn.
//
// Modes other than 3 set highlight bits in the object's flags that the
// renderer reads: 64 for the first player, 128 for the second; 256 is
// cleared after every change. Mode 3 (grappled) swaps the rendering to the
// override "__grappled" (gsSetGrappledOverride).
//
// One entry per (object, side, mode). Withdrawing the first entry of an
// object (or an entry when either it or the first has mode 3) clears the
// marks; a later entry's withdrawal only forgets it. A set request on an
// object that carries a highlight bit but has no entry (another system
// marked it) is ignored; a withdrawal without an entry passes to the
// children. The entries of an object go when it is destroyed (the node's
// destroyed hook, which the registry installs), those of an owning entity
// when it is removed (iaMSG_REMOVING), and those whose owning entity is
// gone at the next update: a node or entity made later at a freed address
// inherits nothing. A level end forgets every entry and leaves the objects
// as they are.
//
// The registry is a managed object (update priority 0, suspend mask 1)
// that the shared-gameplay registration starts last.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/actor/ia_object.h"
#include "engine/ds/ds_ref.h"
#include "engine/ds/ds_vector.h"

class entENTITY;
class m3dOBJECT;

// Highlight bits of m3dOBJECT::flags.
inline constexpr uint32_t gsHIGHLIGHT_FIRST = 64;
inline constexpr uint32_t gsHIGHLIGHT_SECOND = 128;
inline constexpr uint32_t gsHIGHLIGHT_CHANGED = 256;
// The mode that swaps the rendering to "__grappled".
inline constexpr uint32_t gsHIGHLIGHT_GRAPPLED = 3;

struct gsHIGHLIGHT_REQUEST {
    m3dOBJECT* object = nullptr;
    uint32_t mode = 0;
    uint32_t side = 0;
    bool set = true;
    bool toggleParts = false;
};

// The bits of a side: 1 gives 64, 2 gives 128, 0 both (others none).
uint32_t gsHighlightBits(uint32_t side);

// The grappled render override of an object tree: on (set) or off.
using gsGRAPPLED_OVERRIDE = void (*)(m3dOBJECT* object, bool on);
// Installed by the video side; null: mode 3 changes only bit 256.
void gsSetGrappledOverride(gsGRAPPLED_OVERRIDE override);

class gsHIGHLIGHT_REGISTRY final : public iaOBJECT {
public:
    gsHIGHLIGHT_REGISTRY();
    ~gsHIGHLIGHT_REGISTRY() override;

    // The registry while one exists; null otherwise.
    static gsHIGHLIGHT_REGISTRY* Instance();

    // Applies and records or withdraws one request (see the top); a null
    // object is ignored.
    void Set(const gsHIGHLIGHT_REQUEST& request);
    // Drops every entry whose owner is gone.
    void Update();
    // Drops the object's entries, without touching it (it is going).
    void Forget(const m3dOBJECT* object);
    // Drops the entries the actor owns, without touching their objects.
    void ForgetOwner(const iaOBJECT* owner);
    // Forgets every entry.
    void Clear() { m_entries.Clear(); }
    int32_t Count() const { return m_entries.Count(); }

    // 1: listens to removals; 4 (a removal): ForgetOwner; 5: the base's
    // suspend-mask change; 1000: Update; 1013: Clear.
    int DefaultMessage(int32_t id, intptr_t data, iaOBJECT* sender) override;
    uint32_t GetSuspendableMask() const override { return 1; }

private:
    struct ENTRY {
        gsHIGHLIGHT_REQUEST request;
        dsWEAK_REF<entENTITY> owner;
        bool applied = false;
    };
    static void Apply(const gsHIGHLIGHT_REQUEST& request);
    static void ApplyNode(m3dOBJECT* node, const gsHIGHLIGHT_REQUEST& request);
    int32_t Find(const m3dOBJECT* object, uint32_t side, uint32_t mode) const;
    int32_t FindFirst(const m3dOBJECT* object) const;

    dsVECTOR<ENTRY> m_entries;
};

// Makes the registry and starts it through the actor manager; true.
bool gsStartHighlightRegistry();
// Removes it through the actor manager.
void gsStopHighlightRegistry();
