// The store layer's presence service: what each user is doing, kept for
// the run as a store's friends list would show it.
//
// A user is known by its id text. Publishing replaces the user's mode and
// property values; users never published have none.
//
// Main thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct pltPRESENCE {
    std::string mode;   // the mode's id
    std::string text;   // the mode's text
    std::vector<std::pair<std::string, std::string>> properties;
};

void pltPresencePublish(const std::string& user, const pltPRESENCE& presence);
// The user's last published presence; null when none.
const pltPRESENCE* pltPresenceGet(const std::string& user);
// The number of publishes so far (tests and tools see each one).
int pltPresencePublishCount();
void pltPresenceReset();
