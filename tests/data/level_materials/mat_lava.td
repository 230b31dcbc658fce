// The material of the panel "panel_lava" of the test level "materials": the lava pass, opaque and glowing.
materials {
    mat_lava {
        shaders {
            lava {
                noise { tex = ""; tile = 1; scale = 0.5; speed = 0.2 }
                surface { tex = ""; intensity = 1.5; tile = 1 }
                edge_glow_enabled = false
                edge_glow_params { depth = 0.5 }
                emissive = 1.0
                blend_mode = "opaque"
            }
        }
    }
}
