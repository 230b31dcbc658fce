// The localisation object: the languages the game knows.
//
// One instance, created with the other singletons before start-up and
// reached through locGetLocalization.
//
// The least the shell needs: the object and its global. The level subsystem
// builds the language list in place.
#pragma once

class locLOCALIZATION {
public:
    locLOCALIZATION() = default;
    locLOCALIZATION(const locLOCALIZATION&) = delete;
    locLOCALIZATION& operator=(const locLOCALIZATION&) = delete;
    virtual ~locLOCALIZATION() = default;
};

locLOCALIZATION* locGetLocalization();
void locSetLocalization(locLOCALIZATION* localization);
