// The body's script functions: the 24 declarations bound on the class of
// every "body_fsm" description (after the "fsm" ones), in this order:
//
//   IsA(type : string) : bool                  "ai": an AI unit; "player":
//                                              one of the local players
//   SetHandPlacement(actor : object, nameLocLeftTarget : string,
//                    nameLocRightTarget : string)   the hands' targets
//   ResetHandPlacement(), ResetBlending()
//   ApplyVelocity2Body(name : string = "null", nameDir : string = "null",
//                      abs : float = 0, angular : float = 0)
//                                              abs along nameDir's forward
//   TransportTo(placeObjName : string)         reset and placed there
//   SetChar2CharCdtMode(isAffect: bool, isAffected: bool)
//   StartRide(trkName : string, keepOrient: bool), StopRide(),
//   GetRideActorName() : string, GetRideObjName() : string
//                                              the mover's ride
//                                              (bfsmMOVER::StartRide)
//   TurnOffFalling(time : float = 0)           0 (or less): half a second
//   SetAnimBodyPlayerRate(playRate : float)
//   SetRadCdt(rad: float), SetRadCdtAnim(rad: float), RestoreCdtParams()
//   PassSpecialConstraints(isPass: bool)
//   events OnAttachSmt, OnDenyAttachSmt (sslObjSmt : object,
//          nameEnterAction : string), OnDetachSmt (sslObjSmt : object,
//          isAbort : bool)
//   ApplyWound2Body(type : dmgHIT_STRENGTH, dmg : dmgSIMPLE_DAMAGE) : bool
//   ApplyDeath2Body(type : dmgHIT_STRENGTH, dmg : dmgSIMPLE_DAMAGE) : bool
//   ApplyAngVelocity2Body(dir : m3dV, val : float)
//   ApplyLinVelocity2Body(dir : m3dV, val : float)
//
// Each index the script class gives goes into the description's
// scriptNumbers, in that order. A call reaches the first body property of
// the calling entity (or, for a class of its own, the property itself);
// without one it does nothing and answers false or "". Names that resolve
// to nothing do nothing; no function logs.
//
// Main thread only.
#pragma once

class iaIACTOR;
class propBODY_FSM_DESC;
struct dmgSIMPLE_DAMAGE;

// Binds the declarations on the description's class; false when one fails
// (those before it stay bound).
bool bsmBindBodyNatives(propBODY_FSM_DESC& description);

// An AI unit's wound on its body (the hook engine/attack's "ai_fireable"
// calls, aiSetWoundBodyHook): ApplyWound2Body of the damage, no hit
// strength, on the first body property of the owner's property tree;
// nothing without one.
void bsmWoundBody(iaIACTOR& owner, const dmgSIMPLE_DAMAGE& damage);
