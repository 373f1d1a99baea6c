#pragma once

#include <QByteArray>

#include <optional>
#include <string>

namespace zx {

// Whether this build can sign and check signatures (Windows builds without the XML signature
// library say so rather than write an unsigned DCC where a signed one was asked for).
bool DccSigningAvailable();

// The DCC with an enveloped XML signature (exclusive canonical form, SHA-256, RSA or ECDSA by
// the key) and the signer's certificate, from PEM files; nullopt with problem.
std::optional<QByteArray> SignDcc(const QByteArray& xml, const std::string& keyFile,
                                  const std::string& certificateFile, std::string& problem);

// What a DCC's signature says: signed or not, intact or not, and by which certificate.
struct DccSignatureCheck {
    bool Signed = false;
    bool Intact = false;
    bool Trusted = false; // signed with the certificate trusted here
    std::string Signer;   // the certificate's subject
    std::string Problem;  // what fails; empty when it is signed, intact and trusted
};
// Checks a DCC's signature: its digest and value with the certificate it carries, and that
// certificate against trustedCertificateFile (PEM; the laboratory's). Nothing is fetched.
DccSignatureCheck CheckDccSignature(const QByteArray& xml,
                                    const std::string& trustedCertificateFile);

// Validates the XML against an XML schema file (its imports beside it), offline; what fails,
// or empty.
std::string DccSchemaProblem(const QByteArray& xml, const std::string& schemaFile);

} // namespace zx
