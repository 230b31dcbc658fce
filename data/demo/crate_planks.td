// The material of the texture "crate_planks", which the demo's floor and
// crate hold in their base layers: one layer drawn by the lit-object pass
// (the depth and shadow-map passes come from the fallback pass), the
// texture untinted and lit by the ambient light. The lit-object record
// names every key its pass requires; empty texture names take the base
// texture's companions where there are any. As the texture's description
// it makes the texture wood for the game materials (data/demo/materials.ps).
game_material = "wood"
materials {
    crate_planks {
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
