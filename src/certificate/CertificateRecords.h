#pragma once

#include "CertificatePage.h"
#include "RecordReader.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zx {

// Which modules' certificates are asked for: one tag, every module of a work order, or the
// modules of the last run.
struct CertificateChoice {
    std::optional<std::string> Tag;
    std::optional<std::string> Order;
    bool Last = false;
};

// The works found in the records for a choice: for each module (its tag, or its port where it
// has none) its latest run, with the changes that run made. A module whose latest run makes no
// certificate, or that changed later than its latest run, is refused with the reason.
struct CertificateWorks {
    std::vector<CertificateWork> Works;
    struct Refusal {
        std::string Tag, Port, Reason;
    };
    std::vector<Refusal> Refused;
    std::string Problem; // the records could not be read; empty when they were
    bool Stopped = false;
};

// The run records a certificate is made of: apply, verify and check.
bool IsCertifiedRun(const Json& record);

// Where the records are read from: a station's folder, or the plant's database. Passes each
// record of those asked for (all where only asks for none) to take; why it stopped short.
using RecordSource = std::function<std::string(
    const RecordReader::Only& only, const std::function<bool(const std::string&, const Json&)>&)>;
RecordSource StationRecords(const std::filesystem::path& folder);
RecordSource PlantRecordsAt(const std::string& conninfo, std::function<bool()> stop = {});

CertificateWorks FindCertificateWorks(const RecordSource& records, const CertificateChoice& choice,
                                      const std::function<bool()>& stop);

} // namespace zx
