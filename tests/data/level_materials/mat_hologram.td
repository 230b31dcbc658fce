// The material of the panel "panel_hologram" of the test level "materials": the hologram pass, a cyan base layer added, its two upper layers neutral.
materials {
    mat_hologram {
        shaders {
            hologram {
                depthPath = false
                blendMode = "add"
                useHDR = false
                fresnel_power = 1
                fresnel_intensity = 1
                layerBase {
                    tex_diffuse = ""; tex_normalmap = ""; fake_light_contrast = 1; specular_intensity = 1; specular_power = 50
                    emissive = 1.5; add_bloom = 0; tint = [255 80 220 255]; uv_scroll_speed_x = 0; uv_scroll_speed_y = 0
                }
                layer1 {
                    texture = ""; emissive = 1; add_bloom = 0; tint = [255 255 255 255]; enable_embossment = false
                    embossment_depth = 0; uv_source = "object"; uv_scroll_speed_x = 0; uv_scroll_speed_y = 0
                    uv_scale_x = 1; uv_scale_y = 1; blendMode = "mul"; alphaSource = "layer1"
                }
                layer2 {
                    texture = ""; emissive = 1; add_bloom = 0; tint = [255 255 255 255]
                    uv_source = "object"; uv_scroll_speed_x = 0; uv_scroll_speed_y = 0
                    uv_scale_x = 1; uv_scale_y = 1; blendMode = "mul"; alphaSource = "layer2"
                }
            }
        }
    }
}
