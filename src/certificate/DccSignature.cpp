// XML signatures of DCCs through xmlsec (OpenSSL), and schema validation through libxml2.
#include "DccSignature.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlschemas.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/templates.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <QCryptographicHash>
#include <QSslCertificate>

#include <fstream>
#include <memory>
#include <mutex>

namespace zx {
namespace {

// The libraries are set up once per process, and their errors are kept, not printed.
bool Ready() {
    // Built on the first call, using C++'s one-time initialisation of function statics. A failed
    // setup is remembered as false and never retried, so every later call reports the library as
    // unavailable.
    static const bool ready = [] {
        xmlInitParser();
        // xmlSecCheckVersion gives 1 only when the xmlsec headers built against match the library
        // loaded. Both the crypto app and the crypto engine must start before any key is loaded.
        if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
            xmlSecCryptoInit() < 0) {
            return false;
        }
        // The empty callback swallows every xmlsec error report. Callers learn of failure only
        // from return values, which each turns into its own problem text.
        xmlSecErrorsSetCallback(
            [](const char*, int, const char*, const char*, const char*, int, const char*) {});
        return true;
    }();
    return ready;
}

// xmlsec and libxml2's schema contexts are used by one thread at a time; signing checks its
// own signature while it holds the lock, hence recursive.
std::recursive_mutex& LibraryLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Lets Doc own a parsed tree and free it on every return path, the early ones included.
struct DocFree {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parsed without fetching anything and without expanding entities from outside.
Doc Parse(const QByteArray& xml) {
    // The name is only the document's base URL. NOERROR and NOWARNING keep libxml2 from printing,
    // and input that is not well-formed gives an empty Doc that callers test.
    return Doc(xmlReadMemory(xml.constData(), xml.size(), "dcc.xml", "UTF-8",
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// A missing or unreadable file gives an empty string, not an error: CheckDccSignature then finds
// no certificate in it and says so.
std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The certificate in the signature's KeyInfo, DER, or empty.
QByteArray EmbeddedCertificate(xmlNode* signature) {
    xmlNode* node = xmlSecFindNode(signature, xmlSecNodeX509Certificate, xmlSecDSigNs);
    if (node == nullptr) {
        return {};
    }
    xmlChar* text = xmlNodeGetContent(node);
    // Qt's default base64 decoding skips characters outside the alphabet, so line breaks inside
    // the element do not spoil the DER.
    const QByteArray der = QByteArray::fromBase64(QByteArray(reinterpret_cast<char*>(text)));
    xmlFree(text);
    return der;
}

} // namespace

bool DccSigningAvailable() {
    return true;
}

std::optional<QByteArray> SignDcc(const QByteArray& xml, const std::string& keyFile,
                                  const std::string& certificateFile, std::string& problem) {
    // Held for the whole call, including the CheckDccSignature call below, which takes the same
    // lock again on this thread.
    const std::lock_guard lock(LibraryLock());
    if (!Ready()) {
        problem = "the XML signature library could not be set up";
        return std::nullopt;
    }
    Doc doc = Parse(xml);
    if (!doc) {
        problem = "the DCC is not well-formed XML";
        return std::nullopt;
    }
    xmlSecKeyPtr key =
        xmlSecCryptoAppKeyLoad(keyFile.c_str(), xmlSecKeyDataFormatPem, nullptr, nullptr, nullptr);
    if (key == nullptr) {
        problem = keyFile + ": no private key in PEM that can be read (a key with a passphrase "
                            "is not taken)";
        return std::nullopt;
    }
    // Attaches the certificate to the key, so the X509Data added below can be filled from it. The
    // key is freed here because no context holds it yet.
    if (xmlSecCryptoAppKeyCertLoad(key, certificateFile.c_str(), xmlSecKeyDataFormatPem) < 0) {
        xmlSecKeyDestroy(key);
        problem = certificateFile + ": no certificate in PEM that belongs to the key";
        return std::nullopt;
    }
    // The key's algorithm picks the signature method: RSA gives rsa-sha256 and EC gives
    // ecdsa-sha256. Any other kind is refused before a template is built.
    const bool rsa = xmlSecKeyDataCheckId(xmlSecKeyGetValue(key), xmlSecKeyDataRsaId);
    const bool ec = xmlSecKeyDataCheckId(xmlSecKeyGetValue(key), xmlSecKeyDataEcdsaId);
    if (!rsa && !ec) {
        xmlSecKeyDestroy(key);
        problem = keyFile + ": neither an RSA nor an EC key";
        return std::nullopt;
    }
    xmlNode* signature = xmlSecTmplSignatureCreate(
        doc.get(), xmlSecTransformExclC14NId,
        rsa ? xmlSecTransformRsaSha256Id : xmlSecTransformEcdsaSha256Id, nullptr);
    // The signature is the root's last child, where the schema allows it.
    xmlAddChild(xmlDocGetRootElement(doc.get()), signature);
    // The empty URI makes the reference the whole document, digested with SHA-256. The enveloped
    // transform leaves this Signature element out of what is digested, so adding the signature
    // does not change its own digest.
    xmlNode* reference = xmlSecTmplSignatureAddReference(
        signature, xmlSecTransformSha256Id, nullptr, reinterpret_cast<const xmlChar*>(""), nullptr);
    xmlSecTmplReferenceAddTransform(reference, xmlSecTransformEnvelopedId);
    xmlSecTmplReferenceAddTransform(reference, xmlSecTransformExclC14NId);
    // An empty X509Certificate element under KeyInfo, which signing fills with the certificate
    // loaded onto the key. It is what EmbeddedCertificate reads back.
    xmlNode* keyInfo = xmlSecTmplSignatureEnsureKeyInfo(signature, nullptr);
    xmlSecTmplX509DataAddCertificate(xmlSecTmplKeyInfoAddX509Data(keyInfo));
    xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(nullptr);
    context->signKey = key;
    const int signedOk = xmlSecDSigCtxSign(context, signature);
    xmlSecDSigCtxDestroy(context);
    if (signedOk < 0) {
        problem = "the DCC could not be signed with " + keyFile;
        return std::nullopt;
    }
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc.get(), &out, &size, "UTF-8");
    QByteArray bytes(reinterpret_cast<const char*>(out), size);
    xmlFree(out);
    // A certificate of another key would make a DCC nobody can verify: it is checked here by
    // verifying what was signed with the certificate it now carries.
    if (!CheckDccSignature(bytes, {}).Intact) {
        problem = certificateFile + ": the certificate does not belong to the key " + keyFile;
        return std::nullopt;
    }
    return bytes;
}

DccSignatureCheck CheckDccSignature(const QByteArray& xml,
                                    const std::string& trustedCertificateFile) {
    const std::lock_guard lock(LibraryLock());
    // Each early return keeps the flags reached so far. For example, a signature that carries no
    // certificate returns Signed true and Intact false.
    DccSignatureCheck c;
    if (!Ready()) {
        c.Problem = "the XML signature library could not be set up";
        return c;
    }
    Doc doc = Parse(xml);
    if (!doc) {
        c.Problem = "not well-formed XML";
        return c;
    }
    xmlNode* signature =
        xmlSecFindNode(xmlDocGetRootElement(doc.get()), xmlSecNodeSignature, xmlSecDSigNs);
    if (signature == nullptr) {
        c.Problem = "not signed";
        return c;
    }
    c.Signed = true;
    const QByteArray der = EmbeddedCertificate(signature);
    const QList<QSslCertificate> carried = QSslCertificate::fromData(der, QSsl::Der);
    if (carried.isEmpty()) {
        c.Problem = "the signature carries no certificate";
        return c;
    }
    // Set before the digest is checked, so even a broken signature reports whose certificate it
    // names.
    c.Signer = carried.front().subjectDisplayName().toStdString();
    // The digest and the value are checked with the key of the certificate the signature
    // carries; whose that certificate is, is decided below against the one trusted here.
    xmlSecKeysMngrPtr keys = xmlSecKeysMngrCreate();
    xmlSecCryptoAppDefaultKeysMngrInit(keys);
    xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(keys);
    // Chain verification of the carried certificate is off, so a self-signed laboratory
    // certificate still yields its key. Trust comes only from the comparison further down.
    context->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    // Only the document itself is signed: no reference may reach outside it.
    context->enabledReferenceUris = xmlSecTransformUriTypeEmpty;
    const int checked = xmlSecDSigCtxVerify(context, signature);
    // Both the return value and the status are required: the call can succeed while the status
    // records that the digest or value did not match.
    c.Intact = checked >= 0 && context->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(context);
    xmlSecKeysMngrDestroy(keys);
    if (!c.Intact) {
        c.Problem = "the signature does not match the document: a value was changed after it "
                    "was signed, or the signature is broken";
        return c;
    }
    // Signed and Intact but not Trusted, with the signer named: the path SignDcc takes when it
    // checks its own output.
    if (trustedCertificateFile.empty()) {
        c.Problem = "intact, but signed by " + c.Signer +
                    ", and this station names no laboratory certificate to check that against";
        return c;
    }
    const QList<QSslCertificate> trusted =
        QSslCertificate::fromData(QByteArray::fromStdString(ReadAll(trustedCertificateFile)));
    if (trusted.isEmpty()) {
        c.Problem = trustedCertificateFile + ": no certificate in PEM";
        return c;
    }
    // Only the first certificate in the PEM file is compared, by certificate equality rather than
    // by chain.
    c.Trusted = trusted.front() == carried.front();
    if (!c.Trusted) {
        c.Problem = "intact, but signed by " + c.Signer + ", not with the laboratory's certificate";
    }
    return c;
}

std::string DccSchemaProblem(const QByteArray& xml, const std::string& schemaFile) {
    const std::lock_guard lock(LibraryLock());
    Ready();
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schemaFile.c_str());
    xmlSchemaSetParserErrors(parser, nullptr, nullptr, nullptr);
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    xmlSchemaFreeParserCtxt(parser);
    if (schema == nullptr) {
        return schemaFile + ": not an XML schema that can be read";
    }
    std::string problem;
    Doc doc = Parse(xml);
    if (!doc) {
        problem = "not well-formed XML";
    } else {
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        std::string first;
        xmlSchemaSetValidStructuredErrors(
            valid,
            // libxml2 2.12 passes the error as const: either form is taken.
            [](void* into, auto error) {
                auto* said = static_cast<std::string*>(into);
                if (said->empty() && error != nullptr && error->message != nullptr) {
                    *said = "line " + std::to_string(error->line) + ": " + error->message;
                    while (!said->empty() && said->back() == '\n') {
                        said->pop_back();
                    }
                }
            },
            &first);
        // When no message was captured, the schema file is named instead.
        if (xmlSchemaValidateDoc(valid, doc.get()) != 0) {
            problem = first.empty() ? "does not follow " + schemaFile : first;
        }
        xmlSchemaFreeValidCtxt(valid);
    }
    xmlSchemaFree(schema);
    return problem;
}

} // namespace zx
