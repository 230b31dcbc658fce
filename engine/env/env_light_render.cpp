/*
 * Builds a render light from a light description in one pass. gsCreateRenderLight takes a light
 * from objLIGHT_MNG, copies plain values into the light and its desc, then attaches controllers
 * for what follows a node or changes over time. The helpers choose between a controller and a
 * constant by the curve's key count or the noise settings. The light is handed back switched off,
 * so the caller has to switch it on, as gsLIGHT_PROP::Init does.
 */
#include "engine/env/env_light_render.h"

#include "engine/env/env_light_manager.h"
#include "engine/m3d/m3d_value_ctrl.h"
#include "engine/obj/m3d_object.h"
#include "engine/obj/obj_instance.h"
#include "engine/obj/obj_light.h"
#include "engine/obj/obj_light_mng.h"
#include "engine/video/txm_manager.h"

namespace {

// Texture flag of a shadow texture that is not a spot light's.
constexpr uint32_t kNonSpotTexture = 0x1000;
// What a light whose logic type is unknown keeps.
constexpr int32_t kUnknownTypePriority = 0;
constexpr int32_t kUnknownTypeMaxLights = 4;

// Hands the controller a clone of the curve, so the description keeps its own.
m3dVALUE_CTRL* SplineController(m3dVALUE_CTRL_SPLINE_BASE* controller, const m3dSPL& spline, const gsLIGHT_DESC& desc)
{
    controller->SetSpline(spline.Clone());
    controller->SetDuration(desc.animationTime);
    controller->SetFlags(gsLightAnimationFlags(desc));
    return controller;
}

// Noise runs with a fixed duration of 1.0 instead of the description's animationTime.
m3dVALUE_CTRL* NoiseController(const gsLIGHT_NOISE& noise)
{
    auto* controller = new m3dVALUE_CTRL_NOISE();
    controller->SetLimits(noise.min, noise.max);
    controller->SetFrequency(noise.frequency);
    controller->SetDuration(1.0f);
    return controller;
}

void SetColour(objLIGHT& light, const gsLIGHT_DESC& desc)
{
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (const m3dSPL_COLOR* spline = desc.colorSpline.Get()) {
        if (spline->GetKeyCount() != 1) {
            light.SetColourController(SplineController(new m3dVALUE_CTRL_SPLINE_COLOR(), *spline, desc));
            return;
        }
        // One key means a constant: the curve is sampled once at time 0 and no controller is
        // attached.
        spline->Evaluate(0.0f, colour);
    }
    light.desc->r = colour[0];
    light.desc->g = colour[1];
    light.desc->b = colour[2];
    light.desc->a = colour[3];
}

void SetMultiplier(objLIGHT& light, const gsLIGHT_DESC& desc, const gsLIGHT_SOURCES& sources)
{
    // With a linear controller and its node the multiplier is the node's
    // to drive; no render light binds one yet, so the light keeps its
    // multiplier of 1 and takes no controller of its own.
    if (desc.linearCtrl && sources.multiplier)
        return;
    // A curve takes precedence over noise: multNoise is looked at only when there is no curve, and
    // with neither the controller is cleared.
    const m3dSPL_LINEAR1D* spline = desc.colorMultSpline.Get();
    if (!spline) {
        light.SetMultiplierController(desc.multNoise.IsOn() ? NoiseController(desc.multNoise) : nullptr);
        return;
    }
    if (spline->GetKeyCount() >= 2) {
        light.SetMultiplierController(SplineController(new m3dVALUE_CTRL_SPLINE(), *spline, desc));
        return;
    }
    // With fewer than two keys the multiplier is fixed: one key of 0.5 gives intensity[1] = 0.5,
    // and a curve without keys gives 1.
    light.SetMultiplierController(nullptr);
    float value = 1.0f;
    if (spline->GetKeyCount() == 1)
        spline->Evaluate(0.0f, &value);
    light.desc->intensity[1] = value;
}

}   // namespace

objLIGHT* gsCreateRenderLight(const gsLIGHT_MANAGER* manager, const char* name, objINSTANCE* owner,
                              const gsLIGHT_SOURCES& sources, const gsLIGHT_DESC& desc)
{
    objLIGHT_MNG* lights = objLIGHT_MNG::Get();
    if (!lights)
        return nullptr;
    objLIGHT* light = desc.enableSM ? lights->CreateShadowLight() : lights->CreateLight();
    objLIGHT_DESC& data = *light->desc;
    data.type = desc.lightType;
    data.name = dsSTRING(name ? name : "");

    data.shadow = desc.shadow;
    data.startRadius = desc.attenuationStartRadius;
    light->minRadius = desc.minRadius;
    // A distance of 0 is taken as given, which is why the test is not for a positive value.
    if (desc.degDistanceStart >= 0.0f)
        light->farLimits[0] = desc.degDistanceStart;
    if (desc.degDistanceEnd >= 0.0f)
        light->farLimits[1] = desc.degDistanceEnd;
    if (desc.litOwner)
        light->flags |= objLIGHTF_LIGHTS_OWNER;
    if (desc.splitScreenDisabled)
        light->flags |= objLIGHTF_NOT_IN_SPLIT;
    if (desc.splitScreenNonSM)
        light->flags |= objLIGHTF_NO_SHADOW_IN_SPLIT;

    SetColour(*light, desc);

    m3dOBJECT* root = owner ? owner->GetRootObject() : nullptr;
    if (m3dOBJECT* axes = sources.orientation ? sources.orientation : root)
        light->SetMatrixController(new objLIGHT_FOLLOW_CTRL(objLIGHT_FOLLOW_CTRL::KIND_MATRIX, axes));
    // The offset applies whether the light follows its own node or the owner's root. With neither
    // a position source nor an owner there is no controller to carry it, so positionOffset has no
    // effect.
    if (m3dOBJECT* place = sources.position ? sources.position : root) {
        auto* follow = new objLIGHT_FOLLOW_CTRL(objLIGHT_FOLLOW_CTRL::KIND_POSITION, place);
        follow->SetOffset(desc.positionOffset);
        light->SetPositionController(follow);
    }
    data.baseRadius = desc.radius;
    light->owner = owner;

    if (desc.shadowTexture.Length() > 0) {
        if (txmMANAGER* textures = txmGetManager()) {
            const uint32_t flags = desc.lightType == gsLIGHT_SPOT ? 0 : kNonSpotTexture;
            light->shadowTexture.Assign(textures->GetTexture(desc.shadowTexture.CStr(), flags));
            // Reads back the texture that shadowTexture now holds, so it has to come after the
            // Assign.
            light->projected = light->shadowTexture.Get();
        }
    }

    // A radius curve becomes a controller whatever its key count, unlike the multiplier's, and
    // again wins over noise.
    if (const m3dSPL_LINEAR1D* spline = desc.radiusSpline.Get())
        light->SetRadiusController(SplineController(new m3dVALUE_CTRL_SPLINE(), *spline, desc));
    else if (desc.radiusNoise.IsOn())
        light->SetRadiusController(NoiseController(desc.radiusNoise));

    SetMultiplier(*light, desc, sources);

    light->flags |= objLIGHTF_OFF_WHEN_STOPPED;
    light->SwitchOff();

    if (desc.lightType == gsLIGHT_SPOT) {
        data.coneAngle = desc.spotAngle;
        const float factor = desc.spotInnerAngleFactor;
        // Clamps the factor: -0.2 gives 0, 0.5 stays 0.5, and 1.5 gives gsLIGHT_MAX_INNER_FACTOR.
        // A NaN fails the first comparison and also gives 0.
        data.coneFactor =
            factor > 0.0f ? (factor < gsLIGHT_MAX_INNER_FACTOR ? factor : gsLIGHT_MAX_INNER_FACTOR) : 0.0f;
    }

    const gsLIGHT_LOGIC_TYPE* logic = manager ? manager->FindLogicType(desc.logicType.CStr()) : nullptr;
    data.priority = logic ? logic->priority : kUnknownTypePriority;
    data.shadowLimit = logic ? logic->maxLights : kUnknownTypeMaxLights;

    light->fadeInTime = desc.fadeInDuration;
    light->fadeOutTime = desc.fadeOutDuration;
    return light;
}
