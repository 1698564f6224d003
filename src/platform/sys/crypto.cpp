// The plain SHA-1 context (deprecated in OpenSSL 3, still built) lets PBKDF2 copy its HMAC states as
// plain structs; see pbkdf2Sha1().
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto.h"

#include "error.h"

#include <algorithm>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

namespace tz::sys::crypto {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Views a QByteArray's data as the unsigned bytes OpenSSL's calls take; the pointer is valid only
// while the array is unchanged.
const unsigned char* bytes(const QByteArray& a) {
    return reinterpret_cast<const unsigned char*>(a.constData());
}

// One AES-256-CBC pass in either direction for the one-shot functions; nullopt on a key that is
// not 32 bytes, a vector that is not 16, or any OpenSSL failure, which on decryption includes bad
// padding.
std::optional<QByteArray> runCipher(bool encrypt, const QByteArray& input, const QByteArray& key,
                                    const QByteArray& iv) {
    if (key.size() != 32 || iv.size() != 16)
        return std::nullopt;
    CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx ||
        EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, bytes(key), bytes(iv), encrypt ? 1 : 0) != 1)
        return std::nullopt;
    // Room for one extra block: PKCS #7 padding adds 1 to 16 bytes when encrypting, so 32 plain
    // bytes become 48; decryption writes no more than its input.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(ctx.get(), out, &written, bytes(input), int(input.size())) != 1)
        return std::nullopt;
    if (EVP_CipherFinal_ex(ctx.get(), out + written, &finalWritten) != 1)
        return std::nullopt;
    // Cut to what Update and Final wrote together, which drops the spare block and, on decryption,
    // the padding.
    output.truncate(written + finalWritten);
    return output;
}

} // namespace

QByteArray sha256(const QByteArray& data) {
    // A SHA-256 digest is 32 bytes, so the buffer is sized up front and `length` is not read.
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
    // Throws tz::Error when OpenSSL reports failure rather than returning an unfilled buffer.
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()), bytes(salt), int(salt.size()),
                          iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char*>(derived.data())) != 1)
        throw Error(QStringLiteral("Fallo interno al derivar una clave."));
    return derived;
}

// OpenSSL's own PBKDF2 sets up its HMAC contexts through the provider layer again for every round,
// which makes it three times slower than the rounds themselves: an archive of many members derives a
// key for each, and that was a large part of its extraction. Here the HMAC's inner and outer SHA-1 states are
// prepared once (RFC 2104) and copied for each round; the hashing is OpenSSL's.
QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    constexpr int kBlock = SHA_CBLOCK;
    constexpr int kDigest = SHA_DIGEST_LENGTH;
    // PBKDF2 needs at least one round. A length of 0 passes and returns an empty array without
    // entering the block loop.
    if (iterations < 1 || length < 0)
        throw Error(QStringLiteral("Fallo interno al derivar una clave."));
    // HMAC's key block: a password longer than 64 bytes is replaced by its SHA-1 digest, a shorter
    // one is zero-filled to 64, as RFC 2104 requires.
    unsigned char key[kBlock] = {};
    if (password.size() > kBlock)
        SHA1(bytes(password), size_t(password.size()), key);
    else
        std::copy(password.cbegin(), password.cend(), key);
    SHA_CTX inner, outer;
    unsigned char pad[kBlock];
    // Once set up, the inner state has absorbed the key with the inner pad and the outer state the
    // key with the outer pad; every later HMAC starts from a copy of one of them.
    SHA1_Init(&inner);
    std::transform(key, key + kBlock, pad, [](unsigned char b) { return b ^ 0x36; });
    SHA1_Update(&inner, pad, kBlock);
    SHA1_Init(&outer);
    std::transform(key, key + kBlock, pad, [](unsigned char b) { return b ^ 0x5c; });
    SHA1_Update(&outer, pad, kBlock);
    OPENSSL_cleanse(key, sizeof key);
    OPENSSL_cleanse(pad, sizeof pad);

    QByteArray derived(length, Qt::Uninitialized);
    unsigned char u[kDigest], t[kDigest];
    // One 20-byte block per turn until `length` is covered: for length 32, blocks 1 and 2 run (0
    // and 20 are below 32), block 3 does not (40).
    for (quint32 block = 1; int(block - 1) * kDigest < length; ++block) {
        // The block number enters the first HMAC as a big-endian 32-bit value after the salt.
        const unsigned char index[4] = {
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        // U_1 is HMAC(password, salt followed by the block number): inner hash over the copied
        // inner state, then outer hash over the copied outer state.
        SHA_CTX round = inner;
        SHA1_Update(&round, bytes(salt), size_t(salt.size()));
        SHA1_Update(&round, index, sizeof index);
        SHA1_Final(u, &round);
        round = outer;
        SHA1_Update(&round, u, kDigest);
        SHA1_Final(u, &round);
        std::copy(u, u + kDigest, t);
        // Rounds 2 to `iterations`: each U is the HMAC of the previous one, and T collects the XOR
        // of all of them.
        for (int i = 1; i < iterations; ++i) {
            round = inner;
            SHA1_Update(&round, u, kDigest);
            SHA1_Final(u, &round);
            round = outer;
            SHA1_Update(&round, u, kDigest);
            SHA1_Final(u, &round);
            for (int b = 0; b < kDigest; ++b)
                t[b] ^= u[b];
        }
        const int at = int(block - 1) * kDigest;
        // The last block may be partial: for length 32 the second block copies min(20, 32 - 20) =
        // 12 bytes.
        std::copy(t, t + std::min(kDigest, length - at), derived.begin() + at);
        OPENSSL_cleanse(&round, sizeof round);
    }
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
    return derived;
}

// Any failure here comes from a key or vector of the wrong size or from OpenSSL itself, so it
// throws instead of returning nothing.
QByteArray aes256CbcEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& iv) {
    auto result = runCipher(true, plain, key, iv);
    if (!result)
        throw Error(QStringLiteral("Fallo interno al cifrar."));
    return *result;
}

std::optional<QByteArray> aes256CbcDecrypt(const QByteArray& cipher, const QByteArray& key,
                                           const QByteArray& iv) {
    // The input must be one or more whole 16-byte blocks; anything else is turned away before
    // OpenSSL is set up.
    if (cipher.isEmpty() || cipher.size() % 16 != 0)
        return std::nullopt;
    auto result = runCipher(false, cipher, key, iv);
    if (!result)
        return std::nullopt;
    // OpenSSL checks only that the padding bytes agree with the last one; that is the full check.
    return result;
}

// The cipher is fetched and the key schedule built once, with no vector; decrypt() supplies the
// vector for each value.
Aes256CbcDecryptor::Aes256CbcDecryptor(const QByteArray& key) {
    m_cipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    m_context = EVP_CIPHER_CTX_new();
    if (key.size() != 32 || !m_cipher || !m_context ||
        EVP_DecryptInit_ex2(m_context, m_cipher, bytes(key), nullptr, nullptr) != 1) {
        // Either pointer may be null here; both OpenSSL free functions do nothing on null.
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
    // Input plus one block, as the decrypt calls may write; cut to the written length below.
    plain.resize(cipher.size() + 16);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptUpdate(m_context, out, &written, reinterpret_cast<const unsigned char*>(cipher.data()),
                          int(cipher.size())) != 1 ||
        EVP_DecryptFinal_ex(m_context, out + written, &finalWritten) != 1) {
        // No partial plaintext is left in `plain` after a padding or other failure.
        plain.clear();
        return false;
    }
    plain.resize(written + finalWritten);
    return true;
}

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Builds an OpenSSL Ed25519 key from 32 raw private bytes; any other size skips OpenSSL and throws
// the same error as a key OpenSSL rejects.
Key privateEd25519(const QByteArray& privateKey) {
    Key key(privateKey.size() == 32
                ? EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(privateKey),
                                               size_t(privateKey.size()))
                : nullptr,
            &EVP_PKEY_free);
    if (!key)
        throw Error(QStringLiteral("La clave privada Ed25519 debe tener 32 bytes."));
    return key;
}

// `length` goes in as the buffer size and comes back as the key's size, so a raw key of any size
// other than 32 is reported as an internal failure.
QByteArray rawKey(EVP_PKEY* key, bool isPrivate) {
    QByteArray raw(32, Qt::Uninitialized);
    size_t length = size_t(raw.size());
    auto* out = reinterpret_cast<unsigned char*>(raw.data());
    const int ok = isPrivate ? EVP_PKEY_get_raw_private_key(key, out, &length)
                             : EVP_PKEY_get_raw_public_key(key, out, &length);
    if (ok != 1 || length != 32)
        throw Error(QStringLiteral("Fallo interno al leer una clave Ed25519."));
    return raw;
}

} // namespace

Ed25519Keys ed25519Generate() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free);
    if (!key)
        throw Error(QStringLiteral("Fallo interno al crear una clave Ed25519."));
    return {rawKey(key.get(), true), rawKey(key.get(), false)};
}

QByteArray ed25519PublicKey(const QByteArray& privateKey) {
    return rawKey(privateEd25519(privateKey).get(), false);
}

QByteArray ed25519Sign(const QByteArray& privateKey, const QByteArray& message) {
    const Key key = privateEd25519(privateKey);
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(64, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    // Ed25519 signs the whole message in one call with no separate digest, hence the null digest
    // at init and EVP_DigestSign instead of update and final.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length, bytes(message),
                       size_t(message.size())) != 1 ||
        length != 64)
        throw Error(QStringLiteral("Fallo interno al firmar."));
    return signature;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    // Wrong sizes return false before any OpenSSL object is made; a key OpenSSL rejects also
    // yields false, never an exception.
    if (publicKey.size() != 32 || signature.size() != 64)
        return false;
    const Key key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())),
        &EVP_PKEY_free);
    DigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    return key && ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(message),
                            size_t(message.size())) == 1;
}

QByteArray randomBytes(int count) {
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw Error(QStringLiteral("Fallo interno del generador aleatorio."));
    return out;
}

bool constantTimeEquals(const QByteArray& a, const QByteArray& b) {
    // Sizes are compared first and openly, so timing can show only whether the lengths differ; for
    // equal sizes CRYPTO_memcmp reads every byte.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

} // namespace tz::sys::crypto
