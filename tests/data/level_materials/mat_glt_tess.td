// The material of the panel "panel_glt_tess" of the test level "materials": the displaced lit-object pass, a warm tint.
materials {
    mat_glt_tess {
        shaders {
            glt_tess {
                tint = [255 255 200 160]
                diffuse { intensity = 1.0 }
                specular { intensity = 0.3; power = 20 }
                height_scale = 0.05
                tex { NM = ""; specular = ""; hdetm = "" }
            }
        }
    }
}
