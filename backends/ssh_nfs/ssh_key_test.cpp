// The private-key reader and signer: every format ssh-keygen writes, and
// hostile or garbled key text, which must give a clear error and never crash.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>

#include "backends/ssh_nfs/ssh_key.h"
#include "backends/ssh_nfs/ssh_key_wire.h"
#include "foundation/codec.h"
#include "foundation/file_util.h"
#include "foundation/hash.h"

namespace tarn {
namespace {

constexpr char kPassphrase[] = "correct horse";

std::string ReadText(const std::filesystem::path& p) {
  std::string text;
  EXPECT_TRUE(vx::ReadWholeFile(p.string(), text)) << p;
  return text;
}

// "type base64" of a .pub line, without the comment.
std::string PublicLine(const std::filesystem::path& p) {
  std::istringstream in(ReadText(p));
  std::string type, b64;
  in >> type >> b64;
  return type + " " + b64;
}

struct KeySpec {
  const char* name;
  const char* keygenArgs;  // after -t
  bool encrypted;
  SshKeyType type;
  const char* algorithm;
  size_t signatureBytes;  // its exact size; for ECDSA the bound of each of its two mpints
};

const KeySpec kSpecs[] = {
    {"ed25519", "ed25519", false, SshKeyType::kEd25519, "ssh-ed25519", 64},
    {"ecdsa256", "ecdsa -b 256", false, SshKeyType::kEcdsaP256, "ecdsa-sha2-nistp256", 32},
    {"ecdsa384", "ecdsa -b 384", false, SshKeyType::kEcdsaP384, "ecdsa-sha2-nistp384", 48},
    {"ecdsa521", "ecdsa -b 521", false, SshKeyType::kEcdsaP521, "ecdsa-sha2-nistp521", 66},
    {"rsa", "rsa -b 2048", false, SshKeyType::kRsa, "rsa-sha2-256", 256},
    {"rsa_pem", "rsa -b 2048 -m PEM", false, SshKeyType::kRsa, "rsa-sha2-256", 256},
    {"rsa_pkcs8", "rsa -b 2048 -m PKCS8", false, SshKeyType::kRsa, "rsa-sha2-256", 256},
    {"ecdsa_pem", "ecdsa -b 256 -m PEM", false, SshKeyType::kEcdsaP256, "ecdsa-sha2-nistp256", 32},
    {"ecdsa_pkcs8", "ecdsa -b 384 -m PKCS8", false, SshKeyType::kEcdsaP384, "ecdsa-sha2-nistp384", 48},
    {"ed25519_enc", "ed25519", true, SshKeyType::kEd25519, "ssh-ed25519", 64},
    {"ecdsa_enc", "ecdsa -b 256", true, SshKeyType::kEcdsaP256, "ecdsa-sha2-nistp256", 32},
    {"rsa_enc", "rsa -b 2048", true, SshKeyType::kRsa, "rsa-sha2-256", 256},
    {"rsa_pem_enc", "rsa -b 2048 -m PEM", true, SshKeyType::kRsa, "rsa-sha2-256", 256},
    {"ecdsa_pkcs8_enc", "ecdsa -b 256 -m PKCS8", true, SshKeyType::kEcdsaP256, "ecdsa-sha2-nistp256", 32},
};

// Keys are made once per test program by ssh-keygen, the tool users make
// their keys with.
class SshKeyFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarn-sshkey-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    for (const auto& s : kSpecs) {
      std::string cmd = "ssh-keygen -q -t " + std::string(s.keygenArgs) + " -N '" +
                        (s.encrypted ? kPassphrase : "") + "' -C test -f " + (dir_ / s.name).string() +
                        " </dev/null >/dev/null 2>&1";
      ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  static std::string Text(const char* name) { return ReadText(dir_ / name); }
  static std::filesystem::path dir_;
};
std::filesystem::path SshKeyFiles::dir_;

// An unencrypted key is also read as pasted from another system (CRLF line
// ends, blanks around it) with the log-in password given, which it ignores.
TEST_F(SshKeyFiles, EveryFormatReadsSignsAndMatchesItsPublicKey) {
  for (const auto& s : kSpecs) {
    SCOPED_TRACE(s.name);
    std::unique_ptr<SshKey> key;
    Status st = SshKey::Read(Text(s.name), s.encrypted ? kPassphrase : "", key);
    ASSERT_TRUE(st.ok()) << st.toString();
    EXPECT_EQ(key->type(), s.type);
    EXPECT_EQ(key->algorithm(), s.algorithm);
    EXPECT_EQ(key->publicKeyText(), PublicLine(dir_ / (std::string(s.name) + ".pub")));

    std::vector<uint8_t> data = vx::RandomBytes(200), sig;
    ASSERT_TRUE(key->sign(data, sig).ok());
    EXPECT_TRUE(key->verify(data, sig));
    // The bare signature the SSH library wraps: two mpints for ECDSA, the
    // fixed-size bytes otherwise.
    if (s.type != SshKeyType::kEd25519 && s.type != SshKeyType::kRsa) {
      SshWireReader r(sig);
      std::span<const uint8_t> rr, ss;
      ASSERT_TRUE(r.readMpint(rr));
      ASSERT_TRUE(r.readMpint(ss));
      EXPECT_EQ(r.remaining(), 0u);
      EXPECT_LE(rr.size(), s.signatureBytes);
      EXPECT_LE(ss.size(), s.signatureBytes);
    } else {
      EXPECT_EQ(sig.size(), s.signatureBytes);
    }
    data[17] ^= 1;
    EXPECT_FALSE(key->verify(data, sig));

    // The request names the signature algorithm and carries the key itself.
    std::vector<uint8_t> auth = key->authBlob();
    EXPECT_EQ(SshBlobKeyType(auth), key->algorithm());
    EXPECT_EQ(SshBlobKeyType(key->publicBlob()), s.type == SshKeyType::kRsa ? "ssh-rsa" : s.algorithm);
    SshWireReader a(auth), p(key->publicBlob());
    std::span<const uint8_t> n1, n2;
    ASSERT_TRUE(a.readString(n1));
    ASSERT_TRUE(p.readString(n2));
    EXPECT_TRUE(std::ranges::equal(a.rest(), p.rest()));

    if (s.encrypted) continue;
    std::string pasted = "\r\n  ";
    for (char c : Text(s.name)) pasted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::unique_ptr<SshKey> again;
    st = SshKey::Read(pasted + "\r\n", "some login password", again);
    ASSERT_TRUE(st.ok()) << st.toString();
    EXPECT_EQ(again->publicBlob(), key->publicBlob());
  }
}

TEST_F(SshKeyFiles, EncryptedKeysNeedTheRightPassphrase) {
  for (const auto& s : kSpecs) {
    if (!s.encrypted) continue;
    SCOPED_TRACE(s.name);
    std::unique_ptr<SshKey> key;
    Status none = SshKey::Read(Text(s.name), "", key);
    EXPECT_EQ(none.code, Status::kAuthFailed);
    EXPECT_NE(none.message.find("no password"), std::string::npos) << none.message;
    EXPECT_EQ(key, nullptr);
    Status wrong = SshKey::Read(Text(s.name), "wrong horse", key);
    EXPECT_EQ(wrong.code, Status::kAuthFailed) << wrong.toString();
    EXPECT_NE(wrong.message.find("wrong passphrase"), std::string::npos) << wrong.message;
    EXPECT_EQ(key, nullptr);
  }
}

// Decodes the body of an OpenSSH key so that tests can damage it.
std::vector<uint8_t> OpenSshBody(const std::string& text) {
  const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----", end = "-----END OPENSSH PRIVATE KEY-----";
  size_t b = text.find(begin), e = text.find(end);
  std::vector<uint8_t> out;
  vx::Base64Decode(std::string_view(text).substr(b + begin.size(), e - b - begin.size()), out);
  return out;
}

std::string OpenSshText(const std::vector<uint8_t>& body) {
  return "-----BEGIN OPENSSH PRIVATE KEY-----\n" + vx::Base64Encode(body) + "\n-----END OPENSSH PRIVATE KEY-----\n";
}

TEST_F(SshKeyFiles, EveryTruncationOfAnOpenSshKeyFailsCleanly) {
  for (const char* name : {"ed25519", "ecdsa256", "rsa", "ed25519_enc"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> body = OpenSshBody(Text(name));
    ASSERT_GT(body.size(), 100u);
    // Every cut in the header and key, and a sample of the rest.
    for (size_t len = 0; len < body.size(); len += (len < 400 ? 1 : 37)) {
      std::vector<uint8_t> cut(body.begin(), body.begin() + long(len));
      std::unique_ptr<SshKey> key;
      Status st = SshKey::Read(OpenSshText(cut), kPassphrase, key);
      ASSERT_FALSE(st.ok()) << "length " << len;
      EXPECT_TRUE(st.code == Status::kInvalid || st.code == Status::kAuthFailed) << st.toString();
      EXPECT_FALSE(st.message.empty());
      EXPECT_EQ(key, nullptr);
    }
  }
}

TEST_F(SshKeyFiles, FlippedBytesNeverGiveADifferentKey) {
  for (const char* name : {"ed25519", "ecdsa256", "rsa"}) {
    SCOPED_TRACE(name);
    std::unique_ptr<SshKey> original;
    ASSERT_TRUE(SshKey::Read(Text(name), "", original).ok());
    std::vector<uint8_t> body = OpenSshBody(Text(name));
    size_t step = body.size() > 600 ? 7 : 1;
    for (size_t i = 0; i < body.size(); i += step) {
      std::vector<uint8_t> damaged = body;
      damaged[i] ^= 0x5a;
      std::unique_ptr<SshKey> key;
      Status st = SshKey::Read(OpenSshText(damaged), "", key);
      if (!st.ok()) {
        EXPECT_FALSE(st.message.empty());
        continue;
      }
      // Only bytes that carry no key material (the comment) may change
      // without notice; the key read must still be the same key.
      EXPECT_EQ(key->publicBlob(), original->publicBlob()) << "byte " << i;
      std::vector<uint8_t> data = vx::RandomBytes(32), sig;
      ASSERT_TRUE(key->sign(data, sig).ok());
      EXPECT_TRUE(original->verify(data, sig)) << "byte " << i;
    }
  }
}

TEST_F(SshKeyFiles, DamagedPemKeysAreRefusedOrStillTheSameKey) {
  std::unique_ptr<SshKey> original;
  ASSERT_TRUE(SshKey::Read(Text("rsa_pem"), "", original).ok());
  const std::string text = Text("rsa_pem");
  size_t begin = text.find('\n') + 1, end = text.rfind("-----END");
  int refused = 0;
  for (size_t i = begin; i < end; i += 13) {
    if (text[i] == '\n') continue;
    std::string damaged = text;
    damaged[i] = damaged[i] == 'A' ? 'B' : 'A';
    std::unique_ptr<SshKey> key;
    Status st = SshKey::Read(damaged, "", key);
    if (!st.ok()) {
      EXPECT_EQ(st.code, Status::kInvalid) << st.toString();
      ++refused;
      continue;
    }
    std::vector<uint8_t> data = vx::RandomBytes(32), sig;
    ASSERT_TRUE(key->sign(data, sig).ok());
    EXPECT_TRUE(key->verify(data, sig)) << "offset " << i;
  }
  EXPECT_GT(refused, 0);
}

const std::vector<uint8_t> kOpenSshMagic = {'o', 'p', 'e', 'n', 's', 's', 'h', '-', 'k', 'e', 'y', '-', 'v', '1', 0};

// The "openssh-key-v1" header up to its key count; the keys follow.
SshWireWriter OpenSshHeader(std::string_view cipher, std::string_view kdf, std::span<const uint8_t> kdfOptions,
                            uint32_t keys) {
  SshWireWriter w;
  w.raw(kOpenSshMagic);
  w.string(cipher);
  w.string(kdf);
  w.string(kdfOptions);
  w.u32(keys);
  return w;
}

TEST(SshKeyRead, HostileTextGivesAClearError) {
  std::vector<uint8_t> hugeLength = kOpenSshMagic;  // claims a 4 GiB cipher name
  hugeLength.insert(hugeLength.end(), {0xff, 0xff, 0xff, 0xff, 'n', 'o', 'n', 'e'});
  SshWireWriter cipher = OpenSshHeader("3des-cbc", "bcrypt", {}, 1);
  cipher.string("");
  cipher.string("");
  // Encrypted with an absurd bcrypt round count.
  SshWireWriter kdf, edPub;
  kdf.string(std::vector<uint8_t>(16, 1));
  kdf.u32(1000000);
  edPub.string("ssh-ed25519");
  edPub.string(std::vector<uint8_t>(32, 2));
  SshWireWriter rounds = OpenSshHeader("aes256-ctr", "bcrypt", kdf.bytes(), 1);
  rounds.string(edPub.bytes());
  rounds.string(std::vector<uint8_t>(32, 3));

  const struct {
    const char* what;
    std::string text;
    const char* messagePart;
  } cases[] = {
      {"openssh absurd bcrypt rounds", OpenSshText(rounds.bytes()), "1000000 bcrypt rounds"},
      {"empty", "", "empty"},
      {"blanks", " \n\t\r\n", "empty"},
      {"public key", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB3 user@host", "public key"},
      {"putty", "PuTTY-User-Key-File-3: ssh-ed25519\n", "putty"},
      {"random text", "hello world, not a key", "unrecognised"},
      {"pem garbage", "-----BEGIN RSA PRIVATE KEY-----\nAAAA\n-----END RSA PRIVATE KEY-----\n", "cannot read pem key"},
      {"pem no end", "-----BEGIN PRIVATE KEY-----\nMIIBVQIBADANBgkqhkiG9w0BAQEFAAS\n", "cannot read pem key"},
      {"openssh no end", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEA\n", "armour"},
      {"openssh bad base64", "-----BEGIN OPENSSH PRIVATE KEY-----\n!!!!\n-----END OPENSSH PRIVATE KEY-----", "base64"},
      {"openssh wrong magic", OpenSshText(std::vector<uint8_t>(300, 0xff)), "magic"},
      {"openssh magic only", OpenSshText(kOpenSshMagic), "short header"},
      {"openssh huge length", OpenSshText(hugeLength), "short header"},
      {"openssh two keys", OpenSshText(OpenSshHeader("none", "none", {}, 2).bytes()), "2 keys"},
      {"openssh unknown cipher", OpenSshText(cipher.bytes()), "bad public key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SshKey> key;
    Status st = SshKey::Read(c.text, "pw", key);
    EXPECT_EQ(st.code, Status::kInvalid) << st.toString();
    EXPECT_NE(st.message.find(c.messagePart), std::string::npos) << st.message;
    EXPECT_EQ(key, nullptr);
  }
}

// An unencrypted OpenSSH key around a private section that opens with the
// check numbers `check1` and `check2`, followed by what `fill` writes, padded
// to whole blocks unless `pad` is false.
std::string HandMadeKey(const std::vector<uint8_t>& publicBlob, uint32_t check1, uint32_t check2,
                        const std::function<void(SshWireWriter&)>& fill, bool pad = true) {
  SshWireWriter section;
  section.u32(check1);
  section.u32(check2);
  fill(section);
  std::vector<uint8_t> priv = section.take();
  for (uint8_t i = 1; pad && priv.size() % 8 != 0; ++i) priv.push_back(i);
  if (!pad) priv.push_back(1);
  SshWireWriter w = OpenSshHeader("none", "none", {}, 1);
  w.string(publicBlob);
  w.string(priv);
  return OpenSshText(w.take());
}

TEST(SshKeyRead, HandMadeInconsistentKeysAreRefused) {
  std::vector<uint8_t> seed(32, 7), pub(32, 9);
  SshWireWriter edBlob;
  edBlob.string("ssh-ed25519");
  edBlob.string(pub);
  // n = 3233 (61 * 53) with p and q of another modulus.
  SshWireWriter rsaBlob;
  rsaBlob.string("ssh-rsa");
  rsaBlob.mpint(std::vector<uint8_t>{0x11});
  rsaBlob.mpint(std::vector<uint8_t>{0x0c, 0xa1});
  auto edKey = [&](const std::vector<uint8_t>& priv) {
    return [&, priv](SshWireWriter& w) {
      w.string("ssh-ed25519");
      w.string(pub);
      w.string(priv);
      w.string("comment");
    };
  };
  std::vector<uint8_t> seedAndPub = seed;
  seedAndPub.insert(seedAndPub.end(), pub.begin(), pub.end());

  struct Case {
    const char* what;
    std::string text;
    const char* messagePart;
  };
  const Case cases[] = {
      {"check numbers differ", HandMadeKey(edBlob.bytes(), 1, 2, [](SshWireWriter&) {}), "check numbers"},
      {"type differs from public", HandMadeKey(edBlob.bytes(), 5, 5, [](SshWireWriter& w) { w.string("ssh-rsa"); }),
       "differs"},
      {"public key not matching seed", HandMadeKey(edBlob.bytes(), 5, 5, edKey(seedAndPub)), "do not match"},
      {"short ed25519 private part", HandMadeKey(edBlob.bytes(), 5, 5, edKey(seed)), "sizes"},
      {"not whole blocks", HandMadeKey(edBlob.bytes(), 5, 5, [](SshWireWriter& w) { w.u32(0); }, false),
       "whole blocks"},
      {"rsa primes of another modulus",
       HandMadeKey(rsaBlob.bytes(), 3, 3,
                   [](SshWireWriter& w) {
                     w.string("ssh-rsa");
                     for (std::vector<uint8_t> v : {std::vector<uint8_t>{0x0c, 0xa1}, {0x11}, {0x0a, 0xc1}, {0x26},
                                                    {0x43}, {0x47}})  // n e d iqmp p=67 q=71
                       w.mpint(v);
                     w.string("c");
                   }),
       "inconsistent rsa key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SshKey> key;
    Status st = SshKey::Read(c.text, "", key);
    EXPECT_EQ(st.code, Status::kInvalid) << st.toString();
    EXPECT_NE(st.message.find(c.messagePart), std::string::npos) << st.message;
    EXPECT_EQ(key, nullptr);
  }
}

TEST(SshWire, ReaderStopsAtTheEndOfUntrustedInput) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool stringOk;
    size_t stringSize;
  } cases[] = {
      {"empty", {}, false, 0},
      {"short length", {0, 0, 1}, false, 0},
      {"length past end", {0, 0, 0, 5, 'a', 'b'}, false, 0},
      {"huge length", {0xff, 0xff, 0xff, 0xff, 'a'}, false, 0},
      {"empty string", {0, 0, 0, 0}, true, 0},
      {"exact", {0, 0, 0, 2, 'h', 'i'}, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SshWireReader r(c.bytes);
    std::span<const uint8_t> s;
    EXPECT_EQ(r.readString(s), c.stringOk);
    if (c.stringOk) {
      EXPECT_EQ(s.size(), c.stringSize);
    }
    EXPECT_EQ(r.failed(), !c.stringOk);
    uint32_t v;
    if (!c.stringOk) {
      EXPECT_FALSE(r.readU32(v));  // a failed reader stays failed
    }
  }
}

TEST(SshWire, MpintsAreMinimalAndPositive) {
  struct Case {
    std::vector<uint8_t> magnitude;
    std::vector<uint8_t> encoded;
  } cases[] = {
      {{}, {0, 0, 0, 0}},
      {{0, 0}, {0, 0, 0, 0}},
      {{0x7f}, {0, 0, 0, 1, 0x7f}},
      {{0x80}, {0, 0, 0, 2, 0, 0x80}},
      {{0, 0x01, 0x02}, {0, 0, 0, 2, 1, 2}},
  };
  for (const auto& c : cases) {
    SshWireWriter w;
    w.mpint(c.magnitude);
    EXPECT_EQ(w.bytes(), c.encoded);
    SshWireReader r(w.bytes());
    std::span<const uint8_t> back;
    ASSERT_TRUE(r.readMpint(back));
    std::vector<uint8_t> expect = c.magnitude;
    while (!expect.empty() && expect.front() == 0) expect.erase(expect.begin());
    EXPECT_TRUE(std::ranges::equal(back, expect));
  }
  std::vector<uint8_t> negative = {0, 0, 0, 1, 0x80};
  SshWireReader r(negative);
  std::span<const uint8_t> out;
  EXPECT_FALSE(r.readMpint(out));
}

// Its output is proven by the encrypted keys ssh-keygen wrote; here only the
// arguments a hostile key file may carry.
TEST(BcryptPbkdf, RefusesDegenerateArguments) {
  std::vector<uint8_t> salt = {1, 2, 3, 4, 5, 6, 7, 8}, key(48);
  EXPECT_FALSE(BcryptPbkdf("pw", salt, 0, key));
  EXPECT_FALSE(BcryptPbkdf("", salt, 4, key));
  EXPECT_FALSE(BcryptPbkdf("pw", {}, 4, key));
  EXPECT_FALSE(BcryptPbkdf("pw", salt, 4, std::span<uint8_t>()));
  EXPECT_TRUE(BcryptPbkdf("pw", salt, 4, key));
}

}  // namespace
}  // namespace tarn
