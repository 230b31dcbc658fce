materials {
    layer {
        shaders {
            glt {
                x = 1
            }
            // No preset record of this pass at all: the pass over the
            // presets stops here.
            lonely {
                y = 2
            }
            glt2 {
                z = 3
            }
        }
    }
}
