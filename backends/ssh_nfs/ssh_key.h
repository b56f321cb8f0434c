// A user's private key for SSH public-key authentication, read from the
// endpoint's key text and able to sign the authentication request itself,
// so that RSA keys sign with rsa-sha2-256 (servers refuse SHA-1) whatever the
// SSH library would do on its own.
//
// Formats: OpenSSH "openssh-key-v1" (Ed25519, ECDSA P-256/384/521, RSA;
// encrypted with bcrypt and aes*-ctr/cbc) and PEM: PKCS#1 RSA, SEC1 EC and
// PKCS#8, plain or encrypted. The endpoint carries no separate passphrase:
// its password is the key's passphrase when the key is encrypted, and is
// ignored for an unencrypted key.
//
// One connection owns its key (std::unique_ptr). After Read the object is
// immutable; its const members may be called from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/status.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace tarn {

enum class SshKeyType : uint32_t { kRsa, kEcdsaP256, kEcdsaP384, kEcdsaP521, kEd25519 };

class SshKey {
 public:
  ~SshKey();
  SshKey(const SshKey&) = delete;
  SshKey& operator=(const SshKey&) = delete;

  // Reads a private key. Failures: invalid (10) for text that is no key, a
  // damaged key or an unsupported type; auth-failed (4) for an encrypted key
  // without passphrase or with a wrong one.
  static Status Read(std::string_view text, std::string_view passphrase, std::unique_ptr<SshKey>& out);

  SshKeyType type() const { return type_; }
  // The signature algorithm: "rsa-sha2-256", "ecdsa-sha2-nistp256", "ssh-ed25519", ...
  std::string algorithm() const;
  // The public key blob as authorized_keys lists it ("ssh-rsa" for RSA).
  const std::vector<uint8_t>& publicBlob() const { return publicBlob_; }
  // The blob for the authentication request: the public blob with its name
  // field replaced by algorithm(). The SSH library takes the request's
  // algorithm from that field, and the server still matches the key.
  std::vector<uint8_t> authBlob() const;
  // "<type> <base64>" as one authorized_keys line without comment.
  std::string publicKeyText() const;

  // The bare signature over `data` that the SSH library wraps itself: the
  // PKCS#1 v1.5 bytes for RSA, mpint r and mpint s for ECDSA, the 64 bytes
  // for Ed25519.
  Status sign(std::span<const uint8_t> data, std::vector<uint8_t>& out) const;
  // Checks a signature in the form sign() makes.
  bool verify(std::span<const uint8_t> data, std::span<const uint8_t> signature) const;

  // Takes ownership of `pkey`; builds the public blob. Used by the readers.
  static Status FromPkey(EVP_PKEY* pkey, std::unique_ptr<SshKey>& out);

 private:
  SshKey(SshKeyType type, EVP_PKEY* pkey, std::vector<uint8_t> publicBlob)
      : type_(type), pkey_(pkey), publicBlob_(std::move(publicBlob)) {}

  SshKeyType type_;
  EVP_PKEY* pkey_;
  std::vector<uint8_t> publicBlob_;
};

// The name field of a public key blob ("ssh-ed25519"), empty when the blob
// is malformed.
std::string SshBlobKeyType(std::span<const uint8_t> blob);

// Reader of the OpenSSH "openssh-key-v1" format, used by SshKey::Read for
// text in "-----BEGIN OPENSSH PRIVATE KEY-----" armour.
Status ReadOpenSshKey(std::string_view text, std::string_view passphrase, std::unique_ptr<SshKey>& out);

// bcrypt_pbkdf as OpenSSH derives the cipher key and IV of an encrypted key.
// False when rounds is 0 or an argument is empty.
bool BcryptPbkdf(std::string_view password, std::span<const uint8_t> salt, uint32_t rounds,
                 std::span<uint8_t> out);

}  // namespace tarn
