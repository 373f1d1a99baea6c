/*
 * Turns fault text into request-code sets and a per-code queue of one-off faults. CodeSet::Parse
 * fills a 256-bit set and ParseSchedule uses it to check each scheduled code. Both stop at the
 * first bad item and return false, leaving what was parsed before it in place.
 */
#include "Faults.h"

#include <sstream>

namespace zx::sim {

bool CodeSet::Parse(const std::string& text) {
    if (text == "all") {
        Codes_.set();
        return true;
    }
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        // Each item must be one to three decimal digits; ",4" fails on its empty item, while "4,"
        // parses as 4.
        if (item.empty() || item.size() > 3 ||
            item.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        const int code = std::stoi(item);
        if (code > 255) {
            return false;
        }
        Codes_.set(static_cast<std::size_t>(code));
    }
    return true;
}

bool Faults::ParseSchedule(const std::string& text) {
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const std::size_t colon = item.find(':');
        CodeSet code;
        // Items were split on commas, so each names one code, and "all" is refused.
        if (colon == std::string::npos || item.substr(0, colon) == "all" ||
            !code.Parse(item.substr(0, colon))) {
            return false;
        }
        unsigned faults = 0;
        std::stringstream names(item.substr(colon + 1));
        for (std::string name; std::getline(names, name, '+');) {
            const unsigned fault = name == "late"      ? OnceLate
                                   : name == "fail"    ? OnceFail
                                   : name == "silent"  ? OnceSilent
                                   : name == "unknown" ? OnceUnknown
                                   : name == "twice"   ? OnceTwice
                                                       : 0u;
            if (fault == 0) {
                return false;
            }
            faults |= fault;
        }
        // Faults joined by + are ORed into a mask: "6:late+fail" appends 3 to Schedule[6], and
        // repeated codes queue in order.
        Schedule[static_cast<std::uint8_t>(std::stoi(item.substr(0, colon)))].push_back(faults);
    }
    return true;
}

} // namespace zx::sim
