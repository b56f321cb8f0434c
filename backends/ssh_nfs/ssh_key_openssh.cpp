// Reader of OpenSSH's own private-key format ("openssh-key-v1"): the armour,
// the clear header with the public key, and the private section, decrypted
// with bcrypt_pbkdf and AES when the key is encrypted.
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <array>
#include <cstring>

#include "backends/ssh_nfs/ssh_key.h"
#include "backends/ssh_nfs/ssh_key_wire.h"
#include "foundation/codec.h"

namespace tarn {
namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr size_t kPlainBlock = 8;
constexpr size_t kEd25519Bytes = 32;
// ssh-keygen uses 16 rounds unless told otherwise; each round costs about a
// millisecond, so a damaged count could keep a connect busy for hours.
constexpr uint32_t kMaxBcryptRounds = 1024;

struct Cipher {
  const char* sshName;
  const char* evpName;
  size_t keyBytes;
  size_t ivBytes;
  size_t blockBytes;
};

constexpr std::array<Cipher, 6> kCiphers = {{
    {"aes128-ctr", "AES-128-CTR", 16, 16, 16},
    {"aes192-ctr", "AES-192-CTR", 24, 16, 16},
    {"aes256-ctr", "AES-256-CTR", 32, 16, 16},
    {"aes128-cbc", "AES-128-CBC", 16, 16, 16},
    {"aes192-cbc", "AES-192-CBC", 24, 16, 16},
    {"aes256-cbc", "AES-256-CBC", 32, 16, 16},
}};

struct EcCurve {
  const char* keyName;
  const char* curveName;
  const char* groupName;
};

constexpr std::array<EcCurve, 3> kEcCurves = {{
    {"ecdsa-sha2-nistp256", "nistp256", "P-256"},
    {"ecdsa-sha2-nistp384", "nistp384", "P-384"},
    {"ecdsa-sha2-nistp521", "nistp521", "P-521"},
}};

Status Damaged(const std::string& detail) { return Status(Status::kInvalid, "private key: damaged openssh key (" + detail + ")"); }

// Wipes a byte buffer that held key material when it goes out of scope.
struct SecretBytes {
  std::vector<uint8_t> data;
  ~SecretBytes() {
    if (!data.empty()) OPENSSL_cleanse(data.data(), data.size());
  }
};

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

BnPtr ToBn(std::span<const uint8_t> bytes) { return BnPtr(BN_bin2bn(bytes.data(), int(bytes.size()), nullptr)); }

// Builds a key pair from parameters and lets OpenSSL check that its private
// and public halves belong together, so a garbled file fails here, not at
// the server.
EVP_PKEY* FromParams(const char* algorithm, OSSL_PARAM_BLD* bld) {
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, algorithm, nullptr);
  EVP_PKEY* pkey = nullptr;
  if (params == nullptr || ctx == nullptr || EVP_PKEY_fromdata_init(ctx) != 1 ||
      EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_KEYPAIR, params) != 1) {
    pkey = nullptr;
  }
  EVP_PKEY_CTX_free(ctx);
  OSSL_PARAM_free(params);
  if (pkey != nullptr) {
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
    bool ok = check != nullptr && EVP_PKEY_pairwise_check(check) == 1;
    EVP_PKEY_CTX_free(check);
    if (!ok) {
      EVP_PKEY_free(pkey);
      pkey = nullptr;
    }
  }
  ERR_clear_error();
  return pkey;
}

Status ReadRsa(SshWireReader& r, EVP_PKEY*& pkey) {
  std::span<const uint8_t> n, e, d, iqmp, p, q;
  if (!r.readMpint(n) || !r.readMpint(e) || !r.readMpint(d) || !r.readMpint(iqmp) || !r.readMpint(p) ||
      !r.readMpint(q))
    return Damaged("short rsa key");
  if (n.empty() || e.empty() || d.empty() || p.empty() || q.empty() || iqmp.empty()) return Damaged("zero rsa number");
  BnPtr bn = ToBn(n), be = ToBn(e), bd = ToBn(d), bp = ToBn(p), bq = ToBn(q), biqmp = ToBn(iqmp);
  BnPtr dmp1(BN_new()), dmq1(BN_new()), pm1(BN_new()), qm1(BN_new());
  BN_CTX* bctx = BN_CTX_new();
  bool ok = bn && be && bd && bp && bq && biqmp && dmp1 && dmq1 && pm1 && qm1 && bctx &&
            BN_sub(pm1.get(), bp.get(), BN_value_one()) == 1 && BN_sub(qm1.get(), bq.get(), BN_value_one()) == 1 &&
            !BN_is_zero(pm1.get()) && !BN_is_zero(qm1.get()) &&
            BN_mod(dmp1.get(), bd.get(), pm1.get(), bctx) == 1 && BN_mod(dmq1.get(), bd.get(), qm1.get(), bctx) == 1;
  BN_CTX_free(bctx);
  if (!ok) {
    ERR_clear_error();
    return Damaged("bad rsa numbers");
  }
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  ok = bld != nullptr && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, bd.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, bp.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, bq.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) == 1 &&
       OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, biqmp.get()) == 1;
  pkey = ok ? FromParams("RSA", bld) : nullptr;
  OSSL_PARAM_BLD_free(bld);
  return pkey ? Status() : Damaged("inconsistent rsa key");
}

Status ReadEcdsa(const std::string& keyType, SshWireReader& r, EVP_PKEY*& pkey) {
  std::string curveName;
  std::span<const uint8_t> point, d;
  if (!r.readString(curveName) || !r.readString(point) || !r.readMpint(d)) return Damaged("short ecdsa key");
  const EcCurve* curve = nullptr;
  for (const auto& c : kEcCurves)
    if (keyType == c.keyName && curveName == c.curveName) curve = &c;
  if (curve == nullptr) return Damaged("ecdsa curve does not match the key type");
  BnPtr bd = ToBn(d);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  bool ok = bd && bld != nullptr &&
            OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, curve->groupName, 0) == 1 &&
            OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) == 1 &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, bd.get()) == 1;
  pkey = ok ? FromParams("EC", bld) : nullptr;
  OSSL_PARAM_BLD_free(bld);
  return pkey ? Status() : Damaged("inconsistent ecdsa key");
}

Status ReadEd25519(SshWireReader& r, EVP_PKEY*& pkey) {
  std::span<const uint8_t> pub, priv;
  if (!r.readString(pub) || !r.readString(priv)) return Damaged("short ed25519 key");
  // The private string is the 32-byte seed followed by the public key.
  if (pub.size() != kEd25519Bytes || priv.size() != 2 * kEd25519Bytes ||
      std::memcmp(priv.data() + kEd25519Bytes, pub.data(), kEd25519Bytes) != 0)
    return Damaged("bad ed25519 key sizes");
  pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, priv.data(), kEd25519Bytes);
  if (pkey == nullptr) {
    ERR_clear_error();
    return Damaged("bad ed25519 key");
  }
  uint8_t derived[kEd25519Bytes];
  size_t len = sizeof(derived);
  if (EVP_PKEY_get_raw_public_key(pkey, derived, &len) != 1 || len != kEd25519Bytes ||
      std::memcmp(derived, pub.data(), kEd25519Bytes) != 0) {
    EVP_PKEY_free(pkey);
    pkey = nullptr;
    ERR_clear_error();
    return Damaged("ed25519 private and public parts do not match");
  }
  return Status();
}

Status Decrypt(const Cipher& cipher, const std::string& kdf, std::span<const uint8_t> kdfOptions,
               std::string_view passphrase, std::span<const uint8_t> encrypted, SecretBytes& plain) {
  if (kdf != "bcrypt") return Status(Status::kInvalid, "private key: unsupported key derivation " + kdf);
  SshWireReader kr(kdfOptions);
  std::span<const uint8_t> salt;
  uint32_t rounds = 0;
  if (!kr.readString(salt) || !kr.readU32(rounds)) return Damaged("bad bcrypt options");
  if (rounds == 0 || salt.empty()) return Damaged("bad bcrypt options");
  if (rounds > kMaxBcryptRounds)
    return Status(Status::kInvalid, "private key: " + std::to_string(rounds) + " bcrypt rounds, more than the " +
                                        std::to_string(kMaxBcryptRounds) + " supported");
  if (encrypted.size() % cipher.blockBytes != 0) return Damaged("encrypted section is not whole blocks");
  if (passphrase.empty())
    return Status(Status::kAuthFailed,
                  "private key is encrypted and the endpoint has no password to use as its passphrase");
  SecretBytes keyIv;
  keyIv.data.resize(cipher.keyBytes + cipher.ivBytes);
  if (!BcryptPbkdf(passphrase, salt, rounds, keyIv.data)) return Damaged("bad bcrypt options");

  EVP_CIPHER* evp = EVP_CIPHER_fetch(nullptr, cipher.evpName, nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  plain.data.resize(encrypted.size() + cipher.blockBytes);
  int outLen = 0, finalLen = 0;
  bool ok = evp != nullptr && ctx != nullptr &&
            EVP_DecryptInit_ex2(ctx, evp, keyIv.data.data(), keyIv.data.data() + cipher.keyBytes, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_DecryptUpdate(ctx, plain.data.data(), &outLen, encrypted.data(), int(encrypted.size())) == 1 &&
            EVP_DecryptFinal_ex(ctx, plain.data.data() + outLen, &finalLen) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(evp);
  ERR_clear_error();
  if (!ok) return Status(Status::kIo, std::string("private key: cannot decrypt with ") + cipher.sshName);
  plain.data.resize(size_t(outLen + finalLen));
  return Status();
}

}  // namespace

Status ReadOpenSshKey(std::string_view text, std::string_view passphrase, std::unique_ptr<SshKey>& out) {
  out.reset();
  size_t begin = text.find(kBegin);
  size_t end = text.find(kEnd);
  if (begin == std::string_view::npos || end == std::string_view::npos || end < begin)
    return Damaged("missing armour lines");
  std::string_view body = text.substr(begin + kBegin.size(), end - begin - kBegin.size());
  SecretBytes blob;
  if (!vx::Base64Decode(body, blob.data)) return Damaged("bad base64");
  if (blob.data.size() < kMagic.size() || std::memcmp(blob.data.data(), kMagic.data(), kMagic.size()) != 0)
    return Damaged("bad magic");

  SshWireReader r(std::span<const uint8_t>(blob.data).subspan(kMagic.size()));
  std::string cipherName, kdfName;
  std::span<const uint8_t> kdfOptions, publicBlob, privateSection;
  uint32_t keyCount = 0;
  if (!r.readString(cipherName) || !r.readString(kdfName) || !r.readString(kdfOptions) || !r.readU32(keyCount))
    return Damaged("short header");
  if (keyCount != 1) return Damaged("holds " + std::to_string(keyCount) + " keys, expected 1");
  if (!r.readString(publicBlob) || !r.readString(privateSection)) return Damaged("short key data");
  std::string keyType = SshBlobKeyType(publicBlob);
  if (keyType.empty()) return Damaged("bad public key");

  SecretBytes plain;
  bool encrypted = cipherName != "none";
  if (encrypted) {
    const Cipher* cipher = nullptr;
    for (const auto& c : kCiphers)
      if (cipherName == c.sshName) cipher = &c;
    if (cipher == nullptr) return Status(Status::kInvalid, "private key: unsupported key cipher " + cipherName);
    Status st = Decrypt(*cipher, kdfName, kdfOptions, passphrase, privateSection, plain);
    if (!st.ok()) return st;
  } else {
    if (kdfName != "none") return Damaged("key derivation without cipher");
    if (privateSection.size() % kPlainBlock != 0) return Damaged("private section is not whole blocks");
    plain.data.assign(privateSection.begin(), privateSection.end());
  }

  SshWireReader pr(plain.data);
  uint32_t check1 = 0, check2 = 0;
  if (!pr.readU32(check1) || !pr.readU32(check2)) return Damaged("short private section");
  // The two check numbers differ when the passphrase was wrong.
  if (check1 != check2)
    return encrypted ? Status(Status::kAuthFailed, "private key: wrong passphrase") : Damaged("check numbers differ");
  std::string privateType;
  if (!pr.readString(privateType)) return Damaged("short private section");
  if (privateType != keyType) return Damaged("private key type " + privateType + " differs from public " + keyType);

  EVP_PKEY* pkey = nullptr;
  Status st;
  if (keyType == "ssh-rsa") {
    st = ReadRsa(pr, pkey);
  } else if (keyType == "ssh-ed25519") {
    st = ReadEd25519(pr, pkey);
  } else if (keyType.rfind("ecdsa-sha2-", 0) == 0) {
    st = ReadEcdsa(keyType, pr, pkey);
  } else {
    return Status(Status::kInvalid, "private key: unsupported key type " + keyType);
  }
  if (!st.ok()) return st;
  std::span<const uint8_t> comment;
  if (!pr.readString(comment)) {
    EVP_PKEY_free(pkey);
    return Damaged("short private section");
  }
  std::span<const uint8_t> padding = pr.rest();
  for (size_t i = 0; i < padding.size(); ++i) {
    if (padding[i] != uint8_t(i + 1)) {
      EVP_PKEY_free(pkey);
      return Damaged("bad padding");
    }
  }
  st = SshKey::FromPkey(pkey, out);
  if (!st.ok()) return st;
  if (out->publicBlob().size() != publicBlob.size() ||
      std::memcmp(out->publicBlob().data(), publicBlob.data(), publicBlob.size()) != 0) {
    out.reset();
    return Damaged("private and public parts do not match");
  }
  return Status();
}

}  // namespace tarn
