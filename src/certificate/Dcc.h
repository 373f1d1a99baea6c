#pragma once

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>

namespace zx {

struct CertificateModel;

// The certificate as a machine-readable Digital Calibration Certificate (DCC 3.3.0, units in
// D-SI 2.2.1): UTF-8 XML, checked before it is given (DccProblem). nullopt with problem where
// the model lacks what a DCC requires (the laboratory's name, address or country, the
// customer) or the XML made fails the check: such a DCC is never written.
std::optional<QByteArray> CertificateDcc(const CertificateModel& model, std::string& problem);

// The DCC as issued: made, and signed where the laboratory file names a signing key and
// certificate; nullopt with problem where either fails (an unsigned DCC is never given where a
// signed one is asked for).
std::optional<QByteArray> IssuedDcc(const CertificateModel& model, std::string& problem);

// What a DCC's reader relies on and its schema does not check, in the XML given: the root and
// its schema version, the administrative elements a DCC requires, each unit written in D-SI
// syntax ("\milli\ampere", not "mA"), and the parallel lists of each quantity of equal length
// (a unit, coverage factor or probability given once stands for every value). Empty when none.
std::string DccProblem(const QByteArray& xml);

// Whether text is a unit in D-SI syntax: prefixed units, powers and products of them.
bool IsDsiUnit(std::string_view unit);

} // namespace zx
