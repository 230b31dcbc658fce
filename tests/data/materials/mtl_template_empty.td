// The default layer: what a material without layers draws with.
origin = "empty"
shaders {
    glt {
        tone = 7
    }
}
