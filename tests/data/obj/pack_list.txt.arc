crate bucket 12 unpacked 431 packed 199
small bucket 16 unpacked 812 packed 297
small bucket 0 unpacked 0 packed 8
