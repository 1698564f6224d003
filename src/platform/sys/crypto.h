#pragma once

#include <optional>
#include <QByteArray>

using EVP_CIPHER = struct evp_cipher_st;
using EVP_CIPHER_CTX = struct evp_cipher_ctx_st;

namespace tz::sys::crypto {

// Thin wrappers over OpenSSL libcrypto; no cryptography of our own.
QByteArray sha256(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& message);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
// PBKDF2 with HMAC-SHA1 (RFC 8018), as the WinZip AES archives derive their keys.
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations, int length);

// AES-256 in CBC mode with PKCS #7 padding. Decryption checks the padding in full and returns
// nothing when the key, the vector or the data are wrong (or the data is not whole blocks).
QByteArray aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv);
std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key,
                                           const QByteArray& iv);

// AES-256-CBC decryption of many small values under one key, as aes256CbcDecrypt() does each, with
// the cipher and its key schedule prepared once.
class Aes256CbcDecryptor {
public:
    explicit Aes256CbcDecryptor(const QByteArray& key); // throws tz::Error unless 32 bytes
    ~Aes256CbcDecryptor();
    Aes256CbcDecryptor(const Aes256CbcDecryptor&) = delete;
    Aes256CbcDecryptor& operator=(const Aes256CbcDecryptor&) = delete;

    // The plain bytes in `plain` (its storage reused); false when the data is not whole blocks, the
    // vector is not 16 bytes or the padding is wrong.
    bool decrypt(QByteArrayView cipher, QByteArrayView iv, QByteArray& plain);

private:
    EVP_CIPHER* m_cipher = nullptr;
    EVP_CIPHER_CTX* m_context = nullptr;
};

// Ed25519 (RFC 8032) signatures over whole messages: keys are the raw 32 bytes, a signature the raw
// 64 bytes.
struct Ed25519Keys {
    QByteArray privateKey;
    QByteArray publicKey;
};
Ed25519Keys ed25519Generate();
// The public key of a private one; throws tz::Error unless the private key has 32 bytes.
QByteArray ed25519PublicKey(const QByteArray& privateKey);
// Throws tz::Error unless the private key has 32 bytes.
QByteArray ed25519Sign(const QByteArray& privateKey, const QByteArray& message);
// False for any key or signature of the wrong size as well as for a signature that does not match.
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// Bytes from the system's cryptographic random source.
QByteArray randomBytes(int count);

// Compares without leaking where the first difference lies.
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

} // namespace tz::sys::crypto
