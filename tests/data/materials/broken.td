// A material record cut short: its sections are never closed.
materials {
    broken {
        shaders {
            glt {
                tint = [255 255 255 255]
