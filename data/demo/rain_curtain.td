// The material of the rain curtains' streaks "rain_curtain" (data/demo/
// rain_params.ps): the rain pass, the streaks' alpha over the scene, a
// pale blue-grey tint, no cube map and no distortion.
materials {
    default {
        shaders {
            rain {
                color { intensity = 1; tint = [190 200 215 255] }
                distortion { strength = 0; fade = 0.1 }
                applyLighting = false
                texNM = "rain_curtain"
                refCube = ""
            }
        }
    }
}
