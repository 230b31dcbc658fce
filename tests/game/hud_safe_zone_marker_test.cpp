// The safe-zone HUD marker: made with its own fields at 0, reads
// "customOffset" after the marker's keys (a missing target refuses), and the
// game's HUD markers enter it under its kind, unless a kind of that name was
// registered first.
#include "game/player/hud_safe_zone_marker.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/ds/ds_param_list.h"
#include "engine/obj/obj_instance.h"
#include "game/player/dro_hud_markers.h"
#include "tests/actor/ent_entity_test_support.h"

namespace {

// Makes safe-zone markers directly and by kind name, and checks how they read their parameters and
// which maker holds the name. The entity test base supplies the instance that a marker targets.
// The registry of kinds outlives a single test, so the registration test empties the entry before
// it starts and again when it ends.
class HudSafeZone : public entity_test::EntityTest {};

TEST_F(HudSafeZone, TheMarkerReadsItsOffsetAfterTheMarkersKeys)
{
    NewInstance("zone_a");
    struct CASE {
        const char* target;
        bool withOffset;
        bool made;
        float offset;
    } const cases[] = {
        {"zone_a", true, true, 2.5f},
        {"zone_a", false, true, 0.0f},
        {"nowhere", true, false, 0.0f},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<plrOBSERVABLE> made(hudCreateSafeZoneMarker());
        auto* marker = dynamic_cast<hudSAFE_ZONE_MARKER*>(made.get());
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->word, 0u);
        EXPECT_EQ(marker->customOffset, 0.0f);
        dsVECTOR_PARAM_LIST params;
        params.Add(dsSTRID("nameInst"), dsDATA::FromString(dsSTRING(c.target)));
        params.Add(dsSTRID("cullingDistance"), dsDATA::FromFloat(40.0f));
        if (c.withOffset)
            params.Add(dsSTRID("customOffset"), dsDATA::FromFloat(2.5f));
        EXPECT_EQ(marker->Init(params), c.made) << c.target;
        // For "nowhere" the offset stays 0 although 2.5 was passed: Init gives up on the missing
        // target before it reads the marker's own key.
        EXPECT_NEAR(marker->customOffset, c.offset, 1e-6f) << c.target;
        if (c.made) {
            EXPECT_NEAR(marker->cullingDistance, 40.0f, 1e-6f);
        }
        EXPECT_STREQ(marker->GetKindName(), "MPSafeZone");
    }
}

// Shares the kind name but not the type, so a dynamic_cast tells which maker was used.
class OTHER_KIND final : public plrOBSERVABLE {
public:
    const char* GetKindName() const override { return "MPSafeZone"; }
};

TEST_F(HudSafeZone, TheHudMarkersEnterItUnlessAKindOfItsNameCameFirst)
{
    // A null maker empties the entry, so the registration below finds the name free.
    plrRegisterObservableKind("MPSafeZone", nullptr);
    ASSERT_TRUE(droRegisterHudMarkers());
    std::unique_ptr<plrOBSERVABLE> made(plrCreateObservable("MPSafeZone"));
    EXPECT_NE(dynamic_cast<hudSAFE_ZONE_MARKER*>(made.get()), nullptr);

    plrRegisterObservableKind("MPSafeZone", []() -> plrOBSERVABLE* { return new OTHER_KIND(); });
    // Finding the name taken still counts as success; the earlier maker just stays in place.
    ASSERT_TRUE(droRegisterHudMarkers());
    made.reset(plrCreateObservable("MPSafeZone"));
    EXPECT_NE(dynamic_cast<OTHER_KIND*>(made.get()), nullptr);
    plrRegisterObservableKind("MPSafeZone", nullptr);
}

}   // namespace
