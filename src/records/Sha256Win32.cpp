#include "Sha256.h"

#include <windows.h>

#include <bcrypt.h>

namespace zx {

std::string Sha256(std::string_view bytes) {
    unsigned char digest[32] = {};
    BCryptHash(BCRYPT_SHA256_ALG_HANDLE, nullptr, 0,
               reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
               static_cast<ULONG>(bytes.size()), digest, sizeof digest);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (const unsigned char b : digest) {
        text += Hex[b >> 4];
        text += Hex[b & 15];
    }
    return text;
}

} // namespace zx
