#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

// Byte searches over raw transcript lines, so the readers parse only what they need.
namespace LedgerBytes {

// A fixed byte sequence with a fast search: two of its rarer bytes are compared sixteen
// positions at a time and only candidate positions are compared whole.
class Needle {
public:
    explicit Needle(std::string_view bytes);
    std::string_view bytes() const { return m_bytes; }
    std::size_t size() const { return m_bytes.size(); }
    // Start of the first / last occurrence in haystack, or npos.
    std::size_t findFirst(std::string_view haystack) const;
    std::size_t findLast(std::string_view haystack) const;
    bool isIn(std::string_view haystack) const { return findFirst(haystack) != std::string_view::npos; }

private:
    bool matchesAt(const char* at) const;

    std::string_view m_bytes;
    std::size_t m_first = 0;  // positions of the two anchor bytes
    std::size_t m_second = 0;
};

// The object that starts at the last byte ("{") of the last occurrence of the needle: the
// bytes up to its matching "}" (braces inside strings and escaped bytes are not counted).
// None when the needle is absent or the object is not closed within the line.
std::optional<std::string_view> objectAfter(const Needle& needle, std::string_view line);

// The raw bytes between the first (or, with fromEnd, the last) occurrence of the needle and
// the next double quote. No unescaping. None when the needle or the closing quote is absent.
std::optional<std::string_view> stringAfter(const Needle& needle, std::string_view line, bool fromEnd = false);

// Bytes as UTF-8 text, invalid sequences replaced.
inline QString text(std::string_view bytes)
{
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// An ISO 8601 instant ("2025-03-05T14:07:09.123Z", "...+02:00"), with or without fractional
// seconds, as whole seconds since 1970 (fractions dropped toward the earlier second); with
// milliseconds, the first three digits of the fraction go there (0 without one).
std::optional<qint64> parseISO8601(std::string_view text, int* milliseconds = nullptr);

// "yyyy-MM-dd" of the local calendar day (the process's time zone) of an instant.
QString localDayKey(qint64 secondsSinceEpoch);

// Whether the first bytes of a Codex line begin a compaction record:
// ^\s*\{\s*(?:(?:"timestamp"\s*:\s*"(?:[^"\\]|\\.)*"|"ordinal"\s*:\s*[0-9]+)\s*,\s*)*"type"\s*:\s*"compacted"\s*[,}]
bool isCompactedRecord(std::string_view probe);

} // namespace LedgerBytes
