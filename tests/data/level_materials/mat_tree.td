// The material of the panel "panel_tree" of the test level "materials": the foliage pass, lit from both sides.
materials {
    mat_tree {
        shaders {
            tree {
                doubleSideLighting { use = true; translucencyAmount = 0.5; backLightTint = [255 200 255 150]; viewDependence = 0.5 }
                animation { enable = false; bending { centerOffsetY = 0; amplitude = 0; speed = 0 } noise { amplitude = 0; speed = 0 } }
                sprite = false
                tint = [255 150 230 120]
                ambient { intensity = 1.0; vertexAmbientOcclusion = false; occlusionAmount = 0 }
                diffuse { intensity = 1.0 }
                specular { intensity = 0.1; power = 10 }
                tex { base = ""; NM = ""; specular = ""; translucencyMask = ""; heightMap = "" }
            }
        }
    }
}
