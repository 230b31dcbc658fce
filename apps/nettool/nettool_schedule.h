// nettool schedule: the update scheduler over stand-alone objects
// (nettool_schedule.cpp).
#pragma once

int NettoolSchedule(int argc, char** argv);
