// The grenade indicator's frame: two local players' cameras and 32 live
// grenades, each grenade's view point, behind flag and distance from the
// player worked out (droGrenadeSight, the indicator's own per-grenade step)
// for both cameras; grenades beyond twice their radius are skipped.
//
// Beside it, glm::project of the same points through each camera's view and
// projection matrices (glm::lookAt, glm::perspective), and the same radius
// test and distance. One iteration is the one frame: 64 projections.
#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <vector>

#include "engine/m3d/m3d_matrix.h"
#include "game/player/dro_grenade_indicator.h"

namespace {

// Times the same grenades seen from the same cameras through two routes: the game's own sight step
// on a placement matrix, and glm's view and projection matrices. Grenades and matrices are
// prepared before the timed loops, so only the per-grenade work counts. Each route folds its
// results into one sum, which keeps the compiler from dropping them.
constexpr int kIndicatorGrenades = 32;
constexpr int kIndicatorCameras = 2;
constexpr float kIndicatorRadius = 6.0f;

struct INDICATOR_VIEW {
    m3dV eye;
    m3dV forward;
    m3dV character;
};

const INDICATOR_VIEW kViews[kIndicatorCameras] = {
    {{0.0f, 1.6f, -4.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, -2.0f}},
    {{3.0f, 1.6f, 2.0f}, {-0.6f, 0.0f, 0.8f}, {3.0f, 0.0f, 4.0f}},
};

// An ellipse that widens in x from 2 to 8.2 and stays within 5 in z, so grenades fall on both
// sides of a camera. Number 4 has z = 5 cos 2.8, about -4.7, which is behind the first eye at z =
// -4.
std::vector<m3dV> IndicatorGrenades()
{
    std::vector<m3dV> out;
    for (int i = 0; i < kIndicatorGrenades; ++i) {
        const float a = float(i) * 0.7f;
        out.push_back(m3dV{std::sin(a) * (2.0f + 0.2f * float(i)), 0.3f * float(i % 4), std::cos(a) * 5.0f});
    }
    return out;
}

// The camera placement: rows right, up, forward, position.
m3dMATR IndicatorPlacement(const INDICATOR_VIEW& view)
{
    m3dV forward = view.forward;
    forward.Normalize();
    const m3dV up{0.0f, 1.0f, 0.0f};
    // For forward (0, 0, 1) this gives right = (1, 0, 0). A forward parallel to up would give a
    // zero vector, so the views must not look straight up or down.
    m3dV right = m3dV::Cross(up, forward);
    right.Normalize();
    // Needs no normalising: its factors are perpendicular unit vectors.
    const m3dV top = m3dV::Cross(forward, right);
    m3dMATR m;
    // The loop below fills only the first three columns; the last one keeps its 0, 0, 0, 1 from
    // here.
    m.SetIdentity();
    const m3dV rows[4] = {right, top, forward, view.eye};
    for (int r = 0; r < 4; ++r) {
        m.m[r][0] = rows[r].x;
        m.m[r][1] = rows[r].y;
        m.m[r][2] = rows[r].z;
    }
    return m;
}

void BM_GrenadeIndicatorFrame(benchmark::State& state)
{
    const std::vector<m3dV> grenades = IndicatorGrenades();
    m3dMATR cameras[kIndicatorCameras];
    for (int c = 0; c < kIndicatorCameras; ++c)
        cameras[c] = IndicatorPlacement(kViews[c]);
    // Tangent of half of 70 degrees, about 0.70, used for both axes as the view is square.
    const float tanHalf = std::tan(70.0f * 3.14159265f / 360.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int c = 0; c < kIndicatorCameras; ++c)
            for (const m3dV& at : grenades) {
                droGRENADE_SIGHT sight;
                // The sight is read only when the call returns true; a refused grenade adds
                // nothing.
                if (droGrenadeSight(cameras[c], tanHalf, tanHalf, at, kIndicatorRadius, kViews[c].character, sight))
                    sum += sight.x + sight.y + sight.distance + (sight.behind ? 1.0f : 0.0f);
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIndicatorCameras * kIndicatorGrenades);
}
BENCHMARK(BM_GrenadeIndicatorFrame);

void BM_GlmGrenadeIndicatorFrame(benchmark::State& state)
{
    const std::vector<m3dV> source = IndicatorGrenades();
    std::vector<glm::vec3> grenades;
    for (const m3dV& at : source)
        grenades.emplace_back(at.x, at.y, at.z);
    glm::mat4 views[kIndicatorCameras];
    glm::vec3 eyes[kIndicatorCameras];
    glm::vec3 characters[kIndicatorCameras];
    for (int c = 0; c < kIndicatorCameras; ++c) {
        const INDICATOR_VIEW& v = kViews[c];
        eyes[c] = glm::vec3(v.eye.x, v.eye.y, v.eye.z);
        characters[c] = glm::vec3(v.character.x, v.character.y, v.character.z);
        views[c] = glm::lookAt(eyes[c], eyes[c] + glm::vec3(v.forward.x, v.forward.y, v.forward.z),
                               glm::vec3(0.0f, 1.0f, 0.0f));
    }
    const glm::mat4 projection = glm::perspective(glm::radians(70.0f), 1.0f, 0.1f, 1000.0f);
    // This viewport makes glm::project return x and y in -1 to 1 for points in view: 0.5 in clip
    // space becomes 0.75 x 2 - 1 = 0.5 again.
    const glm::vec4 viewport(-1.0f, -1.0f, 2.0f, 2.0f);
    for (auto _ : state) {
        float sum = 0.0f;
        for (int c = 0; c < kIndicatorCameras; ++c)
            for (const glm::vec3& at : grenades) {
                // The cut-off is 12 from the eye, while the distance summed below is from the
                // character. This set of grenades lies wholly inside it for both eyes, so all 64
                // projections run.
                if (!(kIndicatorRadius * 2.0f > glm::length(at - eyes[c])))
                    continue;
                const glm::vec3 screen = glm::project(at, views[c], projection, viewport);
                // Dividing by a negative w puts a point behind the eye past depth 1: grenade 4 in
                // the first view gets about 1.14. A point beyond the far plane would too, but the
                // cut-off excludes it.
                const bool behind = screen.z > 1.0f;
                sum += screen.x - screen.y + glm::length(at - characters[c]) + (behind ? 1.0f : 0.0f);
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kIndicatorCameras * kIndicatorGrenades);
}
BENCHMARK(BM_GlmGrenadeIndicatorFrame);

}   // namespace
