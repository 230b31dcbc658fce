origin = "shiny"
gloss = 9
tint = 3
