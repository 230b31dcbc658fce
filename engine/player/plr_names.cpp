/*
 * Builds the player's shared table of interned names, context keys, flag ids and one camera blend.
 * MakeNames fills it in one pass, and plrGetNames runs that on its first call, then returns the
 * same table each time. A member not assigned here keeps its default value, so a new field in
 * plrNAMES needs a line in MakeNames too.
 */
#include "engine/player/plr_names.h"

namespace {

plrNAMES MakeNames()
{
    plrNAMES n;
    n.modeDefault = dsSTRID("default");
    n.getStateInfoPre = dsSTRID("get_state_info_pre");
    n.presetAuto = dsSTRID("auto");
    n.presetAnimCamloc = dsSTRID("anim_camloc");
    n.presetNormalItrc = dsSTRID("normal_itrc");
    n.performAimAssist = dsSTRID("perform_aim_assist");
    n.setAimAssistedMode = dsSTRID("set_aim_assisted_mode");
    // Context items go through Registered rather than a plain string id, since a key also carries
    // the item's slot in the controller context.
    n.stateHide = ctrlCONTEXT_KEY::Registered(dsSTRID("stateHide"));
    n.plrInput = ctrlCONTEXT_KEY::Registered(dsSTRID("plr_input"));
    n.cameraItem = ctrlCONTEXT_KEY::Registered(dsSTRID("plr_camera_base"));
    n.aimAssistOn = fsmNAME_ID("aim_assist_on");
    n.stickyMinizoom = fsmNAME_ID("sticky_minizoom");
    n.zeroGravity = fsmNAME_ID("wln");
    n.hideout = fsmNAME_ID("hideout");
    n.hideoutLow = fsmNAME_ID("ua_ho_pos_low");
    n.bodyShooting = fsmNAME_ID("body_shooting");
    n.uncontrolled = fsmNAME_ID("uncontrolled");
    n.enableCamMove = fsmNAME_ID("enable_cam_move");
    n.noAction = fsmNAME_ID("no_action");
    n.aimingSet = dsSTRID("aiming__set");
    n.setPosDir = dsSTRID("bfsm__set_pos_dir");
    n.dmgApplied = dsSTRID("bfsm__dmg_applied");
    // The one built object in the table: users of it share this single blend, so a change to it
    // reaches all of them.
    n.collisionSmoothing = camMakeBlend(camBLEND_KIND_PROPORTIONAL, 14.0f);
    n.wpnShooting = fsmNAME_ID("wpn_shooting");
    n.maxZoom = fsmNAME_ID("max_zoom");
    n.minZoom = fsmNAME_ID("min_zoom");
    // Plain pointers to string literals, which live as long as the program, so nothing has to be
    // copied or freed.
    n.aimAssistedMode = "aim_assisted_mode";
    n.enterMinizoom = "enter_minizoom";
    n.exitMinizoom = "exit_minizoom";
    n.clearMinizoom = "clear_minizoom";
    n.grenadeGetTgt = dsSTRID("grenade__get_tgt");
    n.grenadeGetThrowParams = dsSTRID("grenade__get_throw_params");
    n.disableWpnReload = fsmNAME_ID("disable_wpn_reload");
    n.disableShoot = fsmNAME_ID("disable_shoot");

    const auto key = [](const char* text) { return ctrlCONTEXT_KEY::Registered(dsSTRID(text)); };
    n.descCamera = key("plr_camera");
    // Made from the same text as cameraItem above; a rename must change both, or the two keys
    // would name different items.
    n.descCameraBase = key("plr_camera_base");
    n.hoInteraction = key("ho_itrc");
    n.infoLocator = key("infoLocator");
    n.hoEnterQueryRefine = key("hoEnterQueryRefine");
    n.straightDetector = key("straightDetector");
    n.hoChangeCtrlCache = key("hoChangeCtrlCache");
    n.hoCdtQuery = key("hoCdtQuery");
    n.hoChangeOutCtrlCache = key("hoChangeOutCtrlCache");
    n.storedInput = key("storedInput");
    n.moveStickyData = key("moveStickyData");
    n.cbHealthChanged = dsSTRID("cb_health_changed");
    n.cbDmgModifier = dsSTRID("cb_dmg_modifier");
    // plr_move_goals.cpp builds its own ids from these four texts, so a rename must be made there
    // as well.
    n.moveForward = dsSTRID("move_forward");
    n.moveBackward = dsSTRID("move_backward");
    n.moveLeft = dsSTRID("move_left");
    n.moveRight = dsSTRID("move_right");
    n.sprintOn = fsmNAME_ID("sprint_on");
    n.disableSprint = fsmNAME_ID("disable_sprint");
    n.forceWalk = fsmNAME_ID("force_walk");
    n.crouchOn = fsmNAME_ID("crouch_on");
    n.falling = fsmNAME_ID("falling");
    n.dbgWpnChange = dsSTRID("dbg_wpn_change");
    n.dbgUnlimitedAmmo = dsSTRID("dbg_unlimited_ammo");
    n.dbgGodMode = dsSTRID("dbg_god_mode");
    n.dbgSwitchPathHint = dsSTRID("dbg_switch_path_hint");
    n.navObjIndicator = dsSTRID("NavObjIndicator");
    n.hud = dsSTRID("hud");
    n.uiEntityMarkerAdd = dsSTRID("uiEntityMarkerAdd");
    n.uiEntityMarkerUpdate = dsSTRID("uiEntityMarkerUpdate");
    return n;
}

}   // namespace

const plrNAMES& plrGetNames()
{
    // A function-local static: built on the first call, not at load time, so the string and key
    // tables must be usable by then. The returned reference stays valid until exit.
    static const plrNAMES names = MakeNames();
    return names;
}
