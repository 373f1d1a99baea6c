#pragma once

#include "Json.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// A reference instrument a quality system keeps on its register: what makes a measurement with
// it traceable. The expanded uncertainty (k = 2) is a part of the value it outputs plus a floor
// for each kind of output.
struct ReferenceInstrument {
    std::string Serial;
    std::string Model;
    std::string Certificate; // its calibration certificate's number
    std::string Due;         // the date its calibration runs out, YYYY-MM-DD
    // Who calibrated it and under which accreditation: the traceability a certificate states.
    // Empty where the register does not say.
    std::string Issuer;
    std::string Accreditation;
    double UncertaintyPercent = 0.0;
    double FloorVolts = 0.0;
    double FloorMilliamps = 0.0;

    // Its expanded uncertainty at an applied value, in the value's own unit.
    double UncertaintyAt(double value, bool current) const;
};

// The register of reference instruments: a JSON file (by default references.json in the user's
// configuration folder) with {"schema": 1, "references": [{"serial", "model", "certificate",
// "due", "issuer", "accreditation", "uncertainty": {"percent", "volts", "milliamps"}}]}; issuer
// and accreditation are optional.
class ReferenceRegister {
public:
    // Reads and checks the file; nullopt with problem (the file, its entry and why).
    static std::optional<ReferenceRegister> Read(const std::filesystem::path& file,
                                                 std::string& problem);
    static std::filesystem::path DefaultFile();

    const ReferenceInstrument* Find(const std::string& serial) const;
    // Whether a reference may be used today (local date, YYYY-MM-DD): known and in date, due
    // today included; the reason when not. The serial is taken without blanks around it.
    std::string Refusal(const std::string& serial, const std::string& today) const;

private:
    std::vector<ReferenceInstrument> Instruments_;
};

// The day a reference's due date is judged on: the station's local date, and the zone that
// makes it that date, both recorded with the run.
struct DecisionDay {
    std::string Date; // YYYY-MM-DD
    std::string Zone; // "+0100 CET"
    static DecisionDay Now();
};
// Today's local date, YYYY-MM-DD.
std::string LocalDate();
// Whether the text is a date of the calendar, YYYY-MM-DD (no 2026-02-30, no 9999-99-99).
bool IsCalendarDate(const std::string& text);

// The reference as the records and the certificate keep it.
Json ReferenceJson(const ReferenceInstrument& reference, const std::string& identity,
                   bool traceable, const std::string& why);

} // namespace zx
