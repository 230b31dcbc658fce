// The material of the panel "panel_lava_flow" of the test level "materials": the flowing-lava pass, its base layer only.
materials {
    mat_lava_flow {
        shaders {
            lava_flow {
                layer_base {
                    tex = ""; texNM = ""; texColGrad = ""; texSpecGrad = ""
                    tileX = 1; tileY = 1; speedScale = 0.5
                    shading { bumpNess = 0.5; specularPower = 20; specularIntensity = 0.3; intensity = 1.5; secondLayer { blendMode = "add" } }
                    distortion { strength = 0.1; tileX = 1; tileY = 1; speedScale = 0.5; texture = "" }
                }
                layer_dark {
                    enabled = false; tex = ""; texNM = ""; tileX = 1; tileY = 1; speedScale = 0.5
                    distortion { strength = 0; tileX = 1; tileY = 1; speedScale = 0; texture = "" }
                }
            }
        }
    }
}
