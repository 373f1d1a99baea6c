#pragma once

#include <string>
#include <string_view>

namespace zx {

// The SHA-256 digest of the bytes as "sha256:" and 64 lower-case hex digits, from the system's
// own library (OpenSSL's libcrypto, Windows' CNG).
std::string Sha256(std::string_view bytes);

} // namespace zx
