/*
 * Cuts the text at commas, splits each entry at its first colon and keeps the pairs that parse
 * completely.
 */
#include "engine/fsm/fsm_set_sequence.h"

#include <cstdlib>
#include <string>

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}   // namespace

std::vector<fsmSET_SEQUENCE> fsmParseSetSequence(const char* text)
{
    std::vector<fsmSET_SEQUENCE> pairs;
    if (!text)
        return pairs;
    const std::string all(text);
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop; a trailing comma yields one
    // more, empty entry, dropped for its missing name.
    while (start <= all.size()) {
        size_t end = all.find(',', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string entry = all.substr(start, end - start);
        start = end + 1;
        const size_t colon = entry.find(':');
        const std::string name = Trimmed(entry.substr(0, colon));
        if (name.empty())
            continue;
        fsmSET_SEQUENCE pair;
        pair.part = dsSTRID(name.c_str());
        if (colon != std::string::npos) {
            const std::string number = Trimmed(entry.substr(colon + 1));
            char* stop = nullptr;
            pair.value = std::strtof(number.c_str(), &stop);
            // The number must be used up entirely: "12x" stops at the x and is skipped. Emptiness
            // needs its own test, since strtof then stops at the terminator as if all were read.
            if (number.empty() || *stop != 0)
                continue;
        }
        pairs.push_back(pair);
    }
    return pairs;
}
