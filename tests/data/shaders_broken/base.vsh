// A base pass whose vertex stage compiles.
layout(location = ATTR_POSITION) in vec4 inPosition;
vec4 base() { return inPosition; }
