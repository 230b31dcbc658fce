// Test support: whether a text has the shape of a generated name or key,
// with the hexadecimal digits it holds left open, without <regex> (whose
// instantiations cost a unit that includes it about two seconds to compile).
#pragma once

#include <string_view>

namespace tvxtest {

// Whether text matches shape character for character, where an 'x' of shape
// stands for one hexadecimal digit in lower case (0-9, a-f) and an 'X' for
// one in upper case (0-9, A-F), as printf's %x and %X write them; every
// other character of shape stands for itself (so a shape cannot hold a
// literal x).
inline bool MatchesShape(std::string_view text, std::string_view shape)
{
    if (text.size() != shape.size())
        return false;
    for (std::string_view::size_type i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        if (shape[i] == 'x') {
            if (!digit && !(c >= 'a' && c <= 'f'))
                return false;
        } else if (shape[i] == 'X') {
            if (!digit && !(c >= 'A' && c <= 'F'))
                return false;
        } else if (c != shape[i]) {
            return false;
        }
    }
    return true;
}

}   // namespace tvxtest
