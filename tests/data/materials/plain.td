// A texture description without materials.
version = 1
usage = "MD"
