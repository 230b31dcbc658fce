materials {
    spark {
        shaders {
            glt {
                size = 2
            }
            nopass {
                size = 3
            }
            SHD {
                size = 4
            }
        }
    }
}
