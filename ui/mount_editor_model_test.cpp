#include "ui/mount_editor_model.h"

#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QLocale>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/config_file.h"
#include "foundation/file_util.h"
#include "testing/json_text.h"
#include "testing/temp_dir.h"
#include "ui/language.h"
#include "ui/string_ids.h"

namespace tarn::app {
namespace {

using vx::json::Value;

using tarn::test::Json;

// A drive as the service's status carries it: no secrets, only the flags.
Value StoredDrive(const std::string& endpoint) {
  return Json(R"({"id":"d1","name":"Team","drive":"T","endpoint":)" + endpoint + "}");
}

class MountEditorModelTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguageSetting(kEnglish); }
  void TearDown() override { SetLanguageSetting(kAutomaticLanguage); }
};

TEST_F(MountEditorModelTest, ANewDriveIsAWebDavDriveWithoutIdOrPathOnTheFirstFreeLetterFromP) {
  const MountEditorState state = OpenMountEditor(StoredDrive(R"({"protocol":"sftp","root":"/home"})"), true);
  EXPECT_TRUE(state.config.id.empty());
  EXPECT_TRUE(state.config.endpoint.root.empty());
  EXPECT_EQ(state.config.endpoint.protocol, "webdav");
  EXPECT_EQ(LetterIndexFor(state, u"DPQ"), 'R' - 'D');
  EXPECT_EQ(LetterIndexFor(state, u"PQRSTUVWXYZ"), 'T' - 'D') << "all taken: the drive's own letter";

  const QStringList items = LetterItems(u"EP", 0);
  ASSERT_EQ(items.size(), kLetterCount);
  EXPECT_EQ(items.front(), "D:");
  EXPECT_EQ(items[1], "E: *");
  EXPECT_EQ(items.back(), "Z:");
  EXPECT_EQ(LetterItems(u"EP", u'E')[1], "E:") << "a drive's own letter is not marked";

  MountFields f = FillMountFields(state, u"P");
  EXPECT_EQ(f.host, QString()) << "a new drive's link is empty";
  EXPECT_EQ(f.root, QString());
  EXPECT_EQ(f.password, QString());
}

// In a right-to-left language each letter of the list reads "D:", not
// ":D", with its mark after it.
TEST_F(MountEditorModelTest, LettersReadLeftToRightInARightToLeftLanguage) {
  for (const char* code : {"ar", "fa"}) {
    SCOPED_TRACE(code);
    SetLanguageByCode(code);
    const QStringList items = LetterItems(u"Q", 0);
    EXPECT_EQ(items.front(), QChar(0x2066) + QStringLiteral("D:") + QChar(0x2069));
    EXPECT_EQ(items['Q' - 'D'], QChar(0x2066) + QStringLiteral("Q: *") + QChar(0x2069));
  }
}

// The server check's report is composed in the user's language: the levels
// and checks in its words, the service's findings after them, apart; a
// check this program does not know keeps its name.
TEST_F(MountEditorModelTest, TheServerCheckReportIsInTheUsersLanguage) {
  ProbeOutcome refused;
  refused.ok = true;
  refused.report = Json(R"json({"ok":false,"items":[
      {"level":"fail","check":"connect","message":"auth-failed: credentials rejected (401)"}]})json");
  EXPECT_EQ(ProbeReportText(refused),
            QStringLiteral("The server cannot be used with these settings.\n\nFailed   Connection: credentials rejected (401)"));

  ProbeOutcome usable;
  usable.ok = true;
  usable.reportOk = true;
  usable.report = Json(R"({"ok":true,"items":[
      {"level":"ok","check":"stat","message":"size and attributes read back"},
      {"level":"warn","check":"mtime","message":"server keeps its own modification time"},
      {"level":"ok","check":"quota","message":"10 GiB left"}]})");
  EXPECT_EQ(ProbeReportText(usable), QStringLiteral("The server can be used.\n\n"
                                                    "Passed   Attributes: size and attributes read back\n"
                                                    "Warning  Modification time: server keeps its own modification time\n"
                                                    "Passed   quota: 10 GiB left"));

  SetLanguageByCode("de");
  const QString german = ProbeReportText(refused);
  EXPECT_TRUE(german.startsWith(Tr(kStrProbeVerdictFailed))) << german.toStdString();
  EXPECT_TRUE(german.contains(Tr(kStrProbeConnect) + QStringLiteral(": credentials rejected (401)")))
      << german.toStdString();
  EXPECT_FALSE(german.contains(QStringLiteral("[FAIL]"))) << german.toStdString();

  // A request that failed is its reason; a reply without items, the
  // service's summary.
  ProbeOutcome failed;
  failed.error = "network: the service did not answer in time";
  EXPECT_EQ(ProbeReportText(failed), QStringLiteral("the service did not answer in time"));
  ProbeOutcome older;
  older.ok = true;
  older.summary = "[ok]   stat: fine\n";
  EXPECT_EQ(ProbeReportText(older), QStringLiteral("[ok]   stat: fine\n"));
}

TEST_F(MountEditorModelTest, FieldsShowAStoredDrive) {
  MountEditorState dav = OpenMountEditor(
      StoredDrive(R"({"protocol":"webdav","host":"cloud.example.com","port":8443,"root":"/dav/my files",)"
                  R"("user":"ann","hasPassword":true})"),
      false);
  dav.config.cache.blockBytes = 4 << 20;
  MountFields f = FillMountFields(dav, u"");
  EXPECT_EQ(f.host, "https://cloud.example.com:8443/dav/my%20files");
  EXPECT_EQ(f.numbers[kFieldPort], QString()) << "the link carries the port";
  EXPECT_EQ(f.root, QString()) << "and the path";
  EXPECT_EQ(f.password, PasswordPlaceholder());
  EXPECT_EQ(f.keyFile, QString());
  EXPECT_EQ(f.letter, 'T' - 'D');
  EXPECT_EQ(f.block, 6);
  EXPECT_EQ(f.numbers[kFieldMetadataTtl], "10");
  EXPECT_EQ(f.numbers[kFieldCacheSize], "4096");

  const MountEditorState sftp = OpenMountEditor(
      StoredDrive(R"({"protocol":"sftp","host":"ssh.example.com","port":2222,"root":"/srv","hasPrivateKey":true},)"
                  R"("cache":{"blockBytes":3000})"),
      false);
  f = FillMountFields(sftp, u"");
  EXPECT_EQ(f.protocol, 1);
  EXPECT_EQ(f.host, "ssh.example.com");
  EXPECT_EQ(f.numbers[kFieldPort], "2222");
  EXPECT_EQ(f.root, "/srv");
  EXPECT_EQ(f.keyFile, "(saved)");
  EXPECT_EQ(f.password, QString());
  EXPECT_EQ(f.block, kDefaultBlockIndex) << "a size not in the list";
}

TEST_F(MountEditorModelTest, ReadingBackWhatWasShownChangesNothing) {
  const Value drive = Json(R"({"id":"d1","name":"Photos","drive":"K","autoMount":false,)"
                           R"("endpoint":{"protocol":"sftp","host":"h","port":22,"root":"/p","user":"u","extra":"x=1"},)"
                           R"("net":{"connectTimeoutMs":7000,"retries":9,"connections":8,"speedLimitKbps":100},)"
                           R"("cache":{"maxBytes":8589934592,"blockBytes":262144,"metaTtlMs":3000,"dirTtlMs":3000},)"
                           R"("transfer":{"chunkBytes":33554432,"resume":false},)"
                           R"("compat":{"unicode":"none","caseCollision":"allow","hideDotFiles":true,"readOnly":true}})");
  MountEditorState state = OpenMountEditor(drive, false);
  const Value before = MountConfigToJson(state.config, false);
  QString error;
  ASSERT_TRUE(CollectMount(state, FillMountFields(state, u""), error)) << error.toStdString();
  EXPECT_EQ(MountConfigToJson(state.config, false).dump(), before.dump());
}

TEST_F(MountEditorModelTest, EmptyNumberFieldsGiveTheDefaults) {
  MountEditorState state = OpenMountEditor(Value::object(), true);
  state.config.cache.metaTtlMs = state.config.cache.dirTtlMs = 1;
  state.config.net.retries = 77;
  MountFields f = FillMountFields(state, u"");
  for (QString& n : f.numbers) n.clear();
  f.host = "h";
  QString error;
  ASSERT_TRUE(CollectMount(state, f, error)) << error.toStdString();
  const MountConfig defaults;
  EXPECT_EQ(state.config.cache.metaTtlMs, 10000u);
  EXPECT_EQ(state.config.cache.dirTtlMs, 10000u);
  EXPECT_EQ(state.config.net.retries, 5);
  EXPECT_EQ(state.config.endpoint.port, 0u);
  EXPECT_EQ(MountConfigToJson(state.config, false)["net"].dump(), NetOptionsToJson(defaults.net).dump());
  EXPECT_EQ(state.config.cache.maxBytes, defaults.cache.maxBytes);
  EXPECT_EQ(state.config.transfer.chunkBytes, defaults.transfer.chunkBytes);
  EXPECT_EQ(state.config.cache.wholeFileBelow, defaults.cache.wholeFileBelow);
  EXPECT_EQ(state.config.cache.writebackDelayMs, defaults.cache.writebackDelayMs);
}

// Numbers are read in 64 bits: sizes beyond 4 GiB are kept, and what the
// configuration cannot hold is refused with the field's name.
TEST_F(MountEditorModelTest, NumberFieldsTakeWholeNumbersTheConfigurationCanHold) {
  struct Case {
    NumberField field;
    const char* text;
    bool ok;
    uint64_t value;  // in the field's unit
  };
  const Case cases[] = {
      {kFieldCacheSize, "4096", true, 4096},
      {kFieldCacheSize, " +8192 ", true, 8192},
      {kFieldCacheSize, "17592186044415", true, 17592186044415ull},
      {kFieldCacheSize, "17592186044416", false, 0},
      {kFieldCacheSize, "99999999999999999999999", false, 0},
      {kFieldCacheSize, "-1", false, 0},
      {kFieldMetadataTtl, "4294967", true, 4294967},
      {kFieldMetadataTtl, "4294968", false, 0},
      {kFieldAttempts, "2147483647", true, 2147483647},
      {kFieldAttempts, "2147483648", false, 0},
      {kFieldPort, "65535", true, 65535},
      {kFieldPort, "65536", false, 0},
      {kFieldConnections, "12abc", false, 0},
      {kFieldConnections, "+", false, 0},
      {kFieldConnections, "", true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint64_t value = 0;
    QString error;
    EXPECT_EQ(IntFromDlgItem(QString::fromLatin1(c.text), c.field, value, error), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_TRUE(error.startsWith(Tr(NumberFieldAt(c.field).labelId) + ": enter a whole number from 0"))
          << error.toStdString();
    }
  }

  MountEditorState state = OpenMountEditor(Value::object(), true);
  MountFields f = FillMountFields(state, u"");
  f.host = "h";
  f.numbers[kFieldCacheSize] = "8192";
  f.numbers[kFieldUploadChunk] = "4096";
  QString error;
  ASSERT_TRUE(CollectMount(state, f, error)) << error.toStdString();
  EXPECT_EQ(state.config.cache.maxBytes, 8192ull << 20);
  EXPECT_EQ(state.config.transfer.chunkBytes, 4096ull << 20);

  // The limits are said in the field's unit, as its label counts, and
  // written as the user's locale writes numbers (here the C locale's).
  QLocale::setDefault(QLocale::c());
  const struct {
    NumberField field;
    const char* text;
    const char* error;
  } limits[] = {
      {kFieldCacheSize, "-4096", "Cache size, MB: enter a whole number from 0 MB to 17592186044415 MB."},
      {kFieldMetadataTtl, "x", "Metadata TTL, s: enter a whole number from 0 s to 4294967 s."},
      {kFieldSpeedLimit, "1e3", "Speed limit, KB/s (0 = none): enter a whole number from 0 KB/s to 4294967295 KB/s."},
      {kFieldAttempts, "many", "Attempts: enter a whole number from 0 to 2147483647."},
  };
  for (const auto& l : limits) {
    f = FillMountFields(state, u"");
    f.host = "h";
    f.numbers[l.field] = QString::fromLatin1(l.text);
    EXPECT_FALSE(CollectMount(state, f, error)) << l.text;
    EXPECT_EQ(error, QString::fromUtf8(l.error));
  }
  // The numbers read left to right in a right-to-left language.
  SetLanguageByCode("ar");
  QString arabic;
  ASSERT_FALSE(CollectMount(state, f, arabic));
  EXPECT_TRUE(arabic.contains(LeftToRightText(QStringLiteral("2147483647")))) << arabic.toStdString();
  SetLanguageSetting(kEnglish);
  QLocale::setDefault(QLocale::system());
}

TEST_F(MountEditorModelTest, TheLinkPasteRule) {
  struct Case {
    const char* what;
    const char* link;
    const char* root;   // the remote-path field before
    const char* user;   // the login field before
    int protocol;       // after
    bool tls;           // after (HTTPS was on before)
    const char* rootAfter;
    const char* userAfter;
    bool taken;
  };
  const Case cases[] = {
      {"files path with an empty login", "http://cloud.example.com/remote.php/dav/files/alice/", "/remote.php/dav/files/",
       "", 0, false, "", "alice", true},
      {"https keeps HTTPS", " https://cloud.example.com/remote.php/dav/files/bob/Docs ", "/", "", 0, true, "", "bob",
       true},
      {"the files root without a slash", "https://c/remote.php/dav/files/bob/", "/remote.php/dav/files", "", 0, true, "",
       "bob", true},
      {"a path of the user's stays", "https://c/dav/", "/team", "", 0, true, "/team", "", true},
      {"a typed login stays", "https://c/remote.php/dav/files/bob/", "", "carol", 0, true, "", "carol", true},
      {"the link's user", "https://dan@c/remote.php/dav/files/bob/", "", "", 0, true, "", "dan", true},
      {"sftp leaves HTTPS alone", "sftp://eve@ssh.example.com:2222/srv", "", "", 1, true, "", "eve", true},
      {"nfs", "nfs://nas/export", "/", "", 2, true, "", "", true},
      {"no link", "cloud.example.com", "/", "", 0, true, "/", "", false},
      {"too short", "://", "/", "", 0, true, "/", "", false},
      {"a link that cannot be read", "ftp://c/x", "/", "", 0, true, "/", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MountEditorState state = OpenMountEditor(Value::object(), true);
    MountFields f = FillMountFields(state, u"");
    f.host = QString::fromLatin1(c.link);
    f.root = QString::fromLatin1(c.root);
    f.user = QString::fromLatin1(c.user);
    const MountFields before = f;
    EXPECT_EQ(ParseServerLink(f, state), c.taken);
    EXPECT_EQ(f.protocol, c.protocol);
    EXPECT_EQ(f.tls, c.tls);
    EXPECT_EQ(f.root, QString::fromLatin1(c.rootAfter));
    EXPECT_EQ(f.user, QString::fromLatin1(c.userAfter));
    EXPECT_EQ(f.host, before.host) << "the server field keeps the whole link";
    EXPECT_FALSE(state.passwordEdited);
  }
}

TEST_F(MountEditorModelTest, ThePasswordOfAPastedLinkIsSentThoughNeverTyped) {
  MountEditorState state = OpenMountEditor(StoredDrive(R"({"host":"old"})"), false);
  MountFields f = FillMountFields(state, u"");
  f.host = "https://ann:s%3Acret@cloud.example.com/remote.php/dav/files/ann/";
  ASSERT_TRUE(ParseServerLink(f, state));
  EXPECT_EQ(f.password, "s:cret");
  EXPECT_TRUE(state.passwordEdited);
  QString error;
  ASSERT_TRUE(CollectMount(state, f, error)) << error.toStdString();
  EXPECT_EQ(state.config.endpoint.password, "s:cret");

  // A password already in the field is the user's.
  MountEditorState other = OpenMountEditor(Value::object(), true);
  MountFields g = FillMountFields(other, u"");
  g.password = "typed";
  g.host = "https://ann:fromlink@c/";
  ParseServerLink(g, other);
  EXPECT_EQ(g.password, "typed");
  EXPECT_FALSE(other.passwordEdited);
}

TEST_F(MountEditorModelTest, StoredSecretsAreKeptUnlessTheUserChangedThem) {
  const Value stored = StoredDrive(R"({"protocol":"sftp","host":"h","hasPassword":true,"hasPrivateKey":true})");
  MountEditorState state = OpenMountEditor(stored, false);
  QString error;
  ASSERT_TRUE(CollectMount(state, FillMountFields(state, u""), error));
  EXPECT_EQ(state.config.endpoint.password, "") << "the placeholder is no edit: the stored one is kept";
  EXPECT_EQ(state.config.endpoint.privateKey, "");

  MountFields typed = FillMountFields(state, u"");
  typed.password = " new one ";
  state.passwordEdited = true;
  ASSERT_TRUE(CollectMount(state, typed, error));
  EXPECT_EQ(state.config.endpoint.password, " new one ") << "sent as typed";

  // A new drive given secrets keeps them when the fields are not touched.
  MountEditorState fresh =
      OpenMountEditor(Json(R"({"endpoint":{"host":"h","password":"pw","privateKey":"KEY"}})"), true);
  ASSERT_TRUE(CollectMount(fresh, FillMountFields(fresh, u""), error));
  EXPECT_EQ(fresh.config.endpoint.password, "pw");
  EXPECT_EQ(fresh.config.endpoint.privateKey, "KEY");
}

// A key file that cannot be read is told, not sent as an empty key: that
// would keep the stored key of a drive or save a new one without any.
TEST_F(MountEditorModelTest, AKeyFileIsReadWholeOrRefused) {
  tarn::test::TempDir dir("tarn-key", 0700);
  const std::string key = dir.file("id_ed25519");
  ASSERT_TRUE(vx::WriteFileAtomic(key, std::string("-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n")));
  const std::string big = dir.file("big");
  ASSERT_TRUE(vx::WriteFileAtomic(big, std::string(2 << 20, 'k')));
  struct Case {
    const char* what;
    std::string path;
    bool isNew;
    bool ok;
    std::string sent;
    QString message;
  };
  const Case cases[] = {
      {"a key", key, false, true, "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n", {}},
      {"an emptied field removes the key", "", false, true, "", {}},
      {"a missing file, stored key", dir.file("gone"), false, false, "",
       QString::fromStdString("The file " + dir.file("gone") + " cannot be read: No such file or directory")},
      {"a missing file, new drive", dir.file("gone"), true, false, "",
       QString::fromStdString("The file " + dir.file("gone") + " cannot be read: No such file or directory")},
      {"a folder", dir.path(), false, false, "",
       QString::fromStdString("The file " + dir.path() + " cannot be read: Is a directory")},
      {"far too large", big, true, false, "", QString::fromStdString("The file " + big + " cannot be read: File too large")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MountEditorState state = OpenMountEditor(
        c.isNew ? Json(R"({"endpoint":{"protocol":"sftp","host":"h"}})")
                : StoredDrive(R"({"protocol":"sftp","host":"h","hasPrivateKey":true})"),
        c.isNew);
    MountFields f = FillMountFields(state, u"");
    f.keyFile = QString::fromStdString(c.path);
    state.keyEdited = true;
    QString error;
    EXPECT_EQ(CollectMount(state, f, error), c.ok);
    EXPECT_EQ(error, c.message);
    if (c.ok) {
      EXPECT_EQ(state.config.endpoint.privateKey, c.sent);
    }
  }
}

TEST_F(MountEditorModelTest, TheProtocolDecidesWhichFieldsApply) {
  const ProtocolFields dav = EnableMountFields(0);
  EXPECT_TRUE(dav.tls && dav.login && !dav.key);
  const ProtocolFields sftp = EnableMountFields(1);
  EXPECT_TRUE(!sftp.tls && sftp.login && sftp.key);
  const ProtocolFields nfs = EnableMountFields(2);
  EXPECT_FALSE(nfs.tls || nfs.login || nfs.key) << "NFS has no login or password";
  EXPECT_NE(dav.hintId, nfs.hintId);

  MountFields f;
  f.protocol = 0;
  f.root = "  ";
  ProtocolChosen(f);
  EXPECT_EQ(f.root, "/remote.php/dav/files/");
  f.root = "/mine";
  ProtocolChosen(f);
  EXPECT_EQ(f.root, "/mine");
  f.protocol = 1;
  f.root.clear();
  ProtocolChosen(f);
  EXPECT_EQ(f.root, QString());
}

// A letter is in use when another drive has it or a file system is mounted
// at its mount point.
TEST_F(MountEditorModelTest, LettersInUseAreOtherDrivesAndMountedPoints) {
  tarn::test::TempDir machine("tarn-letters", 0755);
  const char* before = std::getenv("TARN_ROOT");
  const std::string kept = before != nullptr ? before : "";
  ::setenv("TARN_ROOT", machine.path().c_str(), 1);
  const std::string point = MountPointPath(u'Q');
  ASSERT_TRUE(vx::MakeDirs(point));
  ASSERT_EQ(::mount("tarn-test", point.c_str(), "tmpfs", 0, "size=64k"), 0) << std::strerror(errno);

  ServiceStatus status;
  status.mounts = {MountStatus{.id = "a", .drive = u'E'}, MountStatus{.id = "b", .drive = u'F'}};
  const std::u16string inUse = LettersInUse(status, "a");
  ::umount2(point.c_str(), MNT_DETACH);
  if (before != nullptr) ::setenv("TARN_ROOT", kept.c_str(), 1);
  else ::unsetenv("TARN_ROOT");
  EXPECT_EQ(inUse.find(u'E'), std::u16string::npos) << "the drive's own letter";
  EXPECT_NE(inUse.find(u'F'), std::u16string::npos);
  EXPECT_NE(inUse.find(u'Q'), std::u16string::npos) << "a file system at /mnt/tarn/Q";
  EXPECT_EQ(inUse.find(u'R'), std::u16string::npos);

  MountEditorState state = OpenMountEditor(Value::object(), true);
  MountFields f = FillMountFields(state, u"");
  f.letter = -1;
  f.host = "h";
  QString error;
  ASSERT_TRUE(CollectMount(state, f, error));
  EXPECT_EQ(state.config.drive, u'P') << "no letter chosen";
}

}  // namespace
}  // namespace tarn::app
