#include "ui/job_editor_model.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/engine/backup_job.h"
#include "backup/engine/folder_walk.h"
#include "foundation/file_util.h"
#include "foundation/text.h"
#include "testing/temp_dir.h"
#include "ui/language.h"
#include "ui/string_ids.h"

namespace tarn::app {
namespace {

using vx::json::Value;

Value Parse(const std::string& text) {
  Value v;
  EXPECT_TRUE(vx::json::Parse(text, v)) << text;
  return v;
}

MountStatus Drive(const std::string& id, char16_t letter, const std::u16string& name, const std::string& protocol,
                  const std::string& host) {
  MountStatus m;
  m.id = id;
  m.drive = letter;
  m.name = name;
  m.protocol = protocol;
  m.host = host;
  return m;
}

ServiceStatus TwoDrives() {
  ServiceStatus s;
  s.ok = true;
  s.mounts = {Drive("d1", u'D', u"Documents", "webdav", "https://cloud.example.com/remote.php/dav/files/ann"),
              Drive("e2", u'E', u"NAS", "sftp", "nas.local")};
  return s;
}

// A job as the service stores it, and as the page then has it (secrets
// only as flags).
backup::BackupJob StoredJob(const std::string& text) {
  backup::BackupJob job = backup::BackupJob::fromJson(Parse(text));
  EXPECT_EQ(job.validate(), "") << text;
  return job;
}

// What the service makes of a job the editor sends: empty secrets keep the
// stored ones, then its own checks.
backup::BackupJob AsStored(const Value& sent, const backup::BackupJob& stored) {
  backup::BackupJob job = backup::BackupJob::fromJson(sent);
  if (job.password.empty()) job.password = stored.password;
  if (job.endpoint.password.empty()) job.endpoint.password = stored.endpoint.password;
  if (job.endpoint.privateKey.empty()) job.endpoint.privateKey = stored.endpoint.privateKey;
  EXPECT_EQ(job.validate(), "") << sent.dump();
  return job;
}

class JobEditorModel : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguageSetting(kEnglish); }
  void TearDown() override { SetLanguageSetting(kAutomaticLanguage); }

  // A new job with the form as a user fills it in.
  static JobForm NewForm(JobEditContext& context) {
    JobForm f = FillJobDialog(context);
    f.sources = {QStringLiteral("/home/ann")};
    f.address = QStringLiteral("sftp://nas.local");
    f.password = f.passwordAgain = QStringLiteral("repo secret");
    return f;
  }
};

TEST_F(JobEditorModel, ANewJobStartsWithTheDefaults) {
  JobEditContext noDrives = MakeJobEditContext(Value::object(), true, ServiceStatus());
  const JobForm f = FillJobDialog(noDrives);
  EXPECT_EQ(f.caption, QStringLiteral("New backup"));
  EXPECT_EQ(f.destinations, QStringList{QStringLiteral("Another server…")});
  EXPECT_EQ(f.destination, 0);
  EXPECT_EQ(f.folder, QStringLiteral("/Backup"));
  EXPECT_EQ(f.schedule, kScheduleDaily);
  EXPECT_EQ(f.dailyTime, QStringLiteral("03:00"));
  EXPECT_EQ(f.everyHours, QStringLiteral("6"));
  EXPECT_EQ((QStringList{f.keepLast, f.keepDaily, f.keepWeekly, f.keepMonthly}),
            (QStringList{"10", "7", "4", "12"}));
  EXPECT_TRUE(f.compress);
  EXPECT_EQ(f.speedLimit, QStringLiteral("0"));
  EXPECT_EQ(f.excludes, QStringLiteral(".cache; */.local/share/Trash; .Trash-*; lost+found"));
  EXPECT_TRUE(f.password.isEmpty());

  JobEditContext withDrives = MakeJobEditContext(Value::object(), true, TwoDrives());
  const JobForm d = FillJobDialog(withDrives);
  EXPECT_EQ(d.destinations, (QStringList{"D:  Documents  (https://cloud.example.com/remote.php/dav/files/ann)",
                                         "E:  NAS  (sftp://nas.local)", "Another server…"}));
  EXPECT_EQ(d.destination, 0) << "a new job starts on the first drive";
  // An existing job whose drive is gone is on "Another server…".
  JobEditContext gone = MakeJobEditContext(Parse(R"({"id":"j","destMount":"zz","destPath":"/b"})"), false, TwoDrives());
  EXPECT_EQ(FillJobDialog(gone).destination, 2);
  EXPECT_EQ(FillJobDialog(gone).schedule, kScheduleByHand) << "an existing job without a mode is run by hand";
}

// Every kind of destination goes through the editor unchanged: filled,
// read back without touching anything, and taken by the service as it
// takes a job, it is the job that was stored.
// Drives on servers of their own ports are told apart in the destination
// list, and an HTTPS one says so.
TEST_F(JobEditorModel, TheDestinationListShowsEachDrivesLinkAsGiven) {
  ServiceStatus s;
  s.ok = true;
  for (uint32_t port : {8081u, 8082u}) {
    MountStatus m = Drive("p" + std::to_string(port), static_cast<char16_t>(u'F' + port - 8081), u"Dav", "webdav",
                          "127.0.0.1");
    m.port = port;
    m.root = "/dav";
    m.tls = port == 8082;
    s.mounts.push_back(m);
  }
  const JobForm f = FillJobDialog(MakeJobEditContext(Value::object(), true, s));
  EXPECT_EQ(f.destinations, (QStringList{"F:  Dav  (http://127.0.0.1:8081/dav)", "G:  Dav  (https://127.0.0.1:8082/dav)",
                                         "Another server…"}));
}

// A scheduled job without a copy is due the moment it is saved, and the
// editor says that it starts now; one that waits for its time says nothing.
TEST_F(JobEditorModel, TheEditorSaysWhenASavedJobStartsAtOnce) {
  constexpr int64_t kNow = 1700000000;
  struct Case {
    const char* what;
    std::string state;
    bool told;
  };
  const Case cases[] = {
      {"daily, never run", R"({"nextRun":1700000000,"running":""})", true},
      {"due at the reply, seen a little later", R"({"nextRun":1699999998,"running":""})", true},
      {"already started", R"({"nextRun":0,"running":"backup"})", true},
      {"daily, ran today", R"({"nextRun":1700050000,"running":""})", false},
      {"by hand", R"({"nextRun":0,"running":""})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value job = Parse(R"({"name":"Photos","state":)" + c.state + "}");
    const QString notice = SavedJobNotice(job, kNow);
    EXPECT_EQ(notice.isEmpty(), !c.told) << notice.toStdString();
    if (c.told) {
      EXPECT_EQ(notice, QStringLiteral("The backup \"Photos\" is due and starts now; after that it runs on its schedule."));
    }
  }
}

TEST_F(JobEditorModel, JobsOfEveryDestinationComeBackUnchanged) {
  const char* const jobs[] = {
      R"({"id":"drive1","name":"Docs","sources":["/home/ann/Docs"],"excludes":["*.tmp","cache"],"destMount":"e2",
          "destPath":"/Backups/pc","password":"p","schedule":{"mode":"hourly","everyHours":4},
          "retention":{"keepLast":3,"keepDaily":0,"keepWeekly":2,"keepMonthly":1},"compress":false,
          "speedLimitKbps":500,"enabled":false})",
      R"({"id":"dav1","name":"Dav","sources":["/a","/b"],"excludes":[],"password":"p",
          "endpoint":{"protocol":"webdav","host":"dav.example.com","port":8443,"root":"/dav/backups","user":"ann",
          "password":"sp","tls":true},"schedule":{"mode":"daily","hour":5,"minute":30,"weekdays":62}})",
      R"({"id":"dav2","sources":["/a"],"password":"p","endpoint":{"protocol":"webdav","host":"10.0.0.5",
          "root":"/","tls":false,"extra":"x=1"},"schedule":{"mode":"manual"}})",
      R"({"id":"ssh1","name":"Ssh","sources":["/a"],"password":"p","endpoint":{"protocol":"sftp","host":"nas.local",
          "port":2222,"root":"/srv/backups","user":"backup","privateKey":"-----BEGIN KEY-----"}})",
      R"({"id":"ssh2","sources":["/a"],"password":"p","endpoint":{"protocol":"sftp","host":"::1","port":2200,
          "root":"/b","user":"u","password":"sp"}})",
      R"({"id":"s3a","sources":["/a"],"password":"p","endpoint":{"protocol":"s3","host":"minio.local","port":9000,
          "root":"/bucket/folder","user":"AKIA","password":"secret","tls":false,"extra":"region=eu-central-1"}})",
      R"({"id":"nfs1","sources":["/a"],"password":"p","endpoint":{"protocol":"nfs","host":"filer",
          "root":"/export/backups","extra":"uid=1000,gid=1000"}})",
  };
  for (const char* text : jobs) {
    SCOPED_TRACE(text);
    const backup::BackupJob stored = StoredJob(text);
    JobEditContext context = MakeJobEditContext(stored.toJson(false), false, TwoDrives());
    const JobForm form = FillJobDialog(context);
    Value sent;
    QString warning;
    ASSERT_TRUE(ReadJobDialog(context, form, sent, warning)) << warning.toStdString();
    // Unchanged secrets are sent empty, so that the service keeps them.
    EXPECT_EQ(sent["password"].asString(), "");
    EXPECT_EQ(sent["endpoint"]["password"].asString(), "");
    EXPECT_EQ(sent["endpoint"]["privateKey"].asString(), "");
    EXPECT_EQ(AsStored(sent, stored).toJson(true).dump(), stored.toJson(true).dump());
  }
}

TEST_F(JobEditorModel, SecretsAreSentOnlyWhenTyped) {
  const backup::BackupJob stored = StoredJob(
      R"({"id":"j1","sources":["/a"],"password":"old","endpoint":{"protocol":"sftp","host":"h","password":"sp",
          "privateKey":"k"}})");
  JobEditContext context = MakeJobEditContext(stored.toJson(false), false, ServiceStatus());
  ASSERT_TRUE(context.hasPassword && context.endpointHasPassword && context.endpointHasKey);
  JobForm form = FillJobDialog(context);
  EXPECT_EQ(form.password, SecretPlaceholder());
  EXPECT_EQ(form.passwordAgain, SecretPlaceholder());
  EXPECT_EQ(form.serverPassword, SecretPlaceholder());
  EXPECT_EQ(form.keyFile, QStringLiteral("(saved)"));

  // Typed: the server password as it stands, spaces included.
  context.endpointPasswordEdited = true;
  form.serverPassword = QStringLiteral(" new server pw ");
  Value sent;
  QString warning;
  ASSERT_TRUE(ReadJobDialog(context, form, sent, warning));
  EXPECT_EQ(sent["endpoint"]["password"].asString(), " new server pw ");
  EXPECT_EQ(sent["password"].asString(), "");

  // A stored backup password is replaced only by one typed twice.
  context.passwordTouched = true;
  const struct {
    QString password;
    QString again;
    const char* warning;  // empty: sent
  } cases[] = {
      {"", "", "Set a password for the copy."},
      {"new one", "new 0ne", "The two passwords differ."},
      {"new one", "new one", ""},
  };
  for (const auto& c : cases) {
    form.password = c.password;
    form.passwordAgain = c.again;
    warning.clear();
    const bool ok = ReadJobDialog(context, form, sent, warning);
    EXPECT_EQ(ok, std::string(c.warning).empty()) << c.warning;
    EXPECT_EQ(warning.toStdString(), c.warning);
    if (ok) {
      EXPECT_EQ(sent["password"].asString(), "new one");
    }
  }
}

TEST_F(JobEditorModel, TheEditorsOwnChecks) {
  JobEditContext context = MakeJobEditContext(Value::object(), true, ServiceStatus());
  JobForm form = NewForm(context);
  Value sent;
  QString warning;

  // Folders come first, whatever else is missing.
  JobForm noFolders = form;
  noFolders.sources.clear();
  noFolders.password.clear();
  EXPECT_FALSE(ReadJobDialog(context, noFolders, sent, warning));
  EXPECT_EQ(warning, QStringLiteral("Add at least one folder to copy."));

  JobForm noPassword = form;
  noPassword.password.clear();
  noPassword.passwordAgain.clear();
  EXPECT_FALSE(ReadJobDialog(context, noPassword, sent, warning));
  EXPECT_EQ(warning, QStringLiteral("Set a password for the copy."));

  // What is read as typed: an empty folder is the server's root, masks are
  // trimmed and empty ones dropped, times keep what cannot be read.
  form.folder = QStringLiteral("  ");
  form.excludes = QStringLiteral(" *.tmp ;; cache;");
  form.schedule = kScheduleDaily;
  ASSERT_TRUE(ReadJobDialog(context, form, sent, warning)) << warning.toStdString();
  EXPECT_EQ(sent["endpoint"]["root"].asString(), "/");
  EXPECT_EQ(sent["endpoint"]["host"].asString(), "sftp://nas.local");
  EXPECT_EQ(sent["excludes"].dump(), R"(["*.tmp","cache"])");
  EXPECT_EQ(sent["destMount"].asString(), "");
  EXPECT_FALSE(sent.has("id"));
  EXPECT_EQ(sent["schedule"]["weekdays"].asInt(), 127);
  EXPECT_TRUE(sent["enabled"].asBool(false));
  const struct {
    const char* typed;
    int hour;
    int minute;
  } times[] = {{"7", 7, 0}, {"abc", 3, 0}, {"", 3, 0}, {"07:45", 7, 45}, {"22:x", 22, 0}, {"9:5", 9, 5}};
  for (const auto& t : times) {
    form.dailyTime = QString::fromUtf8(t.typed);
    ASSERT_TRUE(ReadJobDialog(context, form, sent, warning));
    EXPECT_EQ(sent["schedule"]["hour"].asInt(), t.hour) << t.typed;
    EXPECT_EQ(sent["schedule"]["minute"].asInt(), t.minute) << t.typed;
  }
}

// The service is never handed a path to read as root, nor stores a path as
// a key: the editor reads the file with the user's own rights and sends its
// text, or tells why it cannot and sends nothing.
TEST_F(JobEditorModel, AKeyFileIsSentAsTheKeysText) {
  test::TempDir dir("tarn-key");
  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n-----END OPENSSH PRIVATE KEY-----\n";
  ASSERT_TRUE(vx::WriteFileAtomic(dir.file("id_ed25519"), key));
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

  JobEditContext context = MakeJobEditContext(Value::object(), true, ServiceStatus());
  JobForm form = NewForm(context);
  form.protocol = kProtocolSftp;
  context.keyEdited = true;
  const struct {
    std::string path;
    std::string sent;     // the key sent
    const char* reason;   // or why nothing is
  } cases[] = {
      {dir.file("id_ed25519"), key, ""},
      {"  " + dir.file("id_ed25519") + " ", key, ""},
      {dir.file("missing"), "", "No such file or directory"},
      {dir.path(), "", "Is a directory"},
      {dir.file("fifo"), "", "Invalid argument"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    form.keyFile = QString::fromStdString(c.path);
    Value sent;
    QString warning;
    const bool ok = ReadJobDialog(context, form, sent, warning);
    EXPECT_EQ(ok, std::string(c.reason).empty());
    if (ok) {
      EXPECT_EQ(sent["endpoint"]["privateKey"].asString(), c.sent);
    } else {
      EXPECT_EQ(warning.toStdString(), "The file " + vx::Trim(c.path) + " cannot be read: " + c.reason);
    }
  }

  // Only an SFTP server takes a key, and "(saved)" left in the box is the
  // stored one.
  form.keyFile = QString::fromStdString(dir.file("missing"));
  form.protocol = kProtocolWebDav;
  Value sent;
  QString warning;
  EXPECT_TRUE(ReadJobDialog(context, form, sent, warning)) << warning.toStdString();
  EXPECT_EQ(sent["endpoint"]["privateKey"].asString(), "");
  form.protocol = kProtocolSftp;
  form.keyFile = QStringLiteral("(saved)");
  EXPECT_TRUE(ReadJobDialog(context, form, sent, warning)) << warning.toStdString();
  EXPECT_EQ(sent["endpoint"]["privateKey"].asString(), "");
}

TEST_F(JobEditorModel, ControlsFollowTheDestinationProtocolAndSchedule) {
  JobForm f;
  f.destinations = {"D:  Docs  (webdav://h)", "Another server…"};
  const struct {
    const char* name;
    int destination;
    int protocol;
    int schedule;
    EditorControls controls;
  } cases[] = {
      // server, login, key, everyHours, dailyTime, hint
      {"a drive", 0, kProtocolSftp, kScheduleByHand, {false, false, false, false, false, -1}},
      {"WebDAV", 1, kProtocolWebDav, kScheduleHourly, {true, true, false, true, false, kStrHintWebDav}},
      {"SFTP", 1, kProtocolSftp, kScheduleDaily, {true, true, true, false, true, kStrHintSftp}},
      {"S3", 1, kProtocolS3, kScheduleDaily, {true, true, false, false, true, kStrHintS3}},
      {"NFS", 1, kProtocolNfs, kScheduleByHand, {true, false, false, false, false, kStrHintNfs}},
  };
  for (const auto& c : cases) {
    f.destination = c.destination;
    f.protocol = c.protocol;
    f.schedule = c.schedule;
    EXPECT_EQ(UpdateEditorControls(f), c.controls) << c.name;
  }
}

// The masks a new job starts with skip what a Linux user would not back up,
// and nothing else, as the folder walk reads them.
TEST_F(JobEditorModel, ANewJobSkipsTheTrashCachesAndLostAndFound) {
  JobForm filled = FillJobDialog(MakeJobEditContext(Value::object(), true, ServiceStatus()));
  Value job;
  QString warning;
  filled.sources = {"/home/ann"};
  filled.password = filled.passwordAgain = "p";
  ASSERT_TRUE(ReadJobDialog(MakeJobEditContext(Value::object(), true, ServiceStatus()), filled, job, warning))
      << warning.toStdString();
  std::vector<std::string> masks;
  for (size_t i = 0; i < job["excludes"].size(); ++i) masks.push_back(job["excludes"].at(i).asString());
  const struct {
    const char* path;
    bool skipped;
  } cases[] = {
      {"/home/ann/.cache", true},
      {"/home/ann/.local/share/Trash", true},
      {"/media/usb/.Trash-1000", true},
      {"/lost+found", true},
      {"/home/ann/Documents", false},
      {"/home/ann/.local/share/keyrings", false},
      {"/home/ann/cache-notes.txt", false},
      {"/home/ann/Trash talk.txt", false},
  };
  for (const auto& c : cases) {
    const std::string path = c.path;
    EXPECT_EQ(backup::IsExcluded(masks, path.substr(path.rfind('/') + 1), path), c.skipped) << c.path;
  }
}

TEST_F(JobEditorModel, FoldersNumbersAndCheckResults) {
  // On Linux a folder that differs only in case is another folder.
  QStringList sources = {"/home/Ann"};
  EXPECT_TRUE(AddSourceFolder(sources, "/home/ann"));
  EXPECT_FALSE(AddSourceFolder(sources, "/home/Ann"));
  EXPECT_TRUE(AddSourceFolder(sources, "/srv"));
  EXPECT_FALSE(AddSourceFolder(sources, ""));
  EXPECT_EQ(sources, (QStringList{"/home/Ann", "/home/ann", "/srv"}));

  EXPECT_EQ(IntegerValue(""), 0);
  EXPECT_EQ(IntegerValue("12abc"), 12);
  EXPECT_EQ(IntegerValue("abc"), 0);
  EXPECT_EQ(IntegerValue(" 7"), 7);
  EXPECT_EQ(IntegerValue("99999999999999"), 2147483647);

  EditorResult r;
  r.ok = true;
  r.reply = Parse(R"({"ok":true,"exists":true,"snapshots":3})");
  EXPECT_EQ(CheckResultText(r), QStringLiteral("A copy is already in this folder and the password opens it. Versions: 3."));
  r.reply = Parse(R"({"ok":true,"exists":false})");
  EXPECT_TRUE(CheckResultText(r).startsWith(QStringLiteral("The server answers. There is no copy")));
  r.ok = false;
  r.errorText = "auth-failed: wrong repository password";
  EXPECT_EQ(CheckResultText(r), QStringLiteral("wrong repository password")) << "the words, without the code";
  r.errorText = "the server did not answer";
  EXPECT_EQ(CheckResultText(r), QStringLiteral("the server did not answer"));
}

}  // namespace
}  // namespace tarn::app
