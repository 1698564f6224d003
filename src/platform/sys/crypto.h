#pragma once

#include <optional>
#include <QByteArray>

namespace tz::sys::crypto {

// Thin wrappers over OpenSSL libcrypto; no cryptography of our own.
QByteArray sha256(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// AES-256 in CBC mode with PKCS #7 padding. Decryption checks the padding in full and returns
// nothing when the key, the vector or the data are wrong (or the data is not whole blocks).
QByteArray aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv);
std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key,
                                           const QByteArray& iv);

// Bytes from the system's cryptographic random source.
QByteArray randomBytes(int count);

// Compares without leaking where the first difference lies.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace tz::sys::crypto
