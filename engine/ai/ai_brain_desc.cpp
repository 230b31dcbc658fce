/*
 * Fills the parameters of an AI class from its configuration section and answers simple lookups on
 * the result. The constructor lays down the built-in values. ParseFields then runs the entity's
 * own parsing and sends the class section, followed by its "AI" sub-section, through
 * ReadAISection, which calls one reader per topic. Both passes write to the same fields, so each
 * reader starts from what the previous pass left and has to work when it runs twice. A refused
 * subsystem kind does not stop the parse; its text is collected in m_warnings.
 */
#include "engine/ai/ai_brain_desc.h"

#include "engine/m3d/m3d_rand.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/os/os_crash.h"
#include "engine/ps/ps_array.h"

namespace {

// The update priority of AI units unless "IACTIVE" gives one.
constexpr int32_t kBrainPriority = 46;

// Indexed by aiSUBSYSTEM, so the order must follow the enum. The size is fixed by aiSUB_COUNT: a
// new enumerator without a key here still compiles and leaves a null pointer at the end, and the
// kinds table below would likewise get a 0, which is no kind.
constexpr const char* kSubsystemKeys[aiSUB_COUNT] = {"aim",  "approach", "best",     "enemy", "goal", "isa",
                                                     "perc", "vision",   "selectEn", "snd",   "task", "body"};
// The built-in kinds, in aiSUBSYSTEM order.
constexpr int32_t kDefaultKinds[aiSUB_COUNT] = {aiKIND_BATTLE, aiKIND_FULL, aiKIND_FULL, aiKIND_FULL,
                                                aiKIND_FULL,   aiKIND_NULL, aiKIND_FULL, aiKIND_BATTLE,
                                                aiKIND_FULL,   aiKIND_FULL, aiKIND_FULL, aiKIND_FULL};

// The current value goes in as the default, so a section without the key leaves it alone; any
// non-zero number reads as true.
void BrainReadBool(const psSECTION& section, const char* key, bool& value)
{
    value = section.GetBoolDef(key, value ? 1 : 0) != 0;
}

// There is no guard here: the rule that a missing key keeps the current value rests on GetFloat
// writing nothing when it finds none.
void BrainReadFloat(const psSECTION& section, const char* key, float& value) { section.GetFloat(key, value); }

void BrainReadInt(const psSECTION& section, const char* key, int32_t& value)
{
    // Reads into a plain int, the type GetInt fills, and copies it back only on success, so a
    // failed read cannot disturb the field.
    int read = value;
    if (section.GetInt(key, read))
        value = read;
}

void ReadStrId(const psSECTION& section, const char* key, dsSTRID& value) { value = section.GetStrIdDef(key, value); }

// A ranged value, read only when the key holds an array.
void BrainReadRange(const psSECTION& section, const char* key, aiVALUE_RANGE& range)
{
    psARRAY array;
    // A missing key or a null array keeps the inherited range whole. An array that is present but
    // empty passes this test and clears the range to count 0.
    if (!section.ReadArray(key, array) || array.IsNull())
        return;
    // Numbers after the second are ignored, and the cap keeps the cast to uint8_t exact. For
    // example [2, 5, 9] gives count 2 with 2 and 5, while [2] gives count 1, first 2 and second 0.
    const int count = std::min(array.Count(), 2);
    range.count = static_cast<uint8_t>(count);
    range.first = count > 0 ? array.GetFloat(0, 0.0f) : 0.0f;
    range.second = count > 1 ? array.GetFloat(1, 0.0f) : 0.0f;
}

// Shared by the battle and idle sets, which differ only in the section handed in. The two limits
// at the end are applied even when none of the keys is present.
void ReadVisionSet(const psSECTION& section, aiVISION_SET& set)
{
    BrainReadFloat(section, "angleSeeStraight", set.angleSeeStraight);
    BrainReadFloat(section, "angleSeeSide", set.angleSeeSide);
    BrainReadFloat(section, "radSeeStraight", set.radSeeStraight);
    BrainReadFloat(section, "radSeeSide", set.radSeeSide);
    BrainReadFloat(section, "radHearShot", set.radHearShot);
    BrainReadFloat(section, "radHearRun", set.radHearRun);
    BrainReadFloat(section, "radHearWalk", set.radHearWalk);
    // The side angle is never narrower than the straight one: straight 60 with side 40 is stored
    // as 60 and 60.
    set.angleSeeSide = std::max(set.angleSeeSide, set.angleSeeStraight);
    // The radii are tied the other way round, with the straight radius raised to at least the side
    // one: straight 10 with side 15 becomes 15 and 15. The raised value is also what the next pass
    // starts from.
    set.radSeeStraight = std::max(set.radSeeStraight, set.radSeeSide);
}

dsVECTOR<int32_t> MakeList(std::initializer_list<int32_t> kinds)
{
    dsVECTOR<int32_t> list;
    for (int32_t kind : kinds)
        list.Push(kind);
    return list;
}

}   // namespace

const char* aiSubsystemKindName(int32_t kind)
{
    // Also used to match configuration text, so these spellings must stay upper case:
    // aiReadSubsystemKind upper-cases the value before comparing.
    switch (kind) {
    case aiKIND_NULL: return "NULL";
    case aiKIND_IDLE: return "IDLE";
    case aiKIND_BATTLE: return "BATTLE";
    case aiKIND_FULL: return "FULL";
    default: return "?";
    }
}

const char* aiSubsystemKey(int32_t subsystem)
{
    // An index out of range gives an empty string rather than null, so the result can be used as
    // text without a check.
    return subsystem >= 0 && subsystem < aiSUB_COUNT ? kSubsystemKeys[subsystem] : "";
}

const dsVECTOR<int32_t>& aiKindListA()
{
    // Built on the first call and kept for the rest of the program, so callers may hold the
    // returned reference.
    static const dsVECTOR<int32_t> list = MakeList({aiKIND_NULL, aiKIND_FULL});
    return list;
}

const dsVECTOR<int32_t>& aiKindListB()
{
    static const dsVECTOR<int32_t> list = MakeList({aiKIND_NULL, aiKIND_IDLE, aiKIND_BATTLE});
    return list;
}

void aiReadSubsystemKind(const char* key, const psSECTION& section, int32_t& kind, const dsVECTOR<int32_t>& accepted,
                         dsVECTOR<dsSTRING>* warnings)
{
    // A missing key is not an error and must leave before the matching below, or each omitted
    // subsystem would produce a warning.
    if (!section.HasKey(key))
        return;
    dsSTRING read;
    section.GetString(key, read);
    std::string value(read.CStr());
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII text. After this "Full" and "full" both match "FULL".
    for (char& c : value)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only names in the accepted list are tried, so a real kind can still be refused: "FULL" is
    // known to aiSubsystemKindName but is not in list B.
    for (int32_t candidate : accepted) {
        if (value == aiSubsystemKindName(candidate)) {
            kind = candidate;
            return;
        }
    }
    // Quotes the upper-cased value, not the text as written. With "full" for "aim" and the
    // built-in kind, the result is: Wrong value("FULL") for key "aim"(acceptable values: ["NULL",
    // "IDLE", "BATTLE"]). Changed to default("BATTLE").
    std::string text = "Wrong value(\"" + value + "\") for key \"" + key + "\"(acceptable values: [";
    for (int32_t i = 0; i < accepted.Count(); ++i)
        text += std::string(i ? ", " : "") + "\"" + aiSubsystemKindName(accepted[i]) + "\"";
    // The "default" named here is the kind currently held, which an earlier pass may have set, and
    // not necessarily the built-in one.
    text += std::string("]). Changed to default(\"") + aiSubsystemKindName(kind) + "\").";
    osDebugPrint((text + "\n").c_str());
    // The stored text has no line break; that is added for the diagnostic output only.
    if (warnings)
        warnings->Push(dsSTRING(text.c_str()));
}

void aiReadSpeedEntry(const psSECTION& section, const char* name, aiSPEED_ENTRY& entry)
{
    entry.name = dsSTRID(name);
    // maxDistOrig records the limit as configured. ReadSpeedList may later raise maxDist to keep
    // the limits in order, and that adjustment does not touch maxDistOrig.
    if (section.HasKey("maxDist")) {
        BrainReadFloat(section, "maxDist", entry.maxDist);
        entry.maxDistOrig = entry.maxDist;
    }
    BrainReadFloat(section, "minDistToEnemy", entry.minDistToEnemy);
    BrainReadFloat(section, "maxDistToGoal", entry.maxDistToGoal);
    BrainReadBool(section, "isHOJumpSlideEnabled", entry.isHOJumpSlideEnabled);
    BrainReadFloat(section, "hoJumpOverDist", entry.hoJumpOverDist);
    BrainReadFloat(section, "hoJumpSlideDist", entry.hoJumpSlideDist);
    BrainReadBool(section, "isInertiaSupported", entry.isInertiaSupported);
    ReadStrId(section, "fsmEvent", entry.fsmEvent);
    ReadStrId(section, "fsmTriggerEventOn", entry.fsmTriggerEventOn);
    ReadStrId(section, "fsmTriggerEventOff", entry.fsmTriggerEventOff);
    BrainReadBool(section, "isForcedOnly", entry.isForcedOnly);
}

// --- description ---------------------------------------------------------------------------

aiBRAIN_DESC::aiBRAIN_DESC()
{
    // Gives a description that is never parsed its priority too; ParseFields makes the same call
    // again after the entity's fields are read.
    SetPriority(kBrainPriority);
    // m_kinds and the two index arrays have no initialisers in the class, so they hold
    // indeterminate values until these three lines run.
    std::copy(std::begin(kDefaultKinds), std::end(kDefaultKinds), m_kinds);
    // -1 marks an index as not registered, and the getters return the same value for an argument
    // out of range.
    std::fill(std::begin(m_eventIndices), std::end(m_eventIndices), -1);
    std::fill(std::begin(m_functionIndices), std::end(m_functionIndices), -1);
    // Each curve starts with the single key (0, 0).
    for (aiCURVE* curve : {&shiftAimPosInLowHO, &pitchVelCurve}) {
        // The key count is set first so that key 0 exists when it is written.
        curve->spline.SetKeyCount(1);
        curve->spline.SetKey(0, 0.0f, 0.0f);
    }
}

aiBRAIN_DESC::~aiBRAIN_DESC() = default;

dsCLASS_MASK& aiBRAIN_DESC::ClassMask()
{
    // A function-local static exists from the first call on, so code that runs during static
    // initialisation can use it. The caller gets a mutable reference to the one mask shared by all
    // descriptions.
    static dsCLASS_MASK mask;
    return mask;
}

void aiBRAIN_DESC::GetClassMask(dsCLASS_MASK& out) const { out = ClassMask(); }

void aiBRAIN_DESC::AddWarning(const dsSTRING& text)
{
    osDebugPrint((std::string(text.CStr()) + "\n").c_str());
    m_warnings.Push(text);
}

int32_t aiBRAIN_DESC::GetKind(int32_t subsystem) const
{
    // 0 is not one of the kinds, which start at 1, so callers can tell a bad index from a real
    // answer.
    return subsystem >= 0 && subsystem < aiSUB_COUNT ? m_kinds[subsystem] : 0;
}

void aiBRAIN_DESC::SetKind(int32_t subsystem, int32_t kind)
{
    // A bad index is ignored without notice. The kind itself is stored unchecked: the accepted
    // lists apply only to values read from a section.
    if (subsystem >= 0 && subsystem < aiSUB_COUNT)
        m_kinds[subsystem] = kind;
}

dsSTRING aiBRAIN_DESC::DrawVoiceName()
{
    // A count of 0 or 1 returns the type as it stands, without a draw, so a single voice carries
    // no number.
    if (voice.voiceCount < 2)
        return voice.voiceType;
    const int number = 1 + m_voiceRand.NextIndex(voice.voiceCount - 1);
    return dsSTRING((std::string(voice.voiceType.CStr()) + std::to_string(number)).c_str());
}

bool aiBRAIN_DESC::ParseFields(const psSECTION& section, const char* context)
{
    // When the entity's own fields fail, the parse ends before any AI value has been read.
    if (!entity::ParseFields(section, context))
        return false;
    // The entity's fields set its own priority; SetPriority keeps one the
    // class section gave.
    SetPriority(kBrainPriority);
    // A null context becomes an empty string here, since building a std::string from null is
    // undefined and the text is extended for the second pass below.
    const std::string source = context ? context : "";
    ReadAISection(section, source.c_str());
    const psSECTION ai = section.GetSectionDef("AI");
    // The joined context string is a temporary that lives only until the call returns, so an
    // override of ReadAISection must not keep the pointer.
    if (!ai.IsNull())
        ReadAISection(ai, (source + "(AI section)").c_str());
    // Nothing in the AI readers can fail the parse: unusable values leave a field as it was or
    // fall back, and the result is still true.
    return true;
}

void aiBRAIN_DESC::ReadAISection(const psSECTION& section, const char* context)
{
    (void)context;
    // These calls are virtual, so a derived description's override runs in both passes. Some
    // readers look in a named sub-section and return when it is absent; others, such as ReadInjury
    // and ReadEnemyChoice, take their keys directly from the section given.
    ReadSubsystems(section);
    ReadAbilities(section);
    ReadPerception(section);
    ReadSpeedList(section);
    ReadBehaviourModifiers(section);
    ReadVoice(section);
    ReadInjury(section);
    ReadOnScreenMarker(section);
    ReadEnemyChoice(section);
    ReadNavigationWeights(section);
    ReadFlyingObjects(section);
    ReadBehaviourSections(section);
    ReadInitialSetup(section);
}

void aiBRAIN_DESC::ReadSubsystems(const psSECTION& section)
{
    const psSECTION subsystems = section.GetSectionDef("subsystems");
    if (subsystems.IsNull())
        return;
    // The subsystem table's order of keys.
    static constexpr int32_t kOrder[aiSUB_COUNT] = {aiSUB_BODY,      aiSUB_AIM,  aiSUB_APPROACH, aiSUB_BEST,
                                                    aiSUB_ENEMY,     aiSUB_GOAL, aiSUB_PERC,     aiSUB_VISION,
                                                    aiSUB_SELECT_EN, aiSUB_ISA,  aiSUB_SND,      aiSUB_TASK};
    // Since the kinds are read one by one, kOrder also decides the order of the warnings. It must
    // list each subsystem once: a missing entry would be filled with 0, which is aiSUB_AIM, and
    // the new subsystem's key would go unread.
    for (int32_t subsystem : kOrder) {
        // Aim and vision choose among NULL, IDLE and BATTLE; the other subsystems are either NULL
        // or FULL. The built-in kinds respect the same split, so a refused value always leaves a
        // subsystem on a kind it accepts, unless SetKind stored another.
        const bool listB = subsystem == aiSUB_AIM || subsystem == aiSUB_VISION;
        aiReadSubsystemKind(kSubsystemKeys[subsystem], subsystems, m_kinds[subsystem],
                            listB ? aiKindListB() : aiKindListA(), &m_warnings);
    }
}

void aiBRAIN_DESC::ReadAbilities(const psSECTION& section)
{
    const psSECTION s = section.GetSectionDef("abilities");
    if (s.IsNull())
        return;
    // Switches not named in the section keep their value, so the "AI" section can flip one ability
    // without repeating the rest.
    aiABILITIES& a = abilities;
    BrainReadBool(s, "useHO", a.useHO);
    BrainReadBool(s, "useNS", a.useNS);
    BrainReadBool(s, "abilRelocalize", a.abilRelocalize);
    BrainReadBool(s, "useMinizoom", a.useMinizoom);
    BrainReadBool(s, "useBlindShoot", a.useBlindShoot);
    BrainReadBool(s, "floorPlace", a.floorPlace);
    BrainReadBool(s, "visionReal", a.visionReal);
    BrainReadBool(s, "visionBattleReal", a.visionBattleReal);
    BrainReadBool(s, "abilReload", a.abilReload);
    BrainReadBool(s, "abil3DMove", a.abil3DMove);
    BrainReadBool(s, "abilMelee", a.abilMelee);
    BrainReadBool(s, "abilMeleeMinigame", a.abilMeleeMinigame);
    BrainReadBool(s, "useSmartObjects", a.useSmartObjects);
    BrainReadBool(s, "useRollBetweenHO", a.useRollBetweenHO);
    BrainReadBool(s, "abilOptimizable", a.abilOptimizable);
    BrainReadBool(s, "abilBoss", a.abilBoss);
    BrainReadBool(s, "abilReactToReticle", a.abilReactToReticle);
    BrainReadBool(s, "abilAimAtNeverSeenEnemy", a.abilAimAtNeverSeenEnemy);
    BrainReadBool(s, "abilShootAtIdleEnemy", a.abilShootAtIdleEnemy);
    BrainReadBool(s, "abilThrowGrenadeAtOpenEnemy", a.abilThrowGrenadeAtOpenEnemy);
    BrainReadBool(s, "abilGrenadeAvoidance", a.abilGrenadeAvoidance);
    BrainReadBool(s, "abilPhysObjAvoidance", a.abilPhysObjAvoidance);
    BrainReadBool(s, "abilAcceptFriendlyFire", a.abilAcceptFriendlyFire);
    BrainReadBool(s, "abilChangeEnemyDuringStrike", a.abilChangeEnemyDuringStrike);
    BrainReadBool(s, "CheckVisForBlindShoot", a.CheckVisForBlindShoot);
    BrainReadBool(s, "abilIsTinyDamageFromPlayer", a.abilIsTinyDamageFromPlayer);
    BrainReadBool(s, "useJumpOverHO", a.useJumpOverHO);
    BrainReadBool(s, "teleportStepAlongNode", a.teleportStepAlongNode);
}

void aiBRAIN_DESC::ReadPerception(const psSECTION& section)
{
    const psSECTION s = section.GetSectionDef("perception");
    if (s.IsNull())
        return;
    aiPERCEPTION_DESC& p = perception;
    BrainReadBool(s, "angleClipUp", p.angleClipUp);
    BrainReadBool(s, "angleClipDown", p.angleClipDown);
    BrainReadFloat(s, "timeUpdatePeerOnLF", p.timeUpdatePeerOnLF);
    BrainReadFloat(s, "timeLockEnemy", p.timeLockEnemy);
    // The battle set has no sub-section of its own: its keys sit directly in "perception", while
    // the idle set's keys are nested in "idle". Idle values are not derived from the battle ones.
    ReadVisionSet(s, p.battle);
    const psSECTION idle = s.GetSectionDef("idle");
    if (!idle.IsNull())
        ReadVisionSet(idle, p.idle);
    BrainReadRange(s, "grAvoidRadius", p.grAvoidRadius);
    BrainReadRange(s, "grAvoidDelay", p.grAvoidDelay);
    BrainReadFloat(s, "radAvoidBonfire", p.radAvoidBonfire);
    BrainReadFloat(s, "radAvoidBomb", p.radAvoidBomb);
}

void aiBRAIN_DESC::ReadSpeedList(const psSECTION& section)
{
    const psSECTION s = section.GetSectionDef("speedList");
    if (s.IsNull())
        return;
    ReadStrId(s, "stayFsmEvent", stayFsmEvent);
    ReadStrId(s, "tauntFsmEvent", tauntFsmEvent);
    for (int i = 0; i < s.Count(); ++i) {
        const dsSTRID key = s.GetKeyName(i);
        // These two keys share the section with the entries but hold event names, so they must not
        // be taken for speeds.
        if (!key.IsValid() || key.EqualsText("stayFsmEvent") || key.EqualsText("tauntFsmEvent"))
            continue;
        // Any other key counts as an entry only when it holds a sub-section; its name becomes the
        // entry's name.
        const psSECTION entry = s.GetSectionDef(key.GetStr());
        if (!entry.IsNull())
            ReadSpeedEntry(entry, key.GetStr());
    }
    // The limits of the entries that take part increase strictly.
    float running = 0.0f;
    // Runs over the whole list after each pass, not just over the entries read in it, because a
    // changed limit can put a neighbour from the earlier pass out of order.
    for (aiSPEED_ENTRY& entry : speeds) {
        if (!entry.name.IsValid() || !entry.fsmEvent.IsValid())
            continue;
        // This value only decides whether the entry has a positive limit at all. The comparison
        // and the correction below work on maxDist.
        const float limit = entry.furtherDist >= 0.0f ? entry.furtherDist : entry.maxDist;
        // Limits 5, 5 and 3 become 5, about 5.00005 and about 5.0001. The factor is small in
        // distance but well above float rounding, so the raised value really is larger.
        if (!entry.isForcedOnly && limit > 0.0f && entry.maxDist <= running)
            entry.maxDist = running * 1.00001f;
        // Follows each entry that was not skipped, including forced-only ones whose own limit is
        // not raised, so an entry is compared with its direct predecessor and not with the largest
        // limit so far.
        running = entry.maxDist;
    }
}

// Works on a copy: an existing entry of that name is the starting point, otherwise the struct's
// defaults are. The copy reaches the list only if it is complete, so a bad section leaves the
// stored entry exactly as it was.
void aiBRAIN_DESC::ReadSpeedEntry(const psSECTION& section, const char* name)
{
    const dsSTRID id(name);
    aiSPEED_ENTRY entry;
    int32_t at = -1;
    for (int32_t i = 0; i < speeds.Count(); ++i)
        if (speeds[i].name == id)
            at = i;
    if (at >= 0)
        entry = speeds[at];
    aiReadSpeedEntry(section, name, entry);
    // The trigger events work as a pair: having both or neither is accepted, just one is not.
    const bool bothOrNone = entry.fsmTriggerEventOn.IsValid() == entry.fsmTriggerEventOff.IsValid();
    if (!entry.name.IsValid() || !entry.fsmEvent.IsValid() || !bothOrNone)
        return;
    // Replacing in place keeps the entry's position, which matters because ReadSpeedList orders
    // the limits by list position. New names go to the end.
    if (at >= 0)
        speeds[at] = entry;
    else
        speeds.Push(entry);
}

void aiBRAIN_DESC::ReadBehaviourModifiers(const psSECTION& section)
{
    const psSECTION s = section.GetSectionDef("bhvModifiers");
    if (s.IsNull())
        return;
    aiBHV_MODIFIERS& m = modifiers;
    BrainReadFloat(s, "radAfraidGrenade", m.radAfraidGrenade);
    BrainReadFloat(s, "towerManStrength", m.towerManStrength);
    BrainReadBool(s, "isSmtDeathEnabled", m.isSmtDeathEnabled);
    BrainReadFloat(s, "smtDeathMaxDist", m.smtDeathMaxDist);
    BrainReadBool(s, "avoid3DHOPaths", m.avoid3DHOPaths);
    BrainReadBool(s, "enableHOOn3DHOPath", m.enableHOOn3DHOPath);
    BrainReadBool(s, "disable3DHOMeleePoints", m.disable3DHOMeleePoints);
    BrainReadBool(s, "force3DHONearEnemy", m.force3DHONearEnemy);
    BrainReadFloat(s, "force3DHODist", m.force3DHODist);
    // Without this test a section lacking the key would overwrite an inherited cosine with that of
    // 180 degrees.
    if (s.HasKey("pathAngleBigTurn")) {
        const float degrees = s.GetFloatDef("pathAngleBigTurn", 180.0f);
        // Stored as a cosine, so larger angles give smaller numbers: 60 degrees gives 0.5, 90
        // gives 0 and 180 gives -1, the same as the built-in value.
        m.pathAngleBigTurn = std::cos(degrees * 3.14159265358979f / 180.0f);
        // A right angle is exactly perpendicular.
        if (std::fabs(m.pathAngleBigTurn) < 1e-6f)
            m.pathAngleBigTurn = 0.0f;
    }
    BrainReadBool(s, "alwaysInHO", m.alwaysInHO);
    BrainReadFloat(s, "distReachMultiplier", m.distReachMultiplier);
    BrainReadFloat(s, "distReachLastPoint", m.distReachLastPoint);
    BrainReadFloat(s, "timeYieldWay", m.timeYieldWay);
    BrainReadFloat(s, "distYieldWay", m.distYieldWay);
    BrainReadBool(s, "mayShootInvisibleEnemy", m.mayShootInvisibleEnemy);
    BrainReadBool(s, "isMeleeUnit", m.isMeleeUnit);
    dsSTRING moral;
    // Text other than the three names below keeps the current moral and adds no warning.
    if (s.GetString("moral", moral)) {
        if (moral == "coward")
            m.moral = aiMORAL_COWARD;
        else if (moral == "common")
            m.moral = aiMORAL_COMMON;
        else if (moral == "bravery")
            m.moral = aiMORAL_BRAVERY;
    }
    dsSTRING speedMelee;
    // An empty text counts as no setting, so it cannot clear the current speed name.
    if (s.GetString("speedMelee", speedMelee) && !speedMelee.IsEmpty())
        m.speedMelee = dsSTRID(speedMelee);
    const psSECTION antiStuck = s.GetSectionDef("NavAntiStuck");
    if (!antiStuck.IsNull()) {
        // Turns the stored bits back into the two switches so that a missing key keeps its
        // meaning. Walking through is blocked only when both the mask bit and the exclusion bit
        // are set; the built-in bits therefore give phys true and manual false.
        bool phys = !((m.walkThruExclusion & aiWALK_EXCL_PHYS) && (m.walkThruMask & aiWALK_BLOCK_PHYS));
        bool manual = !((m.walkThruExclusion & aiWALK_EXCL_MANUAL) && (m.walkThruMask & aiWALK_BLOCK_MANUAL));
        BrainReadBool(antiStuck, "allowWalkThruPhys", phys);
        BrainReadBool(antiStuck, "allowWalkThruManual", manual);
        // The mask is rebuilt from zero while exclusion bits are only ever added. Allowing manual
        // on the built-in values leaves mask 0 and exclusion 0x4, which the test above still reads
        // as allowed because the mask bit is gone.
        m.walkThruMask = 0;
        if (!phys) {
            m.walkThruExclusion |= aiWALK_EXCL_PHYS;
            m.walkThruMask |= aiWALK_BLOCK_PHYS;
        }
        if (!manual) {
            m.walkThruMask |= aiWALK_BLOCK_MANUAL;
            m.walkThruExclusion |= aiWALK_EXCL_MANUAL;
        }
    }
    BrainReadFloat(s, "hoAimedShootExtraTime", m.hoAimedShootExtraTime);
    const psSECTION dns = s.GetSectionDef("DNS");
    if (!dns.IsNull()) {
        BrainReadInt(dns, "nPoints", m.dnsPoints);
        BrainReadFloat(dns, "distMin", m.dnsDistMin);
        BrainReadFloat(dns, "distMax", m.dnsDistMax);
    }
}

void aiBRAIN_DESC::ReadVoice(const psSECTION& section)
{
    voice.voiceType = section.GetStringDef("voiceType", voice.voiceType);
    if (voice.voiceType != "mute") {
        BrainReadInt(section, "voiceCount", voice.voiceCount);
        // A voice without a positive count, negative ones included, falls back to "mute". The type
        // is then lost for the next pass, which has to name it again to get a voice.
        if (voice.voiceCount < 1) {
            voice.voiceType = dsSTRING("mute");
            voice.voiceCount = 0;
        }
    }
    // The key's presence is tested first so that an empty text or "none" can clear an inherited
    // team, while a missing key keeps it.
    if (section.HasKey("voiceTeam")) {
        dsSTRING team;
        section.GetString("voiceTeam", team);
        voice.voiceTeam = team.IsEmpty() || team == "none" ? dsSTRID() : dsSTRID(team);
    }
    const psSECTION lists = section.GetSectionDef("sounds.sounds_list");
    if (lists.IsNull())
        return;
    for (int i = 0; i < lists.Count(); ++i) {
        const dsSTRID key = lists.GetKeyName(i);
        const psSECTION sub = key.IsValid() ? lists.GetSectionDef(key.GetStr()) : psSECTION();
        dsSTRING text;
        // Each list that has this key writes to the same curve, so the last one read decides it.
        if (!sub.IsNull() && sub.GetString("pitchVelCurve", text))
            m3dSplineFromText(text.CStr(), pitchVelCurve.spline);
    }
}

void aiBRAIN_DESC::ReadInjury(const psSECTION& section)
{
    aiINJURY_DESC& j = injury;
    BrainReadFloat(section, "minEnemyDamaged", j.minEnemyDamaged);
    BrainReadFloat(section, "speedEnemyDamagedDec", j.speedEnemyDamagedDec);
    BrainReadFloat(section, "injDmgToChangeEnemy", j.injDmgToChangeEnemy);
    BrainReadFloat(section, "injTimeLockEnemy", j.injTimeLockEnemy);
    BrainReadFloat(section, "injTimeDisable", j.injTimeDisable);
    // The disable time never falls below the lock time: lock 5 with disable 2 is stored as 5 and
    // 5. It must follow both reads, and it also applies when only the lock time was given.
    j.injTimeDisable = std::max(j.injTimeDisable, j.injTimeLockEnemy);
    BrainReadFloat(section, "injWndDecreaseSpeed", j.injWndDecreaseSpeed);
    aiReadIdSet(section, "sfilterImmune", j.sfilterImmune);
}

void aiBRAIN_DESC::ReadOnScreenMarker(const psSECTION& section)
{
    const psSECTION s = section.GetSectionDef("on_screen_marker");
    if (!s.IsNull())
        BrainReadInt(s, "index", onScreenIndex);
}

void aiBRAIN_DESC::ReadEnemyChoice(const psSECTION& section)
{
    aiENEMY_CHOICE_DESC& e = enemyChoice;
    BrainReadFloat(section, "distEnemyPlayerOnly", e.distEnemyPlayerOnly);
    BrainReadInt(section, "countMaxMeleeEnemies", e.countMaxMeleeEnemies);
    BrainReadInt(section, "countMaxRangedEnemies", e.countMaxRangedEnemies);
    BrainReadFloat(section, "coefFER_dist_PlrOpened", e.coefFER_dist_PlrOpened);
    BrainReadFloat(section, "coefFER_dist_PlrCovered", e.coefFER_dist_PlrCovered);
    BrainReadFloat(section, "coefFER_dist_AiOpened", e.coefFER_dist_AiOpened);
    BrainReadFloat(section, "coefFER_dist_AiCovered", e.coefFER_dist_AiCovered);
    BrainReadFloat(section, "coefFEM_dist_Plr", e.coefFEM_dist_Plr);
    BrainReadFloat(section, "coefFEM_dist_AI", e.coefFEM_dist_AI);
    BrainReadFloat(section, "shiftQuarterOrigDir", e.shiftQuarterOrigDir);
    BrainReadFloat(section, "shiftQuarterOrigUp", e.shiftQuarterOrigUp);
    BrainReadFloat(section, "shiftQuarterOrigRight", e.shiftQuarterOrigRight);
    BrainReadFloat(section, "shiftVisionPosInHO", e.shiftVisionPosInHO);
    BrainReadFloat(section, "shiftPosFaceHorInHighHO", e.shiftPosFaceHorInHighHO);
    BrainReadFloat(section, "shiftPosFaceVertInHighHO", e.shiftPosFaceVertInHighHO);
    if (section.HasKey("shiftAimPosInLowHO")) {
        dsSTRING text;
        // Unlike most keys, an unreadable curve does not keep the inherited one: it is replaced by
        // the fixed text below. The order of the test matters, since the text is parsed only if it
        // could be read.
        if (!section.GetString("shiftAimPosInLowHO", text) ||
            !m3dSplineFromText(text.CStr(), shiftAimPosInLowHO.spline))
            m3dSplineFromText("0;0|888;0", shiftAimPosInLowHO.spline);
    }
}

void aiBRAIN_DESC::ReadNavigationWeights(const psSECTION& section)
{
    const psSECTION s = section.GetSectionDef("navEdgePeerWeights");
    if (s.IsNull())
        return;
    for (int32_t i = 0; i < aiPEER_WEIGHT_COUNT; ++i) {
        char key[16];
        // Two digits with a leading zero give the keys weightPeer_00 to weightPeer_15. The longest
        // needs 14 bytes with its terminator, so 16 are enough; a longer prefix would be cut short
        // and miss its key.
        snprintf(key, sizeof key, "weightPeer_%.2d", i);
        BrainReadFloat(s, key, peerWeights[i]);
    }
}

void aiBRAIN_DESC::ReadFlyingObjects(const psSECTION& section)
{
    BrainReadFloat(section, "enterHOPenaltyCenterShiftToHO", enterHOPenaltyCenterShiftToHO);
    BrainReadFloat(section, "enterHOPenaltyCenterShiftToCorner", enterHOPenaltyCenterShiftToCorner);
    BrainReadFloat(section, "enterHOPosShiftToHO", enterHOPosShiftToHO);
    BrainReadFloat(section, "enterHOPosShiftToCorner", enterHOPosShiftToCorner);
    BrainReadFloat(section, "navAssocDistance", navAssocDistance);
    BrainReadFloat(section, "heightLookAtPoint", heightLookAtPoint);
    aiFLY_OBJECTS_DESC& f = flyObjects;
    float value = 0.0f;
    // Stored squared, so a key of 3 becomes 9. The field cannot serve as the default for the read,
    // because a missing key would then square the stored value again on each pass; hence the
    // separate variable and the test.
    if (section.GetFloat("distFlyObjCollision", value))
        f.distFlyObjCollisionSq = value * value;
    aiReadIdList(section, "reactFlyObj_Coll_Right", f.reactCollRight);
    aiReadIdList(section, "reactFlyObj_Coll_Left", f.reactCollLeft);
    if (section.GetFloat("distFlyObjAfraid", value))
        f.distFlyObjAfraidSq = value * value;
    aiReadIdList(section, "reactFlyObj_Afr_Right", f.reactAfrRight);
    aiReadIdList(section, "reactFlyObj_Afr_Left", f.reactAfrLeft);
}

void aiBRAIN_DESC::ReadBehaviourSections(const psSECTION& section)
{
    const psSECTION b = section.GetSectionDef("BEHAVIORS");
    // The section is taken over as a whole: one in the "AI" sub-section replaces the class
    // section's, and the keys of the two are not merged here.
    if (!b.IsNull())
        behaviours = b;
    const psSECTION a = section.GetSectionDef("APPROACH");
    if (!a.IsNull())
        approaches = a;
}

void aiBRAIN_DESC::ReadInitialSetup(const psSECTION& section)
{
    BrainReadBool(section, "forceSetupInitial", forceSetupInitial);
    BrainReadInt(section, "delayFramesSetupInitial", delayFramesSetupInitial);
}
