// Connecting to the OpenSSH test server: every authentication method and
// key kind, refused credentials, unreachable and silent servers, and a
// connection that drops under a running back-end.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "backends/ssh_nfs/sftp_backend.h"
#include "backends/ssh_nfs/sftp_test_server.h"
#include "engine/connection_pool.h"
#include "testing/log_capture.h"
#include "testing/tcp_relay.h"

namespace tarn {
namespace {

using sftp_test::Env;
using sftp_test::FileText;
using sftp_test::ServerEndpoint;

class SftpAuth : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sftp_test::ServerConfigured()); }
};

TEST_F(SftpAuth, EveryMethodAndKeyKindLogsInAndWrongCredentialsAreRefused) {
  const std::string password = Env("SFTP_PASSWORD"), passphrase = Env("SFTP_KEY_PASSPHRASE");
  auto key = [](const char* var) { return FileText(Env(var)); };
  struct Case {
    const char* what;
    const char* portVar;
    std::string password;  // of the log-in, or the key's passphrase
    std::string key;
    int32_t code;
    const char* messagePart;
  };
  const Case cases[] = {
      {"password", "SFTP_PORT", password, "", Status::kOk, ""},
      {"keyboard-interactive", "SFTP_KBD_PORT", password, "", Status::kOk, ""},
      {"ed25519 openssh", "SFTP_PORT", "", key("SFTP_KEY_ED25519"), Status::kOk, ""},
      {"ecdsa p-256 openssh", "SFTP_PORT", "", key("SFTP_KEY_ECDSA"), Status::kOk, ""},
      {"ecdsa p-384 openssh", "SFTP_PORT", "", key("SFTP_KEY_ECDSA384"), Status::kOk, ""},
      {"ecdsa p-521 openssh", "SFTP_PORT", "", key("SFTP_KEY_ECDSA521"), Status::kOk, ""},
      {"rsa openssh", "SFTP_PORT", "", key("SFTP_KEY_RSA"), Status::kOk, ""},
      {"rsa pem", "SFTP_PORT", "", key("SFTP_KEY_RSA_PEM"), Status::kOk, ""},
      {"ecdsa pkcs8", "SFTP_PORT", "", key("SFTP_KEY_ECDSA_PKCS8"), Status::kOk, ""},
      {"ed25519 encrypted", "SFTP_PORT", passphrase, key("SFTP_KEY_ED25519_ENC"), Status::kOk, ""},
      {"rsa openssh encrypted", "SFTP_PORT", passphrase, key("SFTP_KEY_RSA_ENC"), Status::kOk, ""},
      {"rsa pem encrypted", "SFTP_PORT", passphrase, key("SFTP_KEY_RSA_PEM_ENC"), Status::kOk, ""},
      {"wrong password", "SFTP_PORT", "not-the-password", "", Status::kAuthFailed, "refused the password"},
      {"wrong keyboard-interactive password", "SFTP_KBD_PORT", "not-the-password", "", Status::kAuthFailed,
       "keyboard-interactive"},
      {"key not in authorized_keys", "SFTP_PORT", "", key("SFTP_KEY_UNLISTED"), Status::kAuthFailed,
       "refused the ssh-ed25519 key"},
      {"wrong passphrase", "SFTP_PORT", "wrong", key("SFTP_KEY_ED25519_ENC"), Status::kAuthFailed, "wrong passphrase"},
      {"no passphrase for an encrypted key", "SFTP_PORT", "", key("SFTP_KEY_RSA_ENC"), Status::kAuthFailed,
       "no password"},
      {"no credentials", "SFTP_PORT", "", "", Status::kAuthFailed, "no password or private key"},
      {"garbled key", "SFTP_PORT", "", "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----",
       Status::kInvalid, "private key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndpointConfig cfg = ServerEndpoint();
    cfg.port = uint32_t(std::atoi(Env(c.portVar).c_str()));
    cfg.password = c.password;
    cfg.privateKey = c.key;
    SftpBackend b(cfg);
    Status st = b.connect();
    EXPECT_EQ(st.code, c.code) << st.toString();
    EXPECT_NE(st.message.find(c.messagePart), std::string::npos) << st.message;
    EXPECT_EQ(b.isConnected(), st.ok());
    std::vector<DirEntry> entries;
    EXPECT_EQ(b.list("/", entries).code, st.ok() ? Status::kOk : Status::kNetwork);
    EXPECT_EQ(b.ping().code, st.ok() ? Status::kOk : Status::kNetwork);
  }
}

// A listening socket on the loopback address that never says a word. With
// `fillers`, a queue of one is filled first, so that further connection
// attempts are dropped and never accepted.
class SilentServer {
 public:
  explicit SilentServer(int fillers = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    EXPECT_EQ(::listen(fd_, fillers > 0 ? 0 : 4), 0);
    socklen_t len = sizeof(a);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    for (int i = 0; i < fillers; ++i) {
      fillers_.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
      ::connect(fillers_.back(), reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }
  }
  ~SilentServer() {
    for (int f : fillers_) ::close(f);
    ::close(fd_);
  }
  uint32_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint32_t port_ = 0;
  std::vector<int> fillers_;
};

TEST_F(SftpAuth, UnreachableSilentOrMisconfiguredEndpointsFailWithTheirCodes) {
  SilentServer silent, full(4);
  uint32_t closedPort;
  {
    SilentServer gone;  // a port that was free a moment ago and is closed now
    closedPort = gone.port();
  }
  SftpBackend admin(ServerEndpoint());
  ASSERT_TRUE(admin.connect().ok());
  const std::string file = "/root-file-" + std::to_string(::getpid());
  ASSERT_TRUE(admin.create(file).ok());
  struct Case {
    const char* what;
    std::function<void(EndpointConfig&)> change;
    int32_t code;
    const char* messagePart;
  };
  const Case cases[] = {
      {"closed port", [&](EndpointConfig& c) { c.port = closedPort; }, Status::kNetwork, "connect 127.0.0.1"},
      {"server that never answers",
       [&](EndpointConfig& c) {
         c.port = silent.port();
         c.ioTimeoutMs = 300;
       },
       Status::kTimeout, "ssh handshake"},
      {"server that never accepts",
       [&](EndpointConfig& c) {
         c.port = full.port();
         c.connectTimeoutMs = 300;
       },
       Status::kTimeout, "no answer within 300 ms"},
      {"empty host", [](EndpointConfig& c) { c.host.clear(); }, Status::kInvalid, "host is empty"},
      {"port out of range", [](EndpointConfig& c) { c.port = 70000; }, Status::kInvalid, "port out of range"},
      {"missing root", [](EndpointConfig& c) { c.root += "/no-such-folder"; }, Status::kNotFound, "root folder"},
      {"root that is a file", [&](EndpointConfig& c) { c.root += file; }, Status::kNotDirectory, "is not a folder"},
      {"empty user", [](EndpointConfig& c) { c.user.clear(); }, Status::kInvalid, "user is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EndpointConfig cfg = ServerEndpoint();
    c.change(cfg);
    SftpBackend b(cfg);
    Status st = b.connect();
    EXPECT_EQ(st.code, c.code) << st.toString();
    EXPECT_NE(st.message.find(c.messagePart), std::string::npos) << st.message;
    EXPECT_FALSE(b.isConnected());
  }
  EXPECT_TRUE(admin.remove(file, false).ok());
}

// The connection breaks under open streams, cut or silent: the call in
// progress fails in a way a retry may cure, the streams fail after it, and a
// reconnect finds that the abandoned upload changed nothing.
// A server with only an RSA host key offers only the SHA-2 signatures that
// the SSH library cannot check: the user hears why, and no retry asks again.
TEST_F(SftpAuth, ServerWithOnlyAnRsaHostKeyIsRefusedWithItsReason) {
  sftp_test::RsaOnlySshd server;
  EndpointConfig cfg = ServerEndpoint();
  cfg.port = server.port();
  ConnectionPool pool([cfg] { return MakeSftpBackend(cfg); }, 1);
  RetryPolicy policy;
  policy.maxAttempts = 3;
  policy.baseDelayMs = 10;
  policy.maxDelayMs = 50;
  Status st = pool.run(policy, nullptr, "stat", [](IBackend& b) {
    RemoteAttr a;
    return b.stat("/", a);
  });
  EXPECT_EQ(st.toString(),
            "unsupported: ssh handshake with 127.0.0.1:" + std::to_string(server.port()) +
                ": the server offers only RSA host keys (rsa-sha2-512, rsa-sha2-256), which this build cannot verify: "
                "its SSH library checks RSA host keys with SHA-1 only; an Ed25519 or ECDSA host key on the server is "
                "accepted");
  EXPECT_EQ(server.connections(), 2) << "one handshake and one look at the offer, no retry";
}

TEST_F(SftpAuth, BrokenConnectionFailsRetryablyAndReconnectRecovers) {
  tarn::testing::TcpRelay relay(ServerEndpoint().port);
  EndpointConfig cfg = ServerEndpoint();
  cfg.root += "/" + sftp_test::MakeTestFolder();
  cfg.port = relay.port();
  cfg.ioTimeoutMs = 2000;  // short, yet long enough for a log-in on a busy machine
  SftpBackend b(cfg);
  ASSERT_TRUE(b.connect().ok());
  const std::vector<uint8_t> data(100000, 0x42);
  ASSERT_TRUE(b.create("/drop").ok());
  ASSERT_TRUE(b.writeAt("/drop", 0, data.data(), data.size()).ok());
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "cut");
    std::unique_ptr<IReadStream> reader;
    ASSERT_TRUE(b.openRead("/drop", 0, reader).ok());
    std::unique_ptr<IWriteStream> writer;
    ASSERT_TRUE(b.openWrite("/drop", 0, 10, writer).ok());
    if (silent) {
      relay.pause(true);
    } else {
      ASSERT_GE(sftp_test::DropConnectionsTo(relay.port()), 1);
    }

    RemoteAttr attr;
    Status st = b.stat("/drop", attr);
    EXPECT_EQ(st.code, silent ? Status::kTimeout : Status::kNetwork) << st.toString();
    EXPECT_TRUE(st.retryable());
    EXPECT_FALSE(b.isConnected());
    EXPECT_EQ(b.ping().code, Status::kNetwork);
    uint8_t buf[16];
    uint64_t got = 0;
    EXPECT_EQ(reader->read(buf, sizeof(buf), got).code, Status::kNetwork);
    b.disconnect();
    EXPECT_EQ(reader->read(buf, sizeof(buf), got).code, Status::kNetwork);
    EXPECT_EQ(writer->write(buf, 10).code, Status::kNetwork);
    reader.reset();
    writer.reset();
    relay.pause(false);

    ASSERT_TRUE(b.connect().ok());
    ASSERT_TRUE(b.stat("/drop", attr).ok());
    EXPECT_EQ(attr.size, data.size());
    std::vector<DirEntry> entries;
    ASSERT_TRUE(b.list("/", entries).ok());
    EXPECT_EQ(entries.size(), 1u) << "a work file left behind";
  }
}

TEST_F(SftpAuth, DisconnectFromAFrozenServerDoesNotWait) {
  // An hour of I/O time-out: any wait on the server outlasts the test's
  // own limit.
  tarn::testing::TcpRelay relay(ServerEndpoint().port);
  EndpointConfig cfg = ServerEndpoint();
  cfg.root += "/" + sftp_test::MakeTestFolder();
  cfg.port = relay.port();
  cfg.ioTimeoutMs = 3600 * 1000;
  SftpBackend b(cfg);
  ASSERT_TRUE(b.connect().ok());
  ASSERT_TRUE(b.create("/f").ok());
  std::unique_ptr<IReadStream> reader;
  ASSERT_TRUE(b.openRead("/f", 0, reader).ok());
  std::unique_ptr<IWriteStream> writer;
  ASSERT_TRUE(b.openWrite("/g", 0, 1, writer).ok());
  relay.pause(true);
  b.disconnect();  // open handles, channel and session
  EXPECT_FALSE(b.isConnected());
  reader.reset();
  writer.reset();

  // The pool disconnects idle connections under its lock as it closes.
  RetryPolicy policy;
  policy.maxAttempts = 1;
  relay.pause(false);
  {
    ConnectionPool pool([cfg] { return MakeSftpBackend(cfg); }, 1);
    ASSERT_TRUE(pool.run(policy, nullptr, "stat", [](IBackend& pooled) {
                      RemoteAttr a;
                      return pooled.stat("/", a);
                    }).ok());
    relay.pause(true);
  }
  relay.pause(false);
  ASSERT_TRUE(b.connect().ok());
  std::vector<DirEntry> entries;
  ASSERT_TRUE(b.list("/", entries).ok());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "f");
}

TEST_F(SftpAuth, PingSendsAnSshKeepaliveAfterAQuietInterval) {
  tarn::testing::TcpRelay relay(ServerEndpoint().port);
  EndpointConfig cfg = ServerEndpoint();
  cfg.port = relay.port();
  cfg.keepaliveSec = 1;  // the library's shortest interval is 2 s
  SftpBackend b(cfg);
  ASSERT_TRUE(b.connect().ok());
  uint64_t sent[2];
  for (int i = 0; i < 2; ++i) {
    // The library counts the quiet interval on the wall clock in whole
    // seconds; nothing but waiting makes one pass.
    if (i == 1) std::this_thread::sleep_for(std::chrono::seconds(3));
    uint64_t before = relay.bytesFromClient();
    ASSERT_TRUE(b.ping().ok());
    sent[i] = relay.bytesFromClient() - before;
  }
  // Both pings look at the root; only the one after the quiet interval
  // carries a keepalive.
  EXPECT_GT(sent[1], sent[0]);
}

TEST_F(SftpAuth, ConnectLogsTheHostKeyHash) {
  test::LogCapture log;
  SftpBackend b(ServerEndpoint());
  ASSERT_TRUE(b.connect().ok());
  // As ssh prints it: "SHA256:", 43 base64 digits, the kind.
  std::string text = log.text();
  size_t at = text.find("host key SHA256:");
  ASSERT_NE(at, std::string::npos) << text;
  const std::string key = b.serverKey();
  EXPECT_EQ(text.substr(at + 9, key.size()), key);
  EXPECT_EQ(key.find(' '), 50u) << key;
  EXPECT_EQ(key.substr(7, 43).find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"),
            std::string::npos)
      << key;
}

TEST_F(SftpAuth, ConnectionPoolReconnectsAfterADroppedConnection) {
  EndpointConfig cfg = ServerEndpoint();
  ConnectionPool pool([cfg] { return MakeSftpBackend(cfg); }, 2);
  RetryPolicy policy;
  policy.maxAttempts = 3;
  policy.baseDelayMs = 10;
  policy.maxDelayMs = 50;
  int calls = 0;
  auto statRoot = [&](IBackend& b) {
    ++calls;
    RemoteAttr a;
    Status st = b.stat("/", a);
    if (st.ok() && !a.isDir()) return Status(Status::kIo, "root is not a folder");
    return st;
  };
  ASSERT_TRUE(pool.run(policy, nullptr, "stat", statRoot).ok());
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(pool.anyConnected());

  ASSERT_GE(sftp_test::DropConnectionsTo(cfg.port), 1);
  calls = 0;
  Status st = pool.run(policy, nullptr, "stat", statRoot);
  EXPECT_TRUE(st.ok()) << st.toString();
  EXPECT_EQ(calls, 2);  // the dropped attempt, then one on the reconnected back-end

  // Keepalive finds a dead idle connection and drops it; the next use reconnects.
  ASSERT_GE(sftp_test::DropConnectionsTo(cfg.port), 1);
  pool.keepalive();
  EXPECT_FALSE(pool.anyConnected());
  calls = 0;
  EXPECT_TRUE(pool.run(policy, nullptr, "stat", statRoot).ok());
  EXPECT_EQ(calls, 1);
}

TEST_F(SftpAuth, ThreadsSharingAPoolEachGetTheirOwnData) {
  EndpointConfig cfg = ServerEndpoint();
  cfg.root += "/" + sftp_test::MakeTestFolder();
  ConnectionPool pool([cfg] { return MakeSftpBackend(cfg); }, 3);
  RetryPolicy policy;
  policy.maxAttempts = 2;
  policy.baseDelayMs = 10;
  constexpr int kThreads = 6, kRounds = 8;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::string name = "/t" + std::to_string(t) + "-" + std::to_string(r);
        std::vector<uint8_t> data(4096 + size_t(t) * 1000 + size_t(r), uint8_t(t * 16 + r));
        Status st = pool.run(policy, nullptr, "upload", [&](IBackend& b) {
          std::unique_ptr<IWriteStream> w;
          Status s = b.openWrite(name, 0, data.size(), w);
          if (s.ok()) s = w->write(data.data(), data.size());
          return s.ok() ? w->finish(nullptr) : s;
        });
        std::vector<uint8_t> back(data.size() + 1);
        uint64_t got = 0;
        if (st.ok())
          st = pool.run(policy, nullptr, "read",
                        [&](IBackend& b) { return b.readRange(name, 0, back.data(), back.size(), got); });
        back.resize(got);
        if (!st.ok() || back != data) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<DirEntry> entries;
  EXPECT_TRUE(pool.run(policy, nullptr, "list", [&](IBackend& b) { return b.list("/", entries); }).ok());
  EXPECT_EQ(entries.size(), size_t(kThreads * kRounds));
}

TEST_F(SftpAuth, StreamsOutlivingTheirBackendReportTheClosedConnection) {
  std::unique_ptr<IReadStream> reader;
  {
    SftpBackend b(ServerEndpoint());
    ASSERT_TRUE(b.connect().ok());
    std::string name = "/outlive-" + std::to_string(::getpid());
    ASSERT_TRUE(b.create(name).ok());
    ASSERT_TRUE(b.openRead(name, 0, reader).ok());
    ASSERT_TRUE(b.remove(name, false).ok());
  }
  uint8_t buf[4];
  uint64_t got = 7;
  EXPECT_EQ(reader->read(buf, sizeof(buf), got).code, Status::kNetwork);
  EXPECT_EQ(got, 0u);
  reader->close();
}

}  // namespace
}  // namespace tarn
