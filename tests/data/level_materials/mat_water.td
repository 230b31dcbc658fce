// The material of the panel "panel_water" of the test level "materials": the water pass: shallow blue-green, deep dark blue.
materials {
    mat_water {
        shaders {
            water {
                uvs { uvScale = 1; scrollSpeedScale = 1; generateByXZ = false; originX = 0; originZ = 0; animationType = "ocean"; animationSpeed = 1 }
                normalMap { texWaves = ""; scale = 0.3 }
                sunSpecular { intensity = 1.0; color = [255 255 240 200] }
                distortion { multiplier = 0.6; fadeDistance = 8 }
                diffuse {
                    waterColorShallow = [255 70 150 140]
                    waterColorDeep = [255 10 40 80]
                    globalColor { texTint = ""; texSize = 0 }
                    waterDensity = 0.8
                    minOpacity = 0.6
                    softClipping = false
                }
                reflections { texCube = ""; multiplier = 0.5; isHDR = false; fresnel { bias = 0.1; multiplier = 0.8; power = 2 } }
                vertexAnimation { magnitudeY = 0; magnitudeXZ = 0; speed = 0; frequency = 0 }
                useVertexColor = false
                useFog = true
            }
        }
    }
}
