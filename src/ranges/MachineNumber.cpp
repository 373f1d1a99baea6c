/*
 * Writes and reads numbers through std::to_chars and std::from_chars, which ignore the program's
 * locale.
 */
#include "MachineNumber.h"

#include <charconv>
#include <cmath>

namespace zx {

std::string MachineNumber(double value, int significant) {
    if (!std::isfinite(value)) {
        // Infinities also come out as "nan".
        return "nan";
    }
    if (value == 0.0) {
        return "0"; // also -0.0: a sign on nothing misleads a reader
    }
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, significant);
    return std::string(text, written.ptr);
}

std::optional<double> ReadMachineNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1); // from_chars takes no plus; instruments write one
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    double value = 0.0;
    const auto read =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // Refused here: empty text (a lone "+" included), anything left after the number ("2.5 V"), a
    // value beyond double's range, and "inf" or "nan" text that from_chars itself would accept.
    if (text.empty() || read.ec != std::errc() || read.ptr != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace zx
