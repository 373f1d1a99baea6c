#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

namespace zx {

namespace {

// SHA-256 through CNG's provider, as every Windows the tool runs on has it. The provider is
// opened once for the program (a chain is verified line by line, a million lines at a time);
// its handle makes hashes for any thread. A digest that could not be made is left empty and
// so never matches a record's.
BCRYPT_ALG_HANDLE Provider() {
    static const BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE opened = nullptr;
        return BCRYPT_SUCCESS(
                   BCryptOpenAlgorithmProvider(&opened, BCRYPT_SHA256_ALGORITHM, nullptr, 0))
                   ? opened
                   : nullptr;
    }();
    return provider;
}

bool Digest(std::string_view bytes, unsigned char (&digest)[32]) {
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (Provider() == nullptr ||
        !BCRYPT_SUCCESS(BCryptCreateHash(Provider(), &hash, nullptr, 0, nullptr, 0, 0))) {
        return false;
    }
    const bool ok = BCRYPT_SUCCESS(BCryptHashData(
                        hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                        static_cast<ULONG>(bytes.size()), 0)) &&
                    BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
    BCryptDestroyHash(hash);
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
