// The material of the texture "demo_tracer", which the demo gun's tracer
// names: one layer drawn by the plain pass, the vertex colour over the
// texture, added over the scene without writing depth.
materials {
    default {
        shaders {
            base {
                rgbSrc = "tex_mul_vert"
                alphaSrc = "tex_mul_vert"
                colorConst = [255 255 255 255]
                blendMode = "add"
                blendModeAlpha = "none"
                zWrite = false
                zTest = true
                noCull = true
                outputHDR = false
                disableGamma = false
                tex = ""
            }
        }
    }
}
