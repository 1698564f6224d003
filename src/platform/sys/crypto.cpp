#include "crypto.h"

#include "error.h"

#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace tz::sys::crypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

std::optional<QByteArray> runCipher(bool encrypt, const QByteArray& input, const QByteArray& key,
                                    const QByteArray& iv) {
    if (key.size() != 32 || iv.size() != 16)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(ctx.get(), out, &written, bytes(input), int(input.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    output.truncate(written + finalWritten);
    return output;
}

} // namespace

QByteArray sha256(const QByteArray& data) {
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int length = 0;
    EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
               &length, EVP_sha256(), nullptr);
    return digest;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& message) {
    QByteArray mac(32, Qt::Uninitialized);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.constData(), int(key.size()), bytes(message), size_t(message.size()),
         reinterpret_cast<unsigned char*>(mac.data()), &length);
    return mac;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    QByteArray derived(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(derived.data())) != 1)
        throw Error(QStringLiteral("Fallo interno al derivar una clave."));
    return derived;
}

QByteArray aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv) {
    auto result = runCipher(true, plain, key, iv);
    if (!result)
        throw Error(QStringLiteral("Fallo interno al cifrar."));
    return *result;
}

std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key,
                                           const QByteArray& iv) {
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        return std::nullopt;
    auto result = runCipher(false, cipher, key, iv);
    if (!result)
        return std::nullopt;
    // OpenSSL checks only that the padding bytes agree with the last one; that is the full check.
    return result;
}

Aes256CbcDecryptor::Aes256CbcDecryptor(const QByteArray& key) {
    m_cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    m_context = EVP_CIPHER_CTX_new();
    if (key.size() != 32 || !m_cipher || !m_context ||
        EVP_DecryptInit_ex2(m_context, m_cipher, bytes(key), nullptr, nullptr) != 1) {
        EVP_CIPHER_CTX_free(m_context);
        EVP_CIPHER_free(m_cipher);
        throw Error(QStringLiteral("Fallo interno al preparar el descifrado."));
    }
}

Aes256CbcDecryptor::~Aes256CbcDecryptor() {
    EVP_CIPHER_CTX_free(m_context); // clears the key schedule
    EVP_CIPHER_free(m_cipher);
}

bool Aes256CbcDecryptor::decrypt(QByteArrayView cipher, QByteArrayView iv, QByteArray& plain) {
    if (cipher.isEmpty() || cipher.size() % 16 != 0 || iv.size() != 16)
        return false;
    // A new vector only: the key schedule stays.
    if (EVP_DecryptInit_ex2(m_context, nullptr, nullptr, reinterpret_cast<const unsigned char*>(iv.data()),
                            nullptr) != 1)
        return false;
    plain.resize(cipher.size() + 16);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptUpdate(m_context, out, &written, reinterpret_cast<const unsigned char*>(cipher.data()),
                          int(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(m_context, out + written, &finalWritten) != 1) {
        plain.clear();
        return false;
    }
    plain.resize(written + finalWritten);
    return true;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw Error(QStringLiteral("Fallo interno del generador aleatorio."));
    return out;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace tz::sys::crypto
