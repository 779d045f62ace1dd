#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>

// Names for the cases of a parameterised suite whose cases have no name of their own.

namespace tv::test {

// A case named after its row in the table and what it reads: "r3_2026_03_01T09_15Z",
// "r8_minus_999". The row keeps names unique and the same from build to build; the text says
// which case it is.
inline std::string rowName(std::size_t row, std::string_view text)
{
    std::string name = "r" + std::to_string(row);
    bool gap = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (name.size() >= 48)
            break;
        const bool digitFollows = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        if (c == '-' && gap && digitFollows) { // a negative number
            name += "_minus";
            gap = true;
        } else if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap)
                name += '_';
            name += c;
            gap = false;
        } else {
            gap = true;
        }
    }
    return name;
}

} // namespace tv::test
