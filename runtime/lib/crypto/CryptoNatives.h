// The natives of zolv.cryptography.NativeCrypto. Texts are runtime strings
// (null reads as empty or as the native's default); failures raise
// zolv.cryptography.CryptoException and return "", null or false.
#pragma once

#include <cstdint>

extern "C" {
// A text's bytes are encoded as they stand, with a null text encoded as empty.
void *zolv_cryptography_NativeCrypto__hexEncodeText(void *text);
// Raises both when the input does not decode and when the decoded bytes cannot become a text.
void *zolv_cryptography_NativeCrypto__hexDecodeToText(void *text);
void *zolv_cryptography_NativeCrypto__base64EncodeText(void *text, bool urlSafe);
void *zolv_cryptography_NativeCrypto__base64DecodeToText(void *text, bool urlSafe);

// The digest and HMAC natives return a map of algorithm, hex, base64 and sizeBits. An empty or
// null algorithm selects SHA-256.
void *zolv_cryptography_NativeCrypto__digest(void *algorithm, void *text);
void *zolv_cryptography_NativeCrypto__digestFile(void *algorithm, void *path);
// The key is read as utf8 unless keyEncoding names another encoding; the message is taken as UTF-8
// only.
void *zolv_cryptography_NativeCrypto__hmac(void *algorithm, void *key, void *message, void *keyEncoding,
                                           void *messageEncoding);
// Output size and iterations must each lie between 1 and 2,147,483,647. A null outputEncoding
// gives base64.
void *zolv_cryptography_NativeCrypto__pbkdf2(void *password, void *salt, void *saltEncoding, std::int64_t outputSize,
                                             std::int64_t iterations, void *algorithm, void *outputEncoding);
// The count is in random bytes, not characters: 16 gives 32 hex digits.
void *zolv_cryptography_NativeCrypto__randomHex(std::int64_t count);
void *zolv_cryptography_NativeCrypto__randomBase64(std::int64_t count, bool urlSafe);
// A null argument equals nothing, not even another null.
bool zolv_cryptography_NativeCrypto__constantTimeEquals(void *a, void *b);

void *zolv_cryptography_NativeCrypto__aesEncrypt(void *mode, void *plainText, void *key, void *keyEncoding, void *iv,
                                                 void *ivEncoding, void *associatedData, void *textEncoding);
void *zolv_cryptography_NativeCrypto__aesDecrypt(void *mode, void *cipherText, void *cipherTextEncoding, void *key,
                                                 void *keyEncoding, void *iv, void *ivEncoding, void *tag,
                                                 void *tagEncoding, void *associatedData, void *textEncoding);

// The returned map holds privateKeyPem, publicKeyPem and bits.
void *zolv_cryptography_NativeCrypto__rsaGenerateKeyPair(std::int64_t bits);
void *zolv_cryptography_NativeCrypto__rsaEncrypt(void *text, void *publicKeyPem, void *padding, void *digest,
                                                 void *outputEncoding, void *textEncoding);
// The padding and digest must match those of the encryption.
void *zolv_cryptography_NativeCrypto__rsaDecrypt(void *cipherText, void *privateKeyPem, void *padding, void *digest,
                                                 void *cipherTextEncoding, void *textEncoding);
void *zolv_cryptography_NativeCrypto__rsaSign(void *text, void *privateKeyPem, void *padding, void *digest,
                                              void *outputEncoding, void *textEncoding);
// False means either a signature that does not match or a raised error; only the pending exception
// tells them apart.
bool zolv_cryptography_NativeCrypto__rsaVerify(void *text, void *signature, void *publicKeyPem, void *padding,
                                               void *digest, void *signatureEncoding, void *textEncoding);
}
