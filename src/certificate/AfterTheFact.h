#pragma once

#include "CertificateRecords.h"
#include "DueDate.h"
#include "Json.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// ---- Which modules are due ------------------------------------------------------------------

// A tag's next calibration, from its latest check whose plan named an interval: due that long
// after the check's day, or on the day of a check that did not pass.
struct DueItem {
    std::string Tag, Due, Checked, Outcome, Interval, Certificate, Order, Run;
    bool Overdue = false; // its due date is before today
};

// The tags due on or before until, soonest first. Records are taken oldest first.
class DueList {
public:
    void Take(const Json& record);
    std::vector<DueItem> Due(const std::string& today, const std::string& until) const;

private:
    std::map<std::string, Json> Latest_; // per tag, its latest check
};

// A tag's next calibration from its own records (nullopt where its latest check named no
// interval, or it was never checked).
std::optional<DueItem> DueOfTag(const RecordSource& records, const std::string& tag,
                                const std::string& today);

// ---- What a faulty reference touched -------------------------------------------------------

// A reference's error as found at its own calibration: what it gave less what it was set to,
// in % of the value ("+0.03%") or in a unit ("+0.2mV", "-5uA"), for every range or for one.
struct ReferenceError {
    std::string Range; // a range's name as the runs record it; empty for every range
    double Percent = 0;
    double Absolute = 0; // in volts or amperes
    bool Amperes = false;
    std::string Text;
};
// An error as typed, or a file (ending .json) of errors per range:
// [{"range": "±10 V", "error": "+0.03%"}, ...]. Empty and why where it is not one.
std::vector<ReferenceError> ParseReferenceErrors(const std::string& given, std::string& why);

// A test point whose verdict the corrected reference turns.
struct ImpactPoint {
    std::string Side; // "as found", "as left"
    double Percent = 0, Applied = 0, Corrected = 0, Error = 0, CorrectedError = 0;
    std::string Unit, Was, Is; // "pass", "fail"
};
struct ImpactRun {
    std::string Run, Tag, Order, Time, Certificate, Range;
    std::string AsFoundWas, AsFoundIs, AsLeftWas, AsLeftIs;
    std::vector<ImpactPoint> Points; // those that turned
};
struct ImpactReport {
    std::string Reference, Since, ErrorText;
    int Runs = 0;     // checks with the reference since the date
    int Standing = 0; // of those, the ones whose verdicts stand
    std::vector<ImpactRun> Turned;
    std::string Problem; // the records could not be read
    bool Stopped = false;
};

// One check's points decided again with the applied values corrected by the reference's error,
// the rule, tolerance, guard and span the run recorded; nullopt where no verdict turns.
std::optional<ImpactRun> Reassess(const Json& run, const std::vector<ReferenceError>& errors);

// Every check made with the reference (by its serial number) since the day, reassessed.
ImpactReport AssessImpact(const RecordSource& records, const std::string& serial,
                          const std::string& since, const std::vector<ReferenceError>& errors,
                          const std::function<bool()>& stop);

Json ImpactJson(const ImpactReport& report);
// The report for a person, as a PDF of as many pages as it needs.
QByteArray ImpactPdf(const ImpactReport& report);

} // namespace zx
