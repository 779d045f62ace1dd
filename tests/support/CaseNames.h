#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// Names for the cases of a parameterised suite whose cases have no name of their own.

namespace tv::test {

// A case named after what it reads, and nothing else, so that a row added to a table renames no
// other case: "v2026_dash_03_dash_01T09_colon_15Z", "minus_999", "empty". Letters and digits stay,
// a space between words is "_", other characters are spelled out. A name that had to be cut short,
// or whose text has spaces at its ends or side by side, ends in a digest of the whole text, so two
// texts that differ only there still get names of their own.
inline std::string caseName(std::string_view text)
{
    static constexpr std::size_t kLongest = 48;
    std::string name;
    bool lossy = false;
    const auto word = [&name](std::string_view w) {
        if (!name.empty() && name.back() != '_')
            name += '_';
        name += w;
        name += '_';
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool digitFollows = i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]));
        const bool wordStart = name.empty() || name.back() == '_';
        if (name.size() >= kLongest) {
            lossy = true;
            break;
        }
        if (std::isalnum(c)) {
            name += char(c);
        } else if (c == ' ') {
            // A space that leads, ends or follows another leaves no mark of its own.
            if (i == 0 || i + 1 == text.size() || text[i - 1] == ' ')
                lossy = true;
            if (!name.empty() && name.back() != '_')
                name += '_';
        } else if (c == '-' && wordStart && digitFollows) {
            word("minus");
        } else {
            switch (c) {
            case '-': word("dash"); break;
            case '.': word("dot"); break;
            case ',': word("comma"); break;
            case ':': word("colon"); break;
            case ';': word("semi"); break;
            case '/': word("slash"); break;
            case '\\': word("backslash"); break;
            case '+': word("plus"); break;
            case '%': word("pct"); break;
            case '_': word("underscore"); break;
            case '\n': word("nl"); break;
            case '\r': word("cr"); break;
            case '\t': word("tab"); break;
            case '(': word("lp"); break;
            case ')': word("rp"); break;
            case '[': word("lb"); break;
            case ']': word("rb"); break;
            case '{': word("lc"); break;
            case '}': word("rc"); break;
            case '<': word("lt"); break;
            case '>': word("gt"); break;
            case '=': word("eq"); break;
            case '"': word("quote"); break;
            case '\'': word("apos"); break;
            case '#': word("hash"); break;
            case '&': word("amp"); break;
            case '*': word("star"); break;
            case '?': word("qm"); break;
            case '!': word("bang"); break;
            case '@': word("at"); break;
            case '$': word("dollar"); break;
            case '|': word("bar"); break;
            case '~': word("tilde"); break;
            case '^': word("caret"); break;
            case '`': word("tick"); break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "x%02X", unsigned(c));
                word(hex);
            }
            }
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    if (name.empty() && !text.empty())
        lossy = true;
    if (lossy) {
        std::uint32_t digest = 2166136261u; // FNV-1a
        for (const char c : text)
            digest = (digest ^ static_cast<unsigned char>(c)) * 16777619u;
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s%08X", name.empty() ? "h" : "_h", unsigned(digest));
        name += hex;
    }
    if (name.empty())
        return "empty";
    // A name never starts with a digit: "/0" and "/3…" read as a row's number.
    if (std::isdigit(static_cast<unsigned char>(name.front())))
        name.insert(0, "v");
    return name;
}

} // namespace tv::test
