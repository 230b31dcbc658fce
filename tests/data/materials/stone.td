version = 1
usage = "MD"
materials {
    // No "preset": laid over the template of the empty name, which is absent.
    bare {
        gloss = 5
        shaders {
            glt {
                preset = "default"
                own = 1
            }
        }
    }
    // Over "shiny": its own gloss wins, tint comes from the template.
    polished {
        preset = "shiny"
        gloss = 6
        shaders {
            glt {
                preset = "Default"
                c = 5
            }
        }
    }
}
