// Cube-map builder domains: trigger volumes of the kind "cubemap" (class
// "dom_cubemap_builder", parent "domain", system
// "dom_cubemap_builder_sys") whose child nodes are probes, the places where
// environment cube maps are taken.
//
// A probe: the child node's world position, its parameter "textureSize"
// (int, default 256) and the name "cb_DOMAIN_CHILD" (an absent name counts
// as empty). At level start the system builds every domain's probes and
// six face targets "c_0" to "c_5" at the largest probe size (0 without
// probes); at level end the probes and faces go with the domains.
//
// cubeProbeTexture(point, domain, capture) takes the probe nearest to the
// point (the earlier of two at the same distance). While a capture runs it
// answers that probe's texture as it stands. Otherwise the probe becomes
// the domain's pending probe; without capture, a probe with no texture
// asks the texture manager for the texture of its name, then reads the
// capture an earlier run left in the cube folder (six pictures of one
// size; an incomplete or unreadable one says so and is taken again), and
// a texture found is stored and answered. Else a capture starts: the faces take the
// probe's position and size, the visibility system sees the probe's
// position as camera 0, and the probe's texture (null for a new one) is
// answered. The renderer's pass over the faces (cubeDrawFaces, which the
// scene renderer runs between frames) draws each face not yet done through
// the installed face renderer (cubeSetFaceRenderer: 90 degrees, aspect 1,
// the face's direction, roll -90 for +y and -y); the domain's update, once
// all six are done, writes them as pictures "NAME_posx.pic" .. "NAME_negz.pic" into the cube folder (the
// user's cache folder, osGetCacheFolder, then "prebuild/textures/cube/";
// cubeSetFolder replaces it; without a cache folder nothing is written and
// a line says so), makes them the probe's cube texture (named after the
// probe, uploaded at its next bind), gives the visibility system the
// first game camera back and ends the capture.
// A face without a picture (no renderer, or it drew nothing) makes the
// probe write no file at all; the capture still ends. With TVX_DEBUG_OUTPUT
// each probe built says "cubemap: probe NAME at X Y Z, SIZE a side" and a
// capture that wrote its files "cubemap: NAME captured"; one read back
// from the folder "cubemap: NAME read from the cache".
//
// With a face renderer installed, a domain's update with no capture of its
// own running starts one for its first probe that has no texture and was
// not tried yet this level (each probe once), so that a level's missing
// cube maps are taken as it starts.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/actor/dom_domain.h"
#include "engine/actor/dom_system.h"
#include "engine/ds/ds_string.h"
#include "engine/m3d/m3d_vector.h"

class txmTEXTURE;
struct pctPICTURE;

struct cubePROBE {
    txmTEXTURE* texture = nullptr;
    m3dV position{0.0f, 0.0f, 0.0f};
    int32_t size = 256;
    dsSTRING name;
    // A capture was started for it by the domain's update this level.
    bool captureTried = false;
};

// What one face is drawn with.
struct cubeFACE_VIEW {
    int32_t face = 0;   // 0 +x, 1 +y, 2 +z, 3 -x, 4 -y, 5 -z
    m3dV position{0.0f, 0.0f, 0.0f};
    m3dV direction{1.0f, 0.0f, 0.0f};
    float rollDegrees = 0.0f;
    float fovDegrees = 90.0f;
    float aspect = 1.0f;
    int32_t size = 0;   // width and height
};

// Draws one face into a new size x size picture (the caller owns it); null
// when it draws nothing.
using cubeFACE_RENDERER = pctPICTURE* (*)(const cubeFACE_VIEW& view);
void cubeSetFaceRenderer(cubeFACE_RENDERER renderer);
cubeFACE_RENDERER cubeGetFaceRenderer();

// The face table: direction, file suffix ("_posx" ...), roll.
const cubeFACE_VIEW& cubeFaceTemplate(int32_t face);
const char* cubeFaceSuffix(int32_t face);

// The cube folder (with a trailing '/'; empty without a cache folder); an
// empty text goes back to the user's cache folder.
void cubeSetFolder(const char* folder);
std::string cubeGetFolder();

class cubeDOMAIN : public gsDOMAIN {
public:
    // The probes of the node's children (see the top).
    void BuildProbes();
    void ReleaseProbes();
    // The pending probe and the capture's end, else the capture of a missing
    // probe (see the top; not the base update).
    void Update() override;
    // The node stays: its children are the probes.
    bool KeepsStaticNode() const override { return true; }

    const std::vector<std::unique_ptr<cubePROBE>>& GetProbes() const { return m_probes; }
    int32_t GetLargestSize() const;
    cubePROBE* GetPending() const { return m_pending; }
    void SetPending(cubePROBE* probe) { m_pending = probe; }

private:
    std::vector<std::unique_ptr<cubePROBE>> m_probes;
    cubePROBE* m_pending = nullptr;
};

class cubeDOMAIN_SYS : public gsDOMAIN_SYS {
public:
    ~cubeDOMAIN_SYS() override;
    // Nothing: the base update is not run.
    void Update() override {}
    // The base, then every domain's probes and the six faces.
    bool LevelStart() override;
    // The probes, the base (the domains go), the faces.
    void LevelEnd() override;
    int32_t GetCandidateCount() override { return 0; }
};

// One face target.
struct cubeFACE {
    std::string name;   // "c_0" .. "c_5"
    int32_t index = 0;
    m3dV position{0.0f, 0.0f, 0.0f};
    int32_t size = 0;
    pctPICTURE* picture = nullptr;
    bool done = false;
};

// Registers "dom_cubemap_builder" with its system and starts it; true when
// it runs (a second call keeps the first).
bool cubeRegisterDomains();
void cubeReleaseDomains();
cubeDOMAIN_SYS* cubeGetSystem();

// The six faces (empty outside a level).
const std::vector<cubeFACE>& cubeGetFaces();
bool cubeIsCapturing();

// The first domain of the system containing the point, then
// cubeProbeTexture; null when none contains it.
txmTEXTURE* cubeFindTexture(const m3dV& point, bool capture);
txmTEXTURE* cubeProbeTexture(const m3dV& point, cubeDOMAIN* domain, bool capture);
// Every probe of every domain, in domain order and then probe order.
cubePROBE* cubeFirstProbe();
cubePROBE* cubeNextProbe(const cubePROBE* probe);
// For the first probe of the domain without a texture: cubeProbeTexture at
// its position without capture, false; true when every probe has one.
bool cubeCaptureMissing(cubeDOMAIN* domain);
// While a capture runs: draws every face not yet done through the face
// renderer (none installed: the face has no picture) and marks it done;
// the faces drawn. Call it where nothing else draws (between frames).
int32_t cubeDrawFaces();
// Told of every capture that ends: the probe's name and the faces written
// (6, or 0 when none was); null: nobody (tools report captures with it).
using cubeCAPTURE_REPORT = void (*)(const char* probeName, int32_t facesWritten);
void cubeSetCaptureReport(cubeCAPTURE_REPORT report);
// Whether a probe without a texture reads the capture an earlier run left
// (the default) or is captured anew (a tool that takes the captures).
void cubeSetReadEarlierCaptures(bool read);
// Ends the capture once all six faces are done (writing the probe's files
// when each has a picture); true when it ended or none ran, false while a
// face is still to draw (the domain update's step).
bool cubeFinishCapture(cubePROBE& probe);
