#include "backends/ssh_nfs/ssh_key.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstring>

#include "backends/ssh_nfs/ssh_key_wire.h"
#include "foundation/codec.h"

namespace tarn {
namespace {

struct EcdsaCurve {
  SshKeyType type;
  const char* keyName;   // the blob's type field
  const char* curveName; // the blob's curve field
  const char* groupName; // OpenSSL's name
  const char* groupAlias;
  const char* digest;
};

constexpr std::array<EcdsaCurve, 3> kCurves = {{
    {SshKeyType::kEcdsaP256, "ecdsa-sha2-nistp256", "nistp256", "prime256v1", "P-256", "SHA256"},
    {SshKeyType::kEcdsaP384, "ecdsa-sha2-nistp384", "nistp384", "secp384r1", "P-384", "SHA384"},
    {SshKeyType::kEcdsaP521, "ecdsa-sha2-nistp521", "nistp521", "secp521r1", "P-521", "SHA512"},
}};

constexpr const char kRsaKeyName[] = "ssh-rsa";
constexpr const char kRsaAlgorithm[] = "rsa-sha2-256";
constexpr const char kRsaDigest[] = "SHA256";
constexpr const char kEd25519Name[] = "ssh-ed25519";
constexpr size_t kEd25519SignatureBytes = 64;
constexpr const char kOpenSshArmour[] = "-----BEGIN OPENSSH PRIVATE KEY-----";

const EcdsaCurve* CurveOf(SshKeyType type) {
  for (const auto& c : kCurves)
    if (c.type == type) return &c;
  return nullptr;
}

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

std::vector<uint8_t> BnBytes(const BIGNUM* bn) {
  std::vector<uint8_t> out(size_t(BN_num_bytes(bn)));
  if (!out.empty()) BN_bn2bin(bn, out.data());
  return out;
}

std::string OpenSslErrorText() {
  unsigned long e = ERR_get_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof(buf));
  return buf;
}

struct PassContext {
  std::string_view passphrase;
  bool asked = false;
};

int PassCallback(char* buf, int size, int /*rwflag*/, void* user) {
  auto* ctx = static_cast<PassContext*>(user);
  ctx->asked = true;
  if (ctx->passphrase.empty() || ctx->passphrase.size() > size_t(size)) return -1;
  std::memcpy(buf, ctx->passphrase.data(), ctx->passphrase.size());
  return int(ctx->passphrase.size());
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                           text.front() == '\n' || text.front() == '\xEF' || text.front() == '\xBB' ||
                           text.front() == '\xBF'))
    text.remove_prefix(1);
  return text;
}

// PEM readers want each armour line at the start of a line; pasted keys
// often come indented or with CR LF line ends.
std::string TrimLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
    // Empty lines stay: encrypted PKCS#1 keys end their headers with one.
    out.append(line);
    out.push_back('\n');
    pos = end + 1;
  }
  return out;
}

Status ReadPemKey(std::string_view original, std::string_view passphrase, std::unique_ptr<SshKey>& out) {
  std::string text = TrimLines(original);
  BIO* bio = BIO_new_mem_buf(text.data(), int(text.size()));
  if (bio == nullptr) return Status(Status::kIo, "private key: out of memory");
  PassContext ctx{passphrase};
  ERR_clear_error();
  EVP_PKEY* pkey = PEM_read_bio_PrivateKey(bio, nullptr, PassCallback, &ctx);
  BIO_free(bio);
  OPENSSL_cleanse(text.data(), text.size());
  if (pkey == nullptr) {
    std::string detail = OpenSslErrorText();
    if (ctx.asked && passphrase.empty())
      return Status(Status::kAuthFailed,
                    "private key is encrypted and the endpoint has no password to use as its passphrase");
    if (ctx.asked) return Status(Status::kAuthFailed, "private key: wrong passphrase");
    return Status(Status::kInvalid, "private key: cannot read pem key (" + detail + ")");
  }
  // The decoder takes damaged numbers as they come; a key whose halves do
  // not belong together would only be refused by the server, unexplained.
  EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, pkey, nullptr);
  bool consistent = check != nullptr && EVP_PKEY_pairwise_check(check) == 1;
  EVP_PKEY_CTX_free(check);
  ERR_clear_error();
  if (!consistent) {
    EVP_PKEY_free(pkey);
    return Status(Status::kInvalid, "private key: damaged pem key (private and public parts do not match)");
  }
  return SshKey::FromPkey(pkey, out);
}

}  // namespace

SshKey::~SshKey() { EVP_PKEY_free(pkey_); }

std::string SshBlobKeyType(std::span<const uint8_t> blob) {
  SshWireReader r(blob);
  std::string name;
  if (!r.readString(name)) return {};
  return name;
}

Status SshKey::Read(std::string_view text, std::string_view passphrase, std::unique_ptr<SshKey>& out) {
  out.reset();
  std::string_view body = TrimLeft(text);
  if (body.empty()) return Status(Status::kInvalid, "private key is empty");
  if (text.find(kOpenSshArmour) != std::string_view::npos) return ReadOpenSshKey(text, passphrase, out);
  if (StartsWith(body, "PuTTY-User-Key-File"))
    return Status(Status::kInvalid, "private key: putty keys are not supported; export an openssh key");
  if (StartsWith(body, "ssh-") || StartsWith(body, "ecdsa-sha2-"))
    return Status(Status::kInvalid, "private key: the text is a public key, not a private key");
  if (text.find("-----BEGIN ") == std::string_view::npos)
    return Status(Status::kInvalid, "private key: unrecognised format (expected openssh or pem text)");
  return ReadPemKey(text, passphrase, out);
}

Status SshKey::FromPkey(EVP_PKEY* pkey, std::unique_ptr<SshKey>& out) {
  SshWireWriter w;
  SshKeyType type;
  if (EVP_PKEY_is_a(pkey, "RSA")) {
    BIGNUM* n = nullptr;
    BIGNUM* e = nullptr;
    bool ok = EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_N, &n) == 1 &&
              EVP_PKEY_get_bn_param(pkey, OSSL_PKEY_PARAM_RSA_E, &e) == 1;
    BnPtr np(n), ep(e);
    if (!ok) {
      EVP_PKEY_free(pkey);
      ERR_clear_error();
      return Status(Status::kInvalid, "private key: rsa key without public numbers");
    }
    type = SshKeyType::kRsa;
    w.string(kRsaKeyName);
    w.mpint(BnBytes(e));
    w.mpint(BnBytes(n));
  } else if (EVP_PKEY_is_a(pkey, "EC")) {
    char group[64] = {};
    size_t groupLen = 0;
    const EcdsaCurve* curve = nullptr;
    if (EVP_PKEY_get_utf8_string_param(pkey, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof(group), &groupLen) == 1) {
      for (const auto& c : kCurves)
        if (std::strcmp(group, c.groupName) == 0 || std::strcmp(group, c.groupAlias) == 0) curve = &c;
    }
    if (curve == nullptr) {
      EVP_PKEY_free(pkey);
      ERR_clear_error();
      return Status(Status::kInvalid, std::string("private key: unsupported ecdsa curve ") + group);
    }
    // Keys may carry a compressed point; SSH blobs hold the uncompressed one.
    EVP_PKEY_set_utf8_string_param(pkey, OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "uncompressed");
    uint8_t point[1 + 2 * 66];
    size_t pointLen = 0;
    if (EVP_PKEY_get_octet_string_param(pkey, OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, point, sizeof(point), &pointLen) !=
        1) {
      EVP_PKEY_free(pkey);
      ERR_clear_error();
      return Status(Status::kInvalid, "private key: ecdsa key without public point");
    }
    type = curve->type;
    w.string(curve->keyName);
    w.string(curve->curveName);
    w.string(std::span<const uint8_t>(point, pointLen));
  } else if (EVP_PKEY_is_a(pkey, "ED25519")) {
    uint8_t pub[32];
    size_t pubLen = sizeof(pub);
    if (EVP_PKEY_get_raw_public_key(pkey, pub, &pubLen) != 1 || pubLen != sizeof(pub)) {
      EVP_PKEY_free(pkey);
      ERR_clear_error();
      return Status(Status::kInvalid, "private key: ed25519 key without public part");
    }
    type = SshKeyType::kEd25519;
    w.string(kEd25519Name);
    w.string(std::span<const uint8_t>(pub, pubLen));
  } else {
    std::string name = EVP_PKEY_get0_type_name(pkey) ? EVP_PKEY_get0_type_name(pkey) : "unknown";
    EVP_PKEY_free(pkey);
    return Status(Status::kInvalid, "private key: unsupported key type " + name);
  }
  ERR_clear_error();
  out.reset(new SshKey(type, pkey, w.take()));
  return Status();
}

std::string SshKey::algorithm() const {
  if (type_ == SshKeyType::kRsa) return kRsaAlgorithm;
  if (type_ == SshKeyType::kEd25519) return kEd25519Name;
  return CurveOf(type_)->keyName;
}

std::vector<uint8_t> SshKey::authBlob() const {
  SshWireReader r(publicBlob_);
  std::span<const uint8_t> name;
  r.readString(name);
  SshWireWriter w;
  w.string(algorithm());
  w.raw(r.rest());
  return w.take();
}

std::string SshKey::publicKeyText() const { return SshBlobKeyType(publicBlob_) + " " + vx::Base64Encode(publicBlob_); }

Status SshKey::sign(std::span<const uint8_t> data, std::vector<uint8_t>& out) const {
  out.clear();
  const char* digest = nullptr;
  if (type_ == SshKeyType::kRsa) digest = kRsaDigest;
  else if (type_ != SshKeyType::kEd25519) digest = CurveOf(type_)->digest;

  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_MD* md = digest ? EVP_MD_fetch(nullptr, digest, nullptr) : nullptr;
  size_t len = 0;
  std::vector<uint8_t> raw;
  bool ok = ctx != nullptr && (digest == nullptr || md != nullptr) &&
            EVP_DigestSignInit_ex(ctx, nullptr, digest, nullptr, nullptr, pkey_, nullptr) == 1 &&
            EVP_DigestSign(ctx, nullptr, &len, data.data(), data.size()) == 1;
  if (ok) {
    raw.resize(len);
    ok = EVP_DigestSign(ctx, raw.data(), &len, data.data(), data.size()) == 1;
    raw.resize(len);
  }
  EVP_MD_free(md);
  EVP_MD_CTX_free(ctx);
  if (!ok) return Status(Status::kIo, "sign with private key: " + OpenSslErrorText());

  if (type_ == SshKeyType::kRsa || type_ == SshKeyType::kEd25519) {
    out = std::move(raw);
    return Status();
  }
  // ECDSA: OpenSSL gives DER; SSH wants the two numbers as mpints.
  const uint8_t* p = raw.data();
  ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, long(raw.size()));
  if (sig == nullptr) return Status(Status::kIo, "sign with private key: " + OpenSslErrorText());
  SshWireWriter w;
  w.mpint(BnBytes(ECDSA_SIG_get0_r(sig)));
  w.mpint(BnBytes(ECDSA_SIG_get0_s(sig)));
  ECDSA_SIG_free(sig);
  out = w.take();
  return Status();
}

bool SshKey::verify(std::span<const uint8_t> data, std::span<const uint8_t> signature) const {
  std::vector<uint8_t> raw;
  const char* digest = nullptr;
  if (type_ == SshKeyType::kRsa) {
    digest = kRsaDigest;
    raw.assign(signature.begin(), signature.end());
  } else if (type_ == SshKeyType::kEd25519) {
    if (signature.size() != kEd25519SignatureBytes) return false;
    raw.assign(signature.begin(), signature.end());
  } else {
    digest = CurveOf(type_)->digest;
    SshWireReader r(signature);
    std::span<const uint8_t> rb, sb;
    if (!r.readMpint(rb) || !r.readMpint(sb) || r.remaining() != 0) return false;
    ECDSA_SIG* sig = ECDSA_SIG_new();
    BIGNUM* rn = BN_bin2bn(rb.data(), int(rb.size()), nullptr);
    BIGNUM* sn = BN_bin2bn(sb.data(), int(sb.size()), nullptr);
    if (sig == nullptr || rn == nullptr || sn == nullptr || ECDSA_SIG_set0(sig, rn, sn) != 1) {
      BN_free(rn);
      BN_free(sn);
      ECDSA_SIG_free(sig);
      return false;
    }
    int derLen = i2d_ECDSA_SIG(sig, nullptr);
    if (derLen > 0) {
      raw.resize(size_t(derLen));
      uint8_t* p = raw.data();
      i2d_ECDSA_SIG(sig, &p);
    }
    ECDSA_SIG_free(sig);
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx != nullptr &&
            EVP_DigestVerifyInit_ex(ctx, nullptr, digest, nullptr, nullptr, pkey_, nullptr) == 1 &&
            EVP_DigestVerify(ctx, raw.data(), raw.size(), data.data(), data.size()) == 1;
  EVP_MD_CTX_free(ctx);
  ERR_clear_error();
  return ok;
}

}  // namespace tarn
