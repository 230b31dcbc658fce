// nettool link: two packet streams over the in-memory network.
#pragma once

int NettoolLink(int argc, char** argv);
