/*
 * Hashes bytes with OpenSSL's one-shot EVP digest and spells the result as "sha256:" plus two
 * lower-case hex digits per digest byte.
 */
#include "Sha256.h"

#include <openssl/evp.h>

namespace zx {

std::string Sha256(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char Hex[] = "0123456789abcdef";
    std::string text = "sha256:";
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, so byte 0x3f becomes "3f".
        text += Hex[digest[i] >> 4];
        text += Hex[digest[i] & 15];
    }
    return text;
}

} // namespace zx
