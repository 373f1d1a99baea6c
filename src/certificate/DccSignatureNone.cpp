// Builds without the XML signature library (Windows): what would be signed or checked is said
// to be impossible here, never written unsigned in silence.
#include "DccSignature.h"

namespace zx {

bool DccSigningAvailable() {
    return false;
}

std::optional<QByteArray> SignDcc(const QByteArray&, const std::string&, const std::string&,
                                  std::string& problem) {
    problem = "this build cannot sign a DCC (no XML signature library)";
    return std::nullopt;
}

DccSignatureCheck CheckDccSignature(const QByteArray&, const std::string&) {
    DccSignatureCheck c;
    c.Problem = "this build cannot check a DCC's signature (no XML signature library)";
    return c;
}

std::string DccSchemaProblem(const QByteArray&, const std::string&) {
    return "this build cannot validate against an XML schema";
}

} // namespace zx
