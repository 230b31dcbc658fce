// Vectors between the engine's form and Bullet's, for this folder's
// sources (Bullet's types stay out of the headers other folders include).
#pragma once

#include <LinearMath/btVector3.h>

#include <cmath>

#include "engine/m3d/m3d_vector.h"

inline btVector3 physToKit(const m3dV& v) { return btVector3(v.x, v.y, v.z); }

inline m3dV physFromKit(const btVector3& v) { return m3dV{float(v.x()), float(v.y()), float(v.z())}; }

inline bool physIsFinite(const m3dV& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
