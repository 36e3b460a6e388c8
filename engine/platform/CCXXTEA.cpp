/*
 * Turns byte strings into XXTEA ciphertext and back. Encryption packs the bytes into words,
 * appends the length and scrambles the whole array in place with words made from the key text;
 * decryption undoes this and then judges the result by its length word and padding. No state is
 * kept between calls.
 */
#include "engine/platform/CCXXTEA.h"

#include <vector>

#include "engine/base/ByteOrder.h"

namespace engine {

namespace {

const uint32_t kDelta = 0x9E3779B9u;

// Both directions use this one function, so decryption subtracts exactly what encryption added. y
// is the following word and z the preceding one, with the array treated as a ring. p and e choose
// the key word: p = 6 and e = 3 give key[2 ^ 3] = key[1].
inline uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e, const uint32_t key[4]) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (key[(p & 3) ^ e] ^ z));
}


}  // namespace

void xxteaEncryptBlock(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    // Short blocks get more cycles: n = 2 gives 6 + 26 = 32, while n above 52 gives 6.
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    do {
        sum += kDelta;
        uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            uint32_t y = v[p + 1];
            // The new value becomes z for the next word, so the walk must go upwards here and
            // downwards in decryption.
            z = v[p] += mix(y, z, sum, p, e, key);
        }
        uint32_t y = v[0];
        // The loop leaves p at n - 1, and the last word's neighbour is v[0] as already changed in
        // this cycle.
        z = v[n - 1] += mix(y, z, sum, p, e, key);
    } while (--rounds);
}

void xxteaDecryptBlock(uint32_t* v, size_t n, const uint32_t key[4]) {
    if (n < 2) return;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    // Starts at the sum encryption ended on, modulo 2^32, and steps back from there.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    do {
        uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            uint32_t z = v[p - 1];
            y = v[p] -= mix(y, z, sum, p, e, key);
        }
        uint32_t z = v[n - 1];
        y = v[0] -= mix(y, z, sum, p, e, key);
        sum -= kDelta;
    } while (--rounds);
}

void xxteaKeyFromText(const char* key, uint32_t out[4]) {
    unsigned char bytes[16] = {0};
    if (key) {
        for (size_t i = 0; i < 16 && key[i] != '\0'; ++i) bytes[i] = static_cast<unsigned char>(key[i]);
    }
    for (int i = 0; i < 4; ++i) out[i] = loadLE32(bytes + 4 * i);
    secureWipe(bytes, sizeof bytes);
}

bool xxteaEncrypt(const unsigned char* data, size_t length, const char* key, std::string* out) {
    if (!out) return false;
    out->clear();
    // The length word is 32 bits, and 4*n bytes must fit a size_t.
    if (static_cast<uint64_t>(length) > 0xFFFFFFF0u) return false;
    // Five bytes need 2 data words, so n = 3 and the output is 12 bytes.
    size_t dataWords = length == 0 ? 1 : (length + 3) / 4;
    size_t n = dataWords + 1;
    std::vector<unsigned char> bytes(n * 4, 0);
    for (size_t i = 0; i < length; ++i) bytes[i] = data[i];
    std::vector<uint32_t> words(n);
    for (size_t i = 0; i + 1 < n; ++i) words[i] = loadLE32(&bytes[4 * i]);
    words[n - 1] = static_cast<uint32_t>(length);

    uint32_t k[4];
    xxteaKeyFromText(key, k);
    xxteaEncryptBlock(words.data(), n, k);
    secureWipe(k, sizeof k);

    for (size_t i = 0; i < n; ++i) storeLE32(&bytes[4 * i], words[i]);
    out->assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
}

bool xxteaDecrypt(const unsigned char* data, size_t length, const char* key, std::string* out) {
    if (!out) return false;
    out->clear();
    // Eight bytes are two words, the fewest the block function changes.
    if (!data || length < 8 || length % 4 != 0) return false;
    size_t n = length / 4;
    std::vector<uint32_t> words(n);
    for (size_t i = 0; i < n; ++i) words[i] = loadLE32(data + 4 * i);

    uint32_t k[4];
    xxteaKeyFromText(key, k);
    xxteaDecryptBlock(words.data(), n, k);
    secureWipe(k, sizeof k);

    size_t dataWords = n - 1;
    // Widened to 64 bits so that adding 3 cannot wrap when a wrong key yields a length near 2^32.
    uint64_t plainLength = words[n - 1];
    // The length word must need exactly the data words there are.
    size_t needed = plainLength == 0 ? 1 : static_cast<size_t>((plainLength + 3) / 4);
    // A 12-byte ciphertext has two data words, so lengths 5 to 8 pass.
    if (plainLength > static_cast<uint64_t>(dataWords) * 4 || needed != dataWords) return false;

    std::vector<unsigned char> bytes(dataWords * 4);
    for (size_t i = 0; i < dataWords; ++i) storeLE32(&bytes[4 * i], words[i]);
    for (size_t i = static_cast<size_t>(plainLength); i < bytes.size(); ++i)
        if (bytes[i] != 0) return false;
    out->assign(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(plainLength));
    return true;
}

}  // namespace engine
