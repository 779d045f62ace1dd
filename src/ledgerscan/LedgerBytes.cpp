#include "ledgerscan/LedgerBytes.h"

#include <QRegularExpression>

#include <algorithm>

#include <cstring>
#include <cstdio>
#include <ctime>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace LedgerBytes {

namespace {

// How often a byte shows up in transcript JSON, roughly: quotes and structure most, then
// the common letters. Two of the least common bytes of a needle become its anchors.
int commonness(unsigned char c)
{
    if (c == '"' || c == ':' || c == ',' || c == '{' || c == '}' || c == ' ')
        return 100;
    static const char frequent[] = "etaoinsrhldcum";
    if (const char* at = std::strchr(frequent, c); at && c)
        return 90 - int(at - frequent);
    if (c >= 'a' && c <= 'z')
        return 50;
    return 10;
}

#if defined(__x86_64__)
// 32 candidate starts at a time on processors that have AVX2; returns the first start whose
// anchors and bytes match, or npos, having looked at starts [from, last - 31].
__attribute__((target("avx2"))) std::size_t findFirstAvx2(const char* data, std::size_t& from, std::size_t last,
                                                           std::string_view needle, std::size_t first, std::size_t second)
{
    const __m256i a = _mm256_set1_epi8(needle[first]);
    const __m256i b = _mm256_set1_epi8(needle[second]);
    std::size_t i = from;
    for (; i + 31 <= last; i += 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + first));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + second));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(y, b))));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (std::memcmp(data + i + bit, needle.data(), needle.size()) == 0) {
                from = i;
                return i + bit;
            }
            mask &= mask - 1;
        }
    }
    from = i;
    return std::string_view::npos;
}

// The same from the end: starts [i, i + 31] for i = from, from - 32, ... while i >= 0.
__attribute__((target("avx2"))) std::size_t findLastAvx2(const char* data, std::ptrdiff_t& from, std::string_view needle,
                                                          std::size_t first, std::size_t second)
{
    const __m256i a = _mm256_set1_epi8(needle[first]);
    const __m256i b = _mm256_set1_epi8(needle[second]);
    std::ptrdiff_t i = from;
    for (; i >= 0; i -= 32) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + std::ptrdiff_t(first)));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + std::ptrdiff_t(second)));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, a), _mm256_cmpeq_epi8(y, b))));
        while (mask) {
            const unsigned bit = 31u - unsigned(__builtin_clz(mask));
            if (std::memcmp(data + i + bit, needle.data(), needle.size()) == 0) {
                from = i;
                return std::size_t(i) + bit;
            }
            mask &= ~(1u << bit);
        }
    }
    from = i;
    return std::string_view::npos;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

Needle::Needle(std::string_view bytes) : m_bytes(bytes)
{
    if (bytes.size() < 2)
        return;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (commonness(bytes[i]) < commonness(bytes[m_first]))
            m_first = i;
    }
    // The second anchor keeps a distance from the first where the needle allows: neighbours
    // go together in words ("type" holds the "yp" of "type":"assistant" and shows up in every
    // content block), bytes further apart much less.
    const std::size_t apart = std::min<std::size_t>(4, bytes.size() - 1);
    const auto distance = [&](std::size_t i) { return i > m_first ? i - m_first : m_first - i; };
    m_second = m_first >= apart ? 0 : bytes.size() - 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (distance(i) >= apart && commonness(bytes[i]) < commonness(bytes[m_second]))
            m_second = i;
    }
}

bool Needle::matchesAt(const char* at) const
{
    return at[m_first] == m_bytes[m_first] && at[m_second] == m_bytes[m_second]
           && std::memcmp(at, m_bytes.data(), m_bytes.size()) == 0;
}

std::size_t Needle::findFirst(std::string_view haystack) const
{
    const std::size_t n = m_bytes.size();
    if (n == 0 || haystack.size() < n)
        return n == 0 ? 0 : std::string_view::npos;
    if (n == 1) {
        const void* hit = std::memchr(haystack.data(), m_bytes[0], haystack.size());
        return hit ? std::size_t(static_cast<const char*>(hit) - haystack.data()) : std::string_view::npos;
    }
    const char* data = haystack.data();
    const std::size_t last = haystack.size() - n; // last valid start
    std::size_t i = 0;
#if defined(__x86_64__)
    if (hasAvx2) {
        const std::size_t hit = findFirstAvx2(data, i, last, m_bytes, m_first, m_second);
        if (hit != std::string_view::npos)
            return hit;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(m_bytes[m_first]);
    const __m128i second = _mm_set1_epi8(m_bytes[m_second]);
    for (; i + 15 <= last; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m_first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m_second));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (std::memcmp(data + i + bit, m_bytes.data(), n) == 0)
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    for (; i <= last; ++i) {
        if (matchesAt(data + i))
            return i;
    }
    return std::string_view::npos;
}

std::size_t Needle::findLast(std::string_view haystack) const
{
    const std::size_t n = m_bytes.size();
    if (n == 0 || haystack.size() < n)
        return n == 0 ? haystack.size() : std::string_view::npos;
    const char* data = haystack.data();
    std::ptrdiff_t i = std::ptrdiff_t(haystack.size() - n) - 15; // block of starts i..i+15
#if defined(__x86_64__)
    if (hasAvx2 && n >= 2) {
        std::ptrdiff_t block = std::ptrdiff_t(haystack.size() - n) - 31; // starts block..block+31
        const std::size_t hit = findLastAvx2(data, block, m_bytes, m_first, m_second);
        if (hit != std::string_view::npos)
            return hit;
        i = block + 16; // starts up to block + 31 remain: SSE2 takes block + 16 .. block + 31
    }
#endif
#if defined(__SSE2__)
    if (n >= 2) {
        const __m128i first = _mm_set1_epi8(m_bytes[m_first]);
        const __m128i second = _mm_set1_epi8(m_bytes[m_second]);
        for (; i >= 0; i -= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m_first));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m_second));
            unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
            while (mask) {
                const unsigned bit = 31u - unsigned(__builtin_clz(mask));
                if (std::memcmp(data + i + bit, m_bytes.data(), n) == 0)
                    return std::size_t(i) + bit;
                mask &= ~(1u << bit);
            }
        }
    }
#endif
    for (std::ptrdiff_t start = i + 15; start >= 0; --start) {
        if (std::memcmp(data + start, m_bytes.data(), n) == 0)
            return std::size_t(start);
    }
    return std::string_view::npos;
}

std::optional<std::string_view> objectAfter(const Needle& needle, std::string_view line)
{
    const std::size_t at = needle.findLast(line);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t start = at + needle.size() - 1;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = start; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return line.substr(start, i - start + 1);
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> stringAfter(const Needle& needle, std::string_view line, bool fromEnd)
{
    const std::size_t at = fromEnd ? needle.findLast(line) : needle.findFirst(line);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t begin = at + needle.size();
    const std::size_t quote = line.find('"', begin);
    if (quote == std::string_view::npos)
        return std::nullopt;
    return line.substr(begin, quote - begin);
}

namespace {

bool digits(std::string_view s, std::size_t at, std::size_t count, int& value)
{
    if (at + count > s.size())
        return false;
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

bool isLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

std::optional<qint64> parseISO8601(std::string_view s, int* milliseconds)
{
    int year, month, day, hour, minute, second;
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-'
        || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) || s[13] != ':'
        || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return std::nullopt;
    static const int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1 || day > monthDays[month - 1] + (month == 2 && isLeap(year)) || hour > 23
        || minute > 59 || second > 59)
        return std::nullopt;
    std::size_t i = 19;
    int ms = 0;
    if (s[i] == '.') {
        const std::size_t digitsStart = ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            if (i < digitsStart + 3)
                ms = ms * 10 + (s[i] - '0');
            ++i;
        }
        if (i == digitsStart)
            return std::nullopt;
        for (std::size_t d = i - digitsStart; d < 3; ++d)
            ms *= 10;
    }
    if (milliseconds)
        *milliseconds = ms;
    qint64 offset = 0;
    if (i < s.size() && s[i] == 'Z') {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23 || om > 59)
            return std::nullopt;
        offset = (oh * 3600 + om * 60) * (s[i] == '+' ? 1 : -1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    return daysFromCivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + minute * 60 + second - offset;
}

QString localDayKey(qint64 secondsSinceEpoch)
{
    const std::time_t t = std::time_t(secondsSinceEpoch);
    std::tm local{};
    if (!::localtime_r(&t, &local))
        return {};
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return QString::fromLatin1(buffer);
}

bool isCompactedRecord(std::string_view probe)
{
    // The pattern can only match where the word appears; most lines are ruled out here.
    static const Needle word("compacted");
    if (!word.isIn(probe))
        return false;
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*\{\s*(?:(?:"timestamp"\s*:\s*"(?:[^"\\]|\\.)*"|"ordinal"\s*:\s*[0-9]+)\s*,\s*)*"type"\s*:\s*"compacted"\s*[,}])"));
    return pattern.match(text(probe)).hasMatch();
}

} // namespace LedgerBytes
