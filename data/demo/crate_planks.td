// The material of the texture "crate_planks", which the demo's floor and
// crate hold in their base layers: one layer drawn by the lit-object pass
// (the depth and shadow-map passes come from the fallback pass).
materials {
    crate_planks {
        shaders {
            glt {
            }
        }
    }
}
