// The console against a real service: ServiceBody runs in this process on a
// machine of its own (TARN_ROOT), and console commands run the built
// executable, as root or as nobody.
#include "cli/console_commands.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "backup/manager/backup_manager.h"
#include "cli/console_commands_test_world.h"
#include "cli/console_runner.h"
#include "cli/terminal.h"
#include "client/service_client.h"
#include "engine/backend_factory.h"
#include "foundation/config_file.h"
#include "foundation/file_util.h"
#include "platform/service_manager.h"
#include "service/service_body.h"
#include "testing/eventually.h"
#include "testing/fake_server_process.h"
#include "testing/gate.h"
#include "testing/memory_backend.h"
#include "testing/remote_tree.h"
#include "testing/temp_dir.h"

namespace tarn::app {
namespace {

using vx::json::Value;

constexpr const char* kNotMounted = "the drive is not mounted";

TEST_F(ConsoleCommandsTest, ConsoleCommands) {
  const std::string notADrive = machine_->file("not-a-drive.json");
  ASSERT_TRUE(vx::WriteFileAtomic(notADrive, std::string("{\"endpoint\": ")));
  const std::string aJob = machine_->file("a-job.json");
  ASSERT_TRUE(vx::WriteFileAtomic(aJob, std::string(R"({"sources":["/srv"],"endpoint":{"host":"sftp://h/x"}})")));
  const std::string noServer = machine_->file("no-server.json");
  ASSERT_TRUE(vx::WriteFileAtomic(noServer, std::string("{\"name\": \"Team\"}")));
  struct Case {
    std::vector<std::string> args;
    bool asNobody;
    const char* password;
    int exitCode;
    std::string output;  // a piece of what it prints
  };
  const Case cases[] = {
      {{"help"}, false, nullptr, kExitOk, "add <share link or URL>"},
      {{"help"}, false, nullptr, kExitOk, "list, set, run, restore and check backups"},
      {{"help"}, false, nullptr, kExitOk, "4 done in part"},
      {{"--version"}, true, nullptr, kExitOk, "tarn 0.3.1\n"},
      {{"run", "--help"}, false, nullptr, kExitOk, "usage: tarn run\n\nRuns the service in the foreground"},
      {{"service", "--help"}, false, nullptr, kExitOk, "usage: tarn service\n"},
      {{"install", "-h"}, false, nullptr, kExitOk, "usage: tarn install\n"},
      {{"run", "now"}, false, nullptr, kExitUsage, "run takes no arguments"},
      {{"run"}, false, nullptr, kExitAlreadyRunning, "the service is already running; it listens on /"},
      {{"add", "--help"}, false, nullptr, kExitOk, "never taken from the command line"},
      {{"add", "--help"}, false, nullptr, kExitOk, "sftp://[user@]server[:port]/folder    SFTP (also ssh://)"},
      {{"add", "notaurl"}, false, nullptr, kExitUsage, "not a share link or URL: notaurl (give https://"},
      {{"help", "offline"}, false, nullptr, kExitOk, "usage: tarn offline DRIVE on|off"},
      {{"help"}, false, nullptr, kExitOk, "\n  mount DRIVE\n"},
      {{"help"}, false, nullptr, kExitOk, "5 the service is already running"},
      {{"help"}, false, nullptr, kExitOk, "a sync after which changes still wait"},
      {{"help"}, false, nullptr, kExitOk, "MOXEL_DEBUG=1 (for the service: DEBUG lines"},
      {{"backup", "help"}, false, nullptr, kExitOk, "130 Ctrl+C in a followed run, restore, check or prune"},
      {{"backup", "restore", "--help"}, false, nullptr, kExitOk, "replaces the files there with the snapshot's"},
      {{"backup", "prune", "--help"}, false, nullptr, kExitOk, "exit code 130: the task goes on"},
      {{"mount", "--foreground", aJob, machine_->path()}, false, nullptr, kExitUsage,
       aJob + " is a backup job, not a drive"},
      {{"status", "--help"}, false, nullptr, kExitOk, "usage: tarn status\n\n"},
      {{"mount", "--help"}, false, nullptr, kExitOk, "\ntarn mount --foreground DRIVE.json FOLDER\n"},
      {{"mount", "--foreground", "--help"}, false, nullptr, kExitOk, "\"endpoint\": {\"host\": "},
      {{"backup", "bogus"}, false, nullptr, kExitUsage, "unknown command: bogus (see \"tarn backup help\")"},
      {{"add", "https://bob:pw@dav.example/files"}, false, nullptr, kExitUsage, "the link holds a password"},
      {{"add", "https://bob@dav.example/files", "--drive", "1"}, false, nullptr, kExitUsage, "not a drive letter: 1"},
      {{"add", "https://bob@dav.example/files", "--drive", "A"}, false, "pw", kExitUsage,
       "not a drive letter: A (give one of D to Z)"},
      {{"add", "--drive", "A"}, false, nullptr, kExitUsage, "not a drive letter: A"},
      {{"add", "--drive", "E"}, false, nullptr, kExitUsage, "give the share link or URL of the drive"},
      {{"remove", "R", "--now"}, false, nullptr, kExitUsage, "unexpected argument: --now"},
      {{"sync"}, false, nullptr, kExitUsage, "give one drive letter or id"},
      // A malformed argument is the arguments' mistake (2), not a drive that is missing (1).
      {{"add", "http://[::1/y"}, false, "pw", kExitUsage, "bad server address in the link: [::1"},
      {{"add", "https://exa mple.com/x"}, false, "pw", kExitUsage, "bad server address in the link: exa mple.com"},
      {{"sync", "--all"}, false, nullptr, kExitUsage, "unexpected argument: --all"},
      {{"unmount", "-a"}, false, nullptr, kExitUsage, "unexpected argument: -a"},
      {{"offline", "--all", "on"}, false, nullptr, kExitUsage, "give a drive and on or off"},
      {{"add", "https://bob@dav.example/files", "--name", "Team", "--drive", "R:"}, false, "pw", kExitOk,
       "added drive R:"},
      {{"add", "https://bob@dav.example/files", "--name", "Mine"}, true, "pw", kExitFailed,
       "managed by an administrator"},
      {{"status"}, true, nullptr, kExitOk, "Team"},
      {{"log", "3"}, true, nullptr, kExitOk, "Team: settings saved"},
      {{"sync", "r"}, false, nullptr, kExitFailed, kNotMounted},
      {{"offline", "R", "maybe"}, false, nullptr, kExitUsage, "give a drive and on or off"},
      {{"log", "many"}, false, nullptr, kExitUsage, "not a line count: many"},
      {{"remove", "R"}, true, nullptr, kExitFailed, "managed by an administrator"},
      {{"remove", "R:"}, false, nullptr, kExitOk, ""},
      {{"sync", "R"}, false, nullptr, kExitFailed, "no drive has the letter R"},
      {{"frobnicate"}, false, nullptr, kExitUsage, "unknown command: frobnicate"},
      {{"mount", "--foreground", notADrive, machine_->path()}, false, nullptr, kExitUsage, notADrive + ": "},
      {{"mount", "--foreground", noServer, machine_->path()}, false, nullptr, kExitUsage, noServer + ": "},
      {{"mount", "--foreground", notADrive + ".missing", machine_->path()}, false, nullptr, kExitFailed,
       "cannot read " + notADrive + ".missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "") + (c.asNobody ? " as nobody" : ""));
    const RunResult r = RunTarn(c.args, c.asNobody, c.password);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
  ServiceStatus status;
  ASSERT_TRUE(RequestStatus(status));
  EXPECT_TRUE(status.mounts.empty());
}

TEST_F(ConsoleCommandsTest, LogReachesTheTerminalWithoutItsControlCharacters) {
  // A line that no logger of ours writes, as an older program might have.
  const std::string raw = "2024-01-01 00:00:00.000 [WARN ] d1: name \x1b]0;owned\x07\x1b[2J\r\n";
  vx::UniqueFd log(::open((LogDir() + "/service.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(log.valid() && vx::WriteAll(log.get(), raw.data(), raw.size()));
  // The service may still be writing its start-up lines.
  const RunResult r = RunTarn({"log", "5"}, true);
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("\n2024-01-01 00:00:00.000 [WARN ] d1: name \\x1b]0;owned\\x07\\x1b[2J\n"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find_first_of("\r\x1b\x07"), std::string::npos) << r.output;
}

// Names are anyone's to choose: on the terminal none of them starts a line
// of its own or turns the letters around it ("invoice<U+202E>txt.exe" would
// read "invoiceexe.txt"), in the drives' list as in the log.
TEST_F(ConsoleCommandsTest, NamesThatEndALineOrTurnTheTextReachTheTerminalEscaped) {
  Value drive;
  ASSERT_TRUE(vx::json::Parse(R"({"drive":"N","name":"invoice\u202etxt.exe",)"
                              R"("endpoint":{"protocol":"memory","host":"mem","root":"/a\u2066b"}})",
                              drive));
  std::string id;
  std::string error;
  ASSERT_TRUE(RequestSetMount(drive, id, error)) << error;
  const std::string raw = "2024-01-01 00:00:00.000 [INFO ] d1: uploaded /x\u2028"
                          "2024-01-01 00:00:00.000 [ERROR] ipc: forged\r\n";
  vx::UniqueFd log(::open((LogDir() + "/service.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  ASSERT_TRUE(log.valid() && vx::WriteAll(log.get(), raw.data(), raw.size()));
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  } cases[] = {
      {{"status"}, "invoice\\xe2\\x80\\xaetxt.exe"},
      {{"status"}, "mem/a\\xe2\\x81\\xa6b"},
      {{"log", "5"}, "/x\\xe2\\x80\\xa82024-01-01 00:00:00.000 [ERROR] ipc: forged\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const RunResult r = RunTarn(c.args, true);
    EXPECT_EQ(r.exitCode, kExitOk) << r.output;
    EXPECT_NE(r.output.find(c.shown), std::string::npos) << r.output;
    for (const char* moving : {"\u2028", "\u202e", "\u2066"}) EXPECT_EQ(r.output.find(moving), std::string::npos);
  }
  ASSERT_TRUE(RequestRemoveMount(id, error)) << error;
}

// The service probes with the secrets it stores; the console probes here,
// without the service.
TEST_F(ConsoleCommandsTest, ProbeOfTheWebDavServer) {
  const std::string url = tarn::testing::RequiredEnv("TARN_DAV_URL");
  const std::string user = tarn::testing::RequiredEnv("TARN_DAV_USER");
  const std::string password = tarn::testing::RequiredEnv("TARN_DAV_PASSWORD");
  Value drive = Value::object();
  Value endpoint = Value::object();
  endpoint.set("host", url);
  endpoint.set("user", user);
  endpoint.set("password", password);
  drive.set("id", "dav");
  drive.set("endpoint", endpoint);
  std::string id;
  std::string error;
  ASSERT_TRUE(RequestSetMount(drive, id, error)) << error;
  endpoint.set("password", "");
  drive.set("endpoint", endpoint);
  std::string summary;
  bool reportOk = false;
  ASSERT_TRUE(RequestProbe(drive, summary, reportOk, error)) << error;
  EXPECT_TRUE(reportOk) << summary;
  EXPECT_NE(summary.find("[ok]"), std::string::npos) << summary;
  ASSERT_TRUE(RequestRemoveMount(id, error)) << error;

  RunResult r = RunTarn({"probe", url, "--user", user}, false, password.c_str());
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("[ok]"), std::string::npos) << r.output;
  r = RunTarn({"probe", "http://127.0.0.1:1/dav"}, true);
  EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
  EXPECT_NE(r.output.find("[FAIL]"), std::string::npos) << r.output;
}

// A server whose TLS certificate this computer does not trust (here: the
// test authority unknown to the console) is named so, not as a refused
// log-in; --insecure takes it as it is, and has nothing to do on http://.
TEST_F(ConsoleCommandsTest, ProbeOfAnUntrustedServerAndInsecure) {
  const std::string url = tarn::testing::RequiredEnv("TARN_DAV_TLS_URL");
  const std::string user = tarn::testing::RequiredEnv("TARN_DAV_USER");
  const std::string password = tarn::testing::RequiredEnv("TARN_DAV_PASSWORD");
  const std::vector<std::pair<std::string, std::string>> untrusting = {{kPasswordVariable, password},
                                                                        {"TARN_CA_FILE", ""}};
  RunResult r = RunConsole(*exe_, {"probe", url, "--user", user}, machine_->path(), untrusting);
  EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
  EXPECT_NE(r.output.find("[FAIL] connect: TLS: send: SSL certificate problem: self-signed certificate (check the "
                          "certificate, or take it unchecked with --insecure"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("invalid"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("auth-failed"), std::string::npos) << r.output;
  r = RunConsole(*exe_, {"probe", url, "--user", user, "--insecure"}, machine_->path(), untrusting);
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  r = RunTarn({"probe", tarn::testing::RequiredEnv("TARN_DAV_URL"), "--insecure"}, false, password.c_str());
  EXPECT_EQ(r.exitCode, kExitUsage) << r.output;
  EXPECT_NE(r.output.find("--insecure is for https:// links only"), std::string::npos) << r.output;
}

// What "ssh-keygen -lf" prints of the key ssh-keyscan shows: the
// fingerprint and the kind in brackets.
std::string SshKeygenPrint(const std::string& port, const char* type) {
  const std::string command =
      "ssh-keyscan -p " + port + " -t " + type + " 127.0.0.1 2>/dev/null | ssh-keygen -l -f - 2>/dev/null";
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buf[1024];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  const size_t at = out.find("SHA256:");
  const size_t kind = out.rfind(" (");
  if (at == std::string::npos || kind == std::string::npos) return "<" + out + ">";
  return out.substr(at, out.find(' ', at) - at) + out.substr(kind, out.find(')', kind) - kind + 1);
}

// Adding an SFTP drive shows the host key the server presents, as ssh
// prints it, for the user to compare.
TEST_F(ConsoleCommandsTest, AddShowsTheSftpHostKeyAsSshDoes) {
  const std::string port = tarn::testing::RequiredEnv("SFTP_PORT");
  const std::string link = "sftp://" + tarn::testing::RequiredEnv("SFTP_USER") + "@127.0.0.1:" + port +
                           tarn::testing::RequiredEnv("SFTP_ROOT");
  const std::string password = tarn::testing::RequiredEnv("SFTP_PASSWORD");
  RunResult r = RunTarn({"add", link, "--drive", "K"}, false, password.c_str());
  ASSERT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("the server's host key is " + SshKeygenPrint(port, "ecdsa") + "; compare it"),
            std::string::npos)
      << r.output;
  ServiceStatus status;
  ASSERT_TRUE(RequestStatus(status));
  for (const MountStatus& m : status.mounts) {
    std::string error;
    if (m.drive == u'K') {
      EXPECT_TRUE(RequestRemoveMount(m.id, error)) << error;
    }
  }
  r = RunTarn({"add", link, "--insecure"}, false, password.c_str());
  EXPECT_EQ(r.exitCode, kExitUsage) << r.output;
  EXPECT_NE(r.output.find("--insecure is for https:// links only"), std::string::npos) << r.output;

  // Another key recorded for the server: this side refuses, not the server,
  // and no "ok" shows the key it offers.
  const std::string knownHosts = machine_->file("var/lib/tarn/known_hosts");
  std::string recorded;
  std::string other;
  ASSERT_TRUE(vx::ReadWholeFile(knownHosts, recorded));
  ASSERT_TRUE(vx::ReadWholeFile(tarn::testing::RequiredEnv("SFTP_KEY_ED25519") + ".pub", other));
  const std::string name = "[127.0.0.1]:" + port;
  ASSERT_EQ(recorded.rfind(name + " ", 0), 0u) << recorded;
  ASSERT_TRUE(vx::WriteFileAtomic(knownHosts, name + " " + other.substr(0, other.rfind(' ')) + "\n"));
  r = RunTarn({"add", link, "--drive", "K"}, false, password.c_str());
  EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
  EXPECT_NE(r.output.find("the drive is not saved: host key of " + name + " changed"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("refused"), std::string::npos) << r.output;
  r = RunTarn({"probe", link}, false, password.c_str());
  EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
  EXPECT_NE(r.output.find("[FAIL] connect: host key of " + name + " changed"), std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("[ok]"), std::string::npos) << r.output;
  ASSERT_TRUE(vx::WriteFileAtomic(knownHosts, recorded));
}

// A connection to the WebDAV test server, past every drive; the folder it
// is given goes when it ends.
class DavFolder {
 public:
  DavFolder(const std::string& url, const std::string& user, const std::string& password, std::string folder)
      : folder_(std::move(folder)) {
    MountConfig c;
    c.endpoint.host = url;
    c.endpoint.user = user;
    c.endpoint.password = password;
    if (ValidateMountConfig(c).empty()) dav_ = MakeBackend(c.endpoint);
    ready_ = dav_ && dav_->connect().ok() && dav_->mkdir(folder_).ok();
  }
  ~DavFolder() {
    if (ready_) test::RemoveRemoteTree(*dav_, folder_);
  }
  bool ready() const { return ready_; }
  std::string content(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    RemoteAttr attr;
    if (!dav_->stat(path, attr).ok()) return "<missing>";
    std::string bytes(attr.size, '\0');
    uint64_t got = 0;
    if (!dav_->readRange(path, 0, reinterpret_cast<uint8_t*>(bytes.data()), attr.size, got).ok()) return "<unread>";
    bytes.resize(got);
    return bytes;
  }

 private:
  const std::string folder_;
  std::unique_ptr<IBackend> dav_;
  bool ready_ = false;
};

// A user's whole road from the console: a drive added from a share link,
// mounted, written through its folder, watched, unmounted and removed.
TEST_F(ConsoleCommandsTest, DriveOfAShareLinkFromAddToRemove) {
  const std::string url = tarn::testing::RequiredEnv("TARN_DAV_URL");
  const std::string user = tarn::testing::RequiredEnv("TARN_DAV_USER");
  const std::string password = tarn::testing::RequiredEnv("TARN_DAV_PASSWORD");
  const std::string folder = "/console-" + std::to_string(::getpid());
  DavFolder server(url, user, password, folder);
  ASSERT_TRUE(server.ready());
  const size_t scheme = url.find("://") + 3;
  const std::string link = url.substr(0, scheme) + user + "@" + url.substr(scheme) + folder;

  RunResult r = RunTarn({"add", link, "--name", "Share", "--drive", "S"}, false, password.c_str());
  ASSERT_EQ(r.exitCode, kExitOk) << r.output;
  ServiceStatus status;
  ASSERT_TRUE(RequestStatus(status));
  ASSERT_EQ(status.mounts.size(), 1u);
  const std::string id = status.mounts[0].id;
  const std::string mountPoint = status.mounts[0].mountPoint;
  // Uploads wait for the unmount, so that the status and the transfers see
  // the file waiting.
  Value drive = status.mounts[0].config;
  Value cache = drive["cache"];
  cache.set("writebackDelayMs", 3600000);
  drive.set("cache", cache);
  std::string sameId;
  std::string error;
  ASSERT_TRUE(RequestSetMount(drive, sameId, error)) << error;

  r = RunTarn({"mount", "S"}, false, nullptr, machine_->path(), true);
  ASSERT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("mounting S"), std::string::npos) << "no progress on the terminal: " << r.output;
  EXPECT_NE(r.output.find("mounted S: at " + mountPoint + "\r\n"), std::string::npos) << r.output;
  const std::string content = "written through the mount point\n";
  const std::string local = machine_->file("hello.txt");
  ASSERT_TRUE(vx::WriteFileAtomic(local, content));
  ASSERT_TRUE(std::filesystem::copy_file(local, mountPoint + "/hello.txt"));

  r = RunTarn({"status"}, true);
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("mounted, 1 to send"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find(mountPoint), std::string::npos) << r.output;
  // The server as the link the drive was added with, its port included.
  EXPECT_NE(r.output.find("  " + url + folder + "\n"), std::string::npos) << r.output;
  r = RunTarn({"transfers"}, true);
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("DRIVE  KIND      STATE    SIZE                    PATH\n"), std::string::npos) << r.output;
  // A waiting upload shows what it will send.
  EXPECT_NE(r.output.find("S:     upload    waiting  32 B                    /hello.txt\n"), std::string::npos)
      << r.output;

  // Sync sends it now and says when everything is there.
  r = RunTarn({"sync", "S"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_EQ(r.output, "S: everything is on the server\n");
  EXPECT_EQ(server.content("hello.txt"), content);
  r = RunTarn({"offline", id, "on"});
  EXPECT_EQ(r.output, "S: offline: changes stay in its cache until \"tarn offline S off\"\n");
  r = RunTarn({"offline", "S", "off"});
  EXPECT_EQ(r.output, "S: online: changes made offline are being sent\n");

  r = RunTarn({"unmount", id});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_EQ(r.output, "unmounted S:\n");
  EXPECT_EQ(server.content("hello.txt"), content);
  const std::string cacheDir = vx::JoinPath(DefaultCacheDir(), id);
  EXPECT_TRUE(std::filesystem::exists(cacheDir));

  r = RunTarn({"remove", "S"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_EQ(r.output, "removed the drive S: and its cache\n");
  EXPECT_FALSE(std::filesystem::exists(cacheDir));
  ASSERT_TRUE(RequestStatus(status));
  EXPECT_TRUE(status.mounts.empty());
}

TEST_F(ConsoleCommandsTest, MountFailsWhenTheServerCannotBeUsed) {
  const std::string url = tarn::testing::RequiredEnv("TARN_DAV_URL");
  const std::string user = tarn::testing::RequiredEnv("TARN_DAV_USER");
  struct Case {
    const char* name;
    std::string host;
    const char* reason;
  };
  const Case cases[] = {
      {"wrong password", url, "serves only its cache: credentials rejected\n"},
      {"nothing listens", "http://127.0.0.1:1/dav", "serves only its cache: send: Connection refused\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Value endpoint = Value::object();
    endpoint.set("host", c.host);
    endpoint.set("user", user);
    endpoint.set("password", "not the password");
    Value drive = Value::object();
    drive.set("drive", "T");
    drive.set("endpoint", endpoint);
    std::string id;
    std::string error;
    ASSERT_TRUE(RequestSetMount(drive, id, error)) << error;
    const RunResult r = RunTarn({"mount", "T"});
    EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
    // The system's words: no status code, no number behind them.
    EXPECT_NE(r.output.find(c.reason), std::string::npos) << r.output;
    for (const char* raw : {"(0x", "(401)", "(12029)", "auth-failed", "network:"})
      EXPECT_EQ(r.output.find(raw), std::string::npos) << raw << " in " << r.output;
    ASSERT_TRUE(RequestRemoveMount(id, error)) << error;
  }
}

// What the console shows while it waits names the link as it was given.
TEST_F(ConsoleCommandsTest, ProgressLinesNameTheLinkAsGiven) {
  const std::string link = "http://tarn@127.0.0.1:1/dav/";
  struct Case {
    const char* command;
    const char* shown;
  };
  const Case cases[] = {{"probe", "probing "}, {"add", "logging in to "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const RunResult r = RunTarn({c.command, link}, false, "pw", machine_->path(), true);
    EXPECT_NE(r.output.find(c.shown + link + " "), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("://tarn@http"), std::string::npos) << r.output;
  }
  ServiceStatus status;
  ASSERT_TRUE(RequestStatus(status));
  for (const MountStatus& m : status.mounts) {
    std::string error;
    EXPECT_TRUE(RequestRemoveMount(m.id, error)) << error;
  }
}

// `add` logs in once before it saves: a refused log-in saves nothing, a
// server out of reach is saved untried, and arguments that cannot make a
// working drive are refused by name before any server is asked.
TEST_F(ConsoleCommandsTest, AddLogsInOnceAndRefusesWhatCannotWork) {
  const std::string url = tarn::testing::RequiredEnv("TARN_DAV_URL");
  const std::string user = tarn::testing::RequiredEnv("TARN_DAV_USER");
  const std::string password = tarn::testing::RequiredEnv("TARN_DAV_PASSWORD");
  const size_t scheme = url.find("://") + 3;
  const std::string link = url.substr(0, scheme) + user + "@" + url.substr(scheme);
  const std::string notAKey = machine_->file("not-a-key");
  ASSERT_TRUE(vx::WriteFileAtomic(notAKey, std::string("-----BEGIN OPENSSH PRIVATE KEY-----\nbm9uZQ==\n")));
  struct Case {
    std::vector<std::string> args;
    const char* password;
    int exitCode;
    std::string output;
    bool saved;
  };
  const Case cases[] = {
      {{"add", link, "--name", "Refused"}, "not the password", kExitFailed,
       "the server refused the log-in, so the drive is not saved: ", false},
      {{"add", link, "--name", "NoPassword"}, nullptr, kExitFailed, "no password for " + user, false},
      {{"add", "http://" + user + "@127.0.0.1:1/dav", "--name", "Away"}, "pw", kExitOk,
       "without trying the log-in, as its server cannot be reached (send: Connection refused); mount it", true},
      {{"add", link, "--name", "Taken"}, password.c_str(), kExitOk, "logged in to its server", true},
      {{"add", link, "--key", notAKey}, "pw", kExitUsage, "--key is for sftp:// drives", false},
      {{"add", "sftp://u@127.0.0.1/x", "--key", notAKey}, "", kExitFailed,
       "--key " + notAKey + " is not a private key that can be used", false},
      {{"add", "nfs://127.0.0.1"}, nullptr, kExitUsage, "the link names no export", false},
      {{"add", "nfs://127.0.0.1/"}, nullptr, kExitUsage, "the link names no export", false},
      {{"add", link, "--name", std::string(kMaxDriveNameChars + 1, 'n')}, "pw", kExitUsage,
       "--name is longer than 128 characters", false},
      {{"add", link, "--name", "caf\xe9"}, "pw", kExitUsage, "--name is not valid UTF-8", false},
      {{"add", link, "--name", "two\nlines"}, "pw", kExitUsage, "--name holds a line feed", false},
      {{"add", link + "/\xff"}, "pw", kExitUsage, "the link is not valid UTF-8", false},
  };
  size_t saved = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + (c.args.size() > 3 ? c.args[3].substr(0, 20) : std::string()));
    const RunResult r = RunTarn(c.args, false, c.password);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
    ServiceStatus status;
    ASSERT_TRUE(RequestStatus(status));
    if (c.saved) ++saved;
    EXPECT_EQ(status.mounts.size(), saved) << r.output;
  }
  ServiceStatus status;
  ASSERT_TRUE(RequestStatus(status));
  for (const MountStatus& m : status.mounts) {
    std::string error;
    EXPECT_TRUE(RequestRemoveMount(m.id, error)) << error;
  }
}

// A server slow to let the drive in: the status says the drive is being
// mounted, not that it is not mounted.
TEST_F(ConsoleCommandsTest, StatusShowsAMountThatGoesOn) {
  Value drive;
  ASSERT_TRUE(vx::json::Parse(R"({"drive":"W","name":"Slow","endpoint":{"protocol":"memory","host":"slow"}})", drive));
  std::string id;
  std::string error;
  ASSERT_TRUE(RequestSetMount(drive, id, error)) << error;
  const std::shared_ptr<tarn::test::Gate> held = Memory()->addGate(tarn::test::MemOp::kConnect);
  bool mounted = false;
  std::thread mount([&] { mounted = RequestMount(id, error); });
  ASSERT_TRUE(held->waitArrived());
  ServiceStatus status;
  ASSERT_TRUE(tarn::test::Eventually([&] {
    return RequestStatus(status) && !status.mounts.empty() && status.mounts[0].mounting;
  }));
  RunResult r = RunTarn({"status"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_NE(r.output.find("W:     mounting"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("not mounted"), std::string::npos) << r.output;

  held->release();
  mount.join();
  EXPECT_TRUE(mounted) << error;
  r = RunTarn({"mount", "W"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  r = RunTarn({"status"});
  EXPECT_NE(r.output.find("W:     mounted"), std::string::npos) << r.output;
  ASSERT_TRUE(RequestRemoveMount(id, error)) << error;
}

// A drive mounted in the foreground is checked first as the service checks
// a new drive: on lighttpd, which makes a file of a 254-byte name but takes
// no content under it, such a name fails at once.
TEST_F(ConsoleCommandsTest, ForegroundMountRefusesNamesItsServerCannotKeep) {
  const test::TempDir dir("tarn-foreground", 0755);
  Value endpoint = Value::object();
  endpoint.set("host", tarn::testing::RequiredEnv("TARN_DAV_LIGHTTPD_URL"));
  endpoint.set("user", tarn::testing::RequiredEnv("TARN_DAV_LIGHTTPD_USER"));
  endpoint.set("password", tarn::testing::RequiredEnv("TARN_DAV_LIGHTTPD_PASSWORD"));
  Value drive = Value::object();
  drive.set("id", "fg-lighttpd");
  drive.set("endpoint", endpoint);
  ASSERT_TRUE(vx::WriteFileAtomic(dir.file("drive.json"), drive.dump()));
  const std::string folder = dir.file("drive");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int log = ::open(dir.file("out.txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::setenv("TARN_ROOT", machine_->path().c_str(), 1);
    ::execl(exe_->c_str(), exe_->c_str(), "mount", "--foreground", dir.file("drive.json").c_str(), folder.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  auto mounted = [&] {
    struct stat inside {}, outside {};
    return ::stat(folder.c_str(), &inside) == 0 && ::stat(dir.path().c_str(), &outside) == 0 &&
           inside.st_dev != outside.st_dev;
  };
  const bool up = test::Eventually([&] { return mounted() || ::waitpid(child, nullptr, WNOHANG) != 0; }) && mounted();
  auto create = [&](const std::string& name) {
    const int fd = ::open((folder + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
    const int err = fd < 0 ? errno : 0;
    if (fd >= 0) ::close(fd);
    ::unlink((folder + "/" + name).c_str());
    return err;
  };
  const int longName = up ? create(std::string(250, 'n') + ".txt") : -1;
  const int longest = up ? create(std::string(200, 'n')) : -1;
  ::kill(child, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  std::string out;
  (void)vx::ReadWholeFile(dir.file("out.txt"), out);
  EXPECT_TRUE(up) << out;
  EXPECT_EQ(longName, ENAMETOOLONG) << out;
  EXPECT_EQ(longest, 0) << out;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk) << out;
}

// Sync tells whether everything is on the server: done in part (4) while
// changes wait, without the server or offline; and the status shows an
// upload's failure while it lasts, not once the server took the file.
TEST_F(ConsoleCommandsTest, SyncIsDoneInPartWhileChangesWaitAndStatusShowsOnlyALastingError) {
  const ServerBack back;
  // Uploads that give up, so that the server's absence shows at once.
  MountMemoryDrive("Y", R"(,"net":{"retries":1,"retryMinMs":1,"retryMaxMs":1,"uploadsRetryForever":false},)"
                        R"("cache":{"writebackDelayMs":3600000})");
  ASSERT_TRUE(WriteOnDrive("Y", "a.txt", "first"));
  Memory()->setDown(true);
  RunResult r = RunTarn({"sync", "Y"});
  EXPECT_EQ(r.exitCode, kExitPartial) << r.output;
  EXPECT_NE(r.output.find("Y: 1 change still waits to be sent until the server can be reached"), std::string::npos)
      << r.output;
  r = RunTarn({"status"});
  EXPECT_NE(r.output.find("error: upload of /a.txt: "), std::string::npos) << r.output;

  Memory()->setDown(false);
  r = RunTarn({"sync", "Y"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_EQ(r.output, "Y: everything is on the server\n");
  std::string content;
  EXPECT_TRUE(Memory()->readFile("/a.txt", &content) && content == "first") << content;
  r = RunTarn({"status"});
  EXPECT_EQ(r.output.find("error:"), std::string::npos) << r.output;

  // Offline a new file is two changes: its name and its contents.
  ASSERT_EQ(RunTarn({"offline", "Y", "on"}).exitCode, kExitOk);
  ASSERT_TRUE(WriteOnDrive("Y", "b.txt", "second"));
  r = RunTarn({"sync", "Y"});
  EXPECT_EQ(r.exitCode, kExitPartial) << r.output;
  EXPECT_NE(r.output.find("Y: 2 changes still wait to be sent until offline mode is off (\"tarn offline Y off\")"),
            std::string::npos)
      << r.output;
  ASSERT_EQ(RunTarn({"offline", "Y", "off"}).exitCode, kExitOk);
  r = RunTarn({"sync", "Y"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_TRUE(Memory()->readFile("/b.txt", &content) && content == "second") << content;
  EXPECT_EQ(RunTarn({"remove", "Y"}).exitCode, kExitOk);
}

// An unmount answers within its wait while the server holds a call of the
// drive (a read that would wait ten minutes), and says what waits for the
// next mount.
TEST_F(ConsoleCommandsTest, UnmountAnswersInTimeAndSaysWhatWaits) {
  const ServerBack back;
  Memory()->putFile("/held.txt", "read while the server is silent");
  MountMemoryDrive("V", R"(,"net":{"connectTimeoutMs":600000,"ioTimeoutMs":600000},)"
                        R"("cache":{"writebackDelayMs":3600000})");
  ASSERT_TRUE(WriteOnDrive("V", "left.txt", "not sent"));
  Memory()->setSilent(600000);
  std::thread reader([] {
    vx::UniqueFd fd(::open(OnDrive("V", "held.txt").c_str(), O_RDONLY | O_CLOEXEC));
    char buffer[64];
    if (fd.valid()) (void)!::read(fd.get(), buffer, sizeof buffer);
  });
  ASSERT_TRUE(test::Eventually([] { return Memory()->silentWaiters() >= 1; }));
  const RunResult r = RunTarn({"unmount", "V"});
  Memory()->setSilent(0);
  reader.join();
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_EQ(r.output, "unmounted V:; 1 change not sent yet, which is sent at its next mount\n");
  EXPECT_EQ(RunTarn({"remove", "V", "--force"}).exitCode, kExitOk);
}

// Changes not yet sent go with a removed drive only when the user says so:
// on the terminal, or with --force; without either the drive stays.
TEST_F(ConsoleCommandsTest, RemoveAsksBeforeItThrowsUnsentChangesAway) {
  const std::string question =
      "X: has changes of 1 file (10 B) not yet sent to its server; remove it and throw them away? [y/N] ";
  auto listed = [] {
    ServiceStatus status;
    EXPECT_TRUE(RequestStatus(status));
    for (const MountStatus& m : status.mounts)
      if (m.drive == u'X') return true;
    return false;
  };
  MountMemoryDrive("X", R"(,"cache":{"writebackDelayMs":3600000})");
  ASSERT_TRUE(WriteOnDrive("X", "unsent.txt", "never sent"));
  RunResult r = RunTarn({"remove", "X"});
  EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
  EXPECT_NE(r.output.find("X: has changes of 1 file (10 B) not yet sent to its server; \"tarn sync X\" sends them, "
                          "or \"tarn remove X --force\" throws them away with the drive"),
            std::string::npos)
      << r.output;
  EXPECT_TRUE(listed());
  {
    TerminalSession no(*exe_, {"remove", "X"}, machine_->path());
    ASSERT_TRUE(no.waitFor(question));
    no.type("n\r");
    r = no.finish();
    EXPECT_EQ(r.exitCode, kExitFailed) << r.output;
    EXPECT_NE(r.output.find("kept the drive X:"), std::string::npos) << r.output;
    EXPECT_TRUE(listed());
  }
  {
    TerminalSession yes(*exe_, {"remove", "X"}, machine_->path());
    ASSERT_TRUE(yes.waitFor(question));
    yes.type("y\r");
    r = yes.finish();
    EXPECT_EQ(r.exitCode, kExitOk) << r.output;
    EXPECT_NE(r.output.find("removed the drive X: and its cache, with changes of 1 file (10 B) that were not sent"),
              std::string::npos)
        << r.output;
    EXPECT_FALSE(listed());
  }
  r = RunTarn({"log", "30"});
  EXPECT_NE(r.output.find("MemX: removed with its changes not yet sent, which are lost: changes of 1 file (10 B)"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(r.output.find("MemX: 1 change not sent yet"), std::string::npos) << r.output;

  MountMemoryDrive("X", R"(,"cache":{"writebackDelayMs":3600000})");
  ASSERT_TRUE(WriteOnDrive("X", "unsent.txt", "never sent"));
  r = RunTarn({"remove", "X", "--force"});
  EXPECT_EQ(r.exitCode, kExitOk) << r.output;
  EXPECT_EQ(r.output, "removed the drive X: and its cache, with changes of 1 file (10 B) that were not sent\n");
  EXPECT_FALSE(listed());
}

// The setting "logLevel" decides what the service log keeps, from the
// moment it is set.
TEST_F(ConsoleCommandsTest, TheLogLevelSettingDecidesWhatTheLogKeeps) {
  auto setLevel = [](const char* level) {
    Value settings = Value::object();
    settings.set("logLevel", level);
    std::string error;
    EXPECT_TRUE(RequestSetAppSettings(settings, error)) << error;
  };
  setLevel("warn");
  MountMemoryDrive("T");
  ASSERT_EQ(RunTarn({"offline", "T", "on"}).exitCode, kExitOk);
  RunResult r = RunTarn({"log", "200"});
  EXPECT_EQ(r.output.find("MemT: settings saved"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("MemT: offline mode on"), std::string::npos) << r.output;
  setLevel("info");
  ASSERT_EQ(RunTarn({"offline", "T", "off"}).exitCode, kExitOk);
  r = RunTarn({"log", "200"});
  EXPECT_NE(r.output.find("MemT: offline mode off"), std::string::npos) << r.output;
  EXPECT_EQ(RunTarn({"remove", "T"}).exitCode, kExitOk);
}

// Ctrl+C at a prompt for a secret ends the command and leaves the terminal
// echoing what is typed, as it was.
TEST_F(ConsoleCommandsTest, CtrlCAtAPasswordPromptGivesTheTerminalItsEchoBack) {
  const std::string source = machine_->path();
  struct Case {
    std::vector<std::string> args;
    const char* prompt;
  };
  const Case cases[] = {
      {{"add", "https://bob@dav.example/files"}, "password for bob: "},
      {{"probe", "sftp://bob@127.0.0.1:1/x"}, "password for bob: "},
      {{"backup", "set", "--name", "cc", "--source", source, "--to", "sftp://bob@127.0.0.1:1/x"}, "password for bob: "},
      {{"backup", "set", "--name", "cc", "--source", source, "--to", "sftp://127.0.0.1:1/x"},
       "password of the backup repository: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    TerminalSession session(*exe_, c.args, machine_->path());
    ASSERT_TRUE(session.waitFor(c.prompt));
    EXPECT_FALSE(session.echoOn());
    session.type("\x03");
    const RunResult r = session.finish();
    EXPECT_EQ(r.exitCode, 128 + SIGINT) << r.output;
    EXPECT_TRUE(session.echoOn());
  }
  Value jobs;
  std::string error;
  ASSERT_TRUE(RequestBackup("backupList", "", nullptr, jobs, error)) << error;
  EXPECT_EQ(jobs["jobs"].size(), 0u);
}

// The README's first steps as a user types them on a terminal, against the
// test servers: a WebDAV drive checked, added, filled and synced, and the
// same folder backed up to the SFTP server and a file of it restored, equal
// to the byte.
TEST_F(ConsoleCommandsTest, FirstStepsOfTheReadmeOnATerminal) {
  using tarn::testing::RequiredEnv;
  const std::string url = RequiredEnv("TARN_DAV_URL");
  const std::string user = RequiredEnv("TARN_DAV_USER");
  const std::string password = RequiredEnv("TARN_DAV_PASSWORD");
  const std::string folder = "/first-steps-" + std::to_string(::getpid());
  DavFolder dav(url, user, password, folder);
  ASSERT_TRUE(dav.ready());
  const std::string sftpUser = RequiredEnv("SFTP_USER");
  const std::string repository = RequiredEnv("SFTP_ROOT") + folder;
  const std::string to = "sftp://" + sftpUser + "@" + RequiredEnv("SFTP_HOST") + ":" + RequiredEnv("SFTP_PORT") +
                         repository;
  const test::TempDir home("tarn-first-steps", 0755);
  const std::string documents = home.file("Documents");
  std::string letter = "Dear Ann,\n";
  for (int i = 0; i < 70000; ++i) letter.push_back(static_cast<char>(i * 7 % 251));
  ASSERT_TRUE(vx::MakeDirs(documents + "/old"));
  ASSERT_TRUE(vx::WriteFileAtomic(documents + "/letter.txt", letter));
  ASSERT_TRUE(vx::WriteFileAtomic(documents + "/old/note.txt", std::string("an older note")));
  // What the user types at each question the command asks.
  using Answers = std::vector<std::pair<std::string, std::string>>;
  auto typed = [&](const std::vector<std::string>& args, const Answers& answers = {}) {
    TerminalSession session(*exe_, args, machine_->path());
    for (const auto& [question, answer] : answers) {
      EXPECT_TRUE(session.waitFor(question)) << question;
      session.type(answer + "\r");
    }
    return session.finish();
  };
  auto expect = [](const RunResult& r, const std::string& fragment) {
    EXPECT_EQ(r.exitCode, kExitOk) << r.output;
    EXPECT_NE(r.output.find(fragment), std::string::npos) << r.output;
  };

  // 1. (the service runs) and 2.
  expect(typed({"status"}), "Tarn service 0.3.1");
  const Answers davPassword = {{"password for " + user + ": ", password}};
  expect(typed({"probe", url + folder, "--user", user}, davPassword), "[ok]");
  expect(typed({"add", url + folder, "--user", user, "--drive", "F"}, davPassword), "added drive F: with id ");
  // 3.
  const std::string mountPoint = machine_->file("mnt/tarn/F");
  expect(typed({"mount", "F"}), "mounted F: at " + mountPoint);
  ASSERT_EQ(std::system(("cp -r " + documents + " " + mountPoint + "/").c_str()), 0);
  expect(typed({"sync", "F"}), "F: everything is on the server");
  EXPECT_TRUE(dav.content("Documents/letter.txt") == letter);
  EXPECT_EQ(dav.content("Documents/old/note.txt"), "an older note");
  // 4.
  expect(typed({"backup", "set", "--name", "docs", "--source", documents, "--to", to},
               {{"password for " + sftpUser + ": ", RequiredEnv("SFTP_PASSWORD")},
                {"password of the backup repository: ", "first steps"},
                {"the repository is new; its password again: ", "first steps"}}),
         "added backup job ");
  expect(typed({"backup", "run", "docs"}), "backup ok: 2 files");
  expect(typed({"backup", "snapshots", "docs"}), "FILES");
  // 5.
  expect(typed({"backup", "ls", "docs", "latest", documents}), "letter.txt");
  const std::string restored = home.file("restored");
  expect(typed({"backup", "restore", "docs", "latest", documents + "/letter.txt", "--target", restored}),
         "restore ok");
  std::string back;
  EXPECT_TRUE(vx::ReadWholeFile(restored + "/letter.txt", back));
  EXPECT_TRUE(back == letter) << back.size() << " bytes";

  EXPECT_EQ(RunTarn({"backup", "remove", "docs"}).exitCode, kExitOk);
  EXPECT_EQ(RunTarn({"unmount", "F"}).exitCode, kExitOk);
  EXPECT_EQ(RunTarn({"remove", "F"}).exitCode, kExitOk);
  EndpointConfig sftp;
  sftp.protocol = "sftp";
  sftp.host = RequiredEnv("SFTP_HOST");
  sftp.port = static_cast<uint32_t>(std::stoul(RequiredEnv("SFTP_PORT")));
  sftp.user = sftpUser;
  sftp.password = RequiredEnv("SFTP_PASSWORD");
  std::unique_ptr<IBackend> backend = MakeBackend(sftp);
  ASSERT_TRUE(backend && backend->connect().ok());
  test::RemoveRemoteTree(*backend, repository);
}

TEST_F(ConsoleCommandsTest, ConsoleSaysWhenTheServiceIsNotRunning) {
  test::TempDir empty("tarn-nothing", 0755);
  const RunResult r = RunTarn({"status"}, false, nullptr, empty.path());
  EXPECT_EQ(r.exitCode, kExitNoService);
  // "tarn start" needs systemd.
  const char* hint = SystemdRunning() ? "the service is not running; start it with \"tarn start\""
                                      : "the service is not running; run it with \"tarn run\" (this system has no systemd)";
  EXPECT_NE(r.output.find(hint), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("(nothing answers at " + empty.file("run/tarn/Tarn") + ")"), std::string::npos) << r.output;
}

}  // namespace
}  // namespace tarn::app
