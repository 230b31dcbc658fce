// The material of the panel "panel_distort" of the test level "materials": the screen distortion pass: it bends what lies behind it.
materials {
    mat_distort {
        shaders {
            distort {
                fadeDist = 20
                scale = 0.05
                maskOffDistortion = false
                texNM = ""
            }
        }
    }
}
