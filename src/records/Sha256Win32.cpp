#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

namespace zx {

namespace {

// SHA-256 through CNG's provider, as every Windows the tool runs on has it; a digest that
// could not be made is left empty and so never matches a record's.
bool Digest(std::string_view bytes, unsigned char (&digest)[32]) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (!BCRYPT_SUCCESS(
            BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
        return false;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    bool ok = BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
    ok = ok && BCRYPT_SUCCESS(
                   BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                  static_cast<ULONG>(bytes.size()), 0));
    ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    if (hash != nullptr) {
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(algorithm, 0);
    return ok;
}

} // namespace

std::string Sha256(std::string_view bytes) {
    unsigned char digest[32] = {};
    std::string text = "sha256:";
    if (!Digest(bytes, digest)) {
        return text;
    }
    static constexpr char Hex[] = "0123456789abcdef";
    for (const unsigned char b : digest) {
        text += Hex[b >> 4];
        text += Hex[b & 15];
    }
    return text;
}

} // namespace zx
