// nettool session: members of one session joining over the in-memory network.
#pragma once

int NettoolSession(int argc, char** argv);
