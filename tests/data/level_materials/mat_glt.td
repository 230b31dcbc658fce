// The material of the panel "panel_glt" of the test level "materials": the lit-object pass, its texture untinted.
materials {
    mat_glt {
        shaders {
            glt {
                tint = [255 255 255 255]
                blendMode = "none"
                diffuse { model = "lambert"; intensity = 1.0 }
                specular { model = "phong" }
                ambient { intensity = 1.0 }
                reflection { source = "automatic" }
                finalCombiner = "combiner_0"
                tex {
                    NM = ""; specular = ""; det = ""; refCube = ""; heightDetMask = ""; brightRefMask = ""
                    mpMask = ""; refCubeAuto = ""; detailDiffuse = ""; diffOverride = ""; layerOverride = ""
                    dirt0Override = ""
                }
            }
        }
    }
}
