# Puts a copy of the level LEVEL into the folder DIR with the "vis" block
# BLOCK beside it (DIR/NAME.vis), as the renderer finds a level's block.
get_filename_component(name ${LEVEL} NAME_WE)
file(REMOVE_RECURSE ${DIR})
file(COPY ${LEVEL} DESTINATION ${DIR})
file(COPY_FILE ${BLOCK} ${DIR}/${name}.vis)
