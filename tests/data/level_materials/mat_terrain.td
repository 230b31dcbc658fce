// The material of the panel "panel_terrain" of the test level "materials": the terrain pass, a green tint.
materials {
    mat_terrain {
        shaders {
            terrain {
                normal_map_source = "texture"
                tint = [255 160 220 160]
                diffuse { intensity = 1.0 }
                specular { intensity = 0.2; power = 16 }
                tex { NM = ""; specular = ""; det = ""; ref = "" }
            }
        }
    }
}
