/*
 * Checks a module tag before it is accepted. TagProblem first refuses empty text, then bytes that
 * ValidUtf8 rejects, and only then decodes code points with CodePoints, which relies on that check
 * having passed. The 64-character limit and the control and direction-mark tests run on decoded
 * characters, so a tag of 64 two-byte letters (128 bytes) still passes. The first problem found is
 * returned as words, and an empty string means the tag is acceptable.
 */
#include "TagRules.h"

#include <cstdio>
#include <vector>

namespace zx {
namespace {

// The code points of UTF-8 text (valid UTF-8 assumed).
std::vector<char32_t> CodePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Sequence length comes from the lead byte: below 0x80 gives one byte, 110xxxxx two,
        // 1110xxxx three, and anything else four. For example, 0xE2 gives 3.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        // The lead byte keeps only its payload bits (5, 4 or 3 of them), and each continuation
        // byte then shifts in six more bits.
        char32_t point = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        points.push_back(point);
        i += n;
    }
    return points;
}

// Marks that change the direction text is laid out in: on a page, U+202E then "1001-A" reads
// "A-1001".
bool TurnsText(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E ||
           c == 0x200F || c == 0x061C;
}

} // namespace

bool ValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Unlike CodePoints, four bytes need a lead of 11110xxx. A stray continuation byte
        // (10xxxxxx) or any byte from 0xF8 up gives 0 and fails.
        const std::size_t n = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        // 0xC0 and 0xC1 could only start overlong two-byte forms. A sequence cut off by the end of
        // the text fails here, before its continuation bytes are read.
        if (n == 0 || (n == 2 && c < 0xC2) || i + n > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return false;
            }
        }
        i += n;
    }
    return true;
}

std::string TagProblem(std::string_view tag) {
    if (tag.empty()) {
        return "is empty";
    }
    if (!ValidUtf8(tag)) {
        return "is not UTF-8 text";
    }
    const std::vector<char32_t> points = CodePoints(tag);
    if (points.size() > 64) {
        return "is longer than 64 characters";
    }
    for (const char32_t c : points) {
        // This covers the C0 controls, plus DEL together with the C1 block (0x7F through 0x9F).
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            return "holds a control character";
        }
        if (TurnsText(c)) {
            // The code point is printed as at least four hex digits, so 0x202E becomes U+202E.
            return "holds a mark that turns text around (U+" + [&] {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(c));
                return std::string(hex);
            }() + ")";
        }
    }
    return {};
}

} // namespace zx
