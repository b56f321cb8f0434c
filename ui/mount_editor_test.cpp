// The drive editor as a user meets it, drawing offscreen: its requests are
// held at gates or answered by the test, so that what happens while one is
// on its way, and after the editor went, is decided by the test.
#include "ui/mount_editor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "testing/gate.h"
#include "testing/json_text.h"
#include "testing/temp_dir.h"
#include "ui/ui_test_harness.h"

namespace tarn::app {
namespace {

using vx::json::Value;

using tarn::test::Json;

// What the editor asked the service, in order.
struct Requests {
  std::vector<Value> saved;
  std::vector<Value> probed;
};

class MountEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { SetLanguageSetting(kEnglish); }
  void TearDown() override {
    owner_.reset();
    ASSERT_TRUE(WaitForWorkers(std::chrono::milliseconds(test::kEventWaitMs)));
    QCoreApplication::sendPostedEvents();
    SetLanguageSetting(kAutomaticLanguage);
  }

  // An editor whose requests succeed at once and are kept.
  MountDialog* Open(const Value& drive, bool isNew) {
    MountDialog* editor = EditMount(owner_.get(), drive, isNew, u"", [this](const Value& d) { saved_.push_back(d); });
    auto requests = requests_;
    editor->saveRequest = [requests](const Value& d) {
      requests->saved.push_back(d);
      return SaveOutcome{.ok = true, .id = "new"};
    };
    editor->probeRequest = [requests](const Value& d) {
      requests->probed.push_back(d);
      return ProbeOutcome{.ok = true, .summary = "[ok]   stat: fine\n", .reportOk = true};
    };
    return editor;
  }

  template <typename T>
  static T* Field(MountDialog* editor, const char* name) {
    T* field = editor->findChild<T*>(QLatin1String(name));
    EXPECT_NE(field, nullptr) << name;
    return field;
  }

  static void Type(MountDialog* editor, const char* name, const QString& text) {
    QLineEdit* field = Field<QLineEdit>(editor, name);
    field->clear();
    QTest::keyClicks(field, text);
  }

  // Presses OK and waits for the save to come back; false when no save
  // was asked for (a message was shown instead).
  static bool Save(MountDialog* editor) {
    QSignalSpy done(editor, &MountDialog::saveFinished);
    Field<QPushButton>(editor, "ok")->click();
    if (!editor->state().saving) return false;
    return test::WaitFor(editor, &MountDialog::saveFinished, [&] { return !done.isEmpty(); });
  }

  std::unique_ptr<QWidget> owner_ = std::make_unique<QWidget>();
  std::shared_ptr<Requests> requests_ = std::make_shared<Requests>();
  std::vector<Value> saved_;
};

// The application ends while a probe of up to three minutes runs: the
// editor goes, and the probe's outcome, when it comes, goes nowhere.
TEST_F(MountEditorTest, AnEditorClosedWhileItsProbeRunsDropsTheOutcome) {
  MountDialog* editor = Open(Value::object(), true);
  auto held = std::make_shared<tarn::test::Gate>();
  editor->probeRequest = [held](const Value&) {
    held->arriveAndWait();
    return ProbeOutcome{.ok = true, .summary = std::string(4096, 'r'), .reportOk = true};
  };
  Type(editor, "host", QStringLiteral("https://cloud.example.com/dav"));
  Field<QPushButton>(editor, "check")->click();
  ASSERT_TRUE(held->waitArrived());

  // While it runs, OK, Cancel and Escape do nothing.
  Field<QPushButton>(editor, "ok")->click();
  editor->reject();
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_TRUE(requests_->saved.empty());
  EXPECT_FALSE(Field<QPushButton>(editor, "check")->isEnabled());

  const QPointer<MountDialog> gone(editor);
  owner_.reset();
  ASSERT_TRUE(gone.isNull());
  held->release();
  ASSERT_TRUE(WaitForWorkers(std::chrono::milliseconds(test::kEventWaitMs)));
  QCoreApplication::sendPostedEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->windowTitle(), QStringLiteral("Server check"));
}

TEST_F(MountEditorTest, AFailedSaveKeepsEverythingAsTypedAndEscapeWaitsForIt) {
  test::AnsweredDialogs dialogs;
  MountDialog* editor = Open(Value::object(), true);
  auto held = std::make_shared<tarn::test::Gate>();
  editor->saveRequest = [held](const Value&) {
    held->arriveAndWait();
    return SaveOutcome{.ok = false, .error = "host is empty"};
  };
  Type(editor, "name", QStringLiteral("Kept"));
  Type(editor, "host", QStringLiteral("files.example.com"));
  QSignalSpy done(editor, &MountDialog::saveFinished);
  Field<QPushButton>(editor, "ok")->click();
  ASSERT_TRUE(held->waitArrived());
  EXPECT_EQ(Field<QLabel>(editor, "status")->text(), QStringLiteral("Checking the server..."));
  QTest::keyClick(editor, Qt::Key_Escape);
  Field<QPushButton>(editor, "cancel")->click();
  EXPECT_TRUE(editor->isVisible()) << "a save under way is not left";
  held->release();
  ASSERT_TRUE(test::WaitFor(editor, &MountDialog::saveFinished, [&] { return !done.isEmpty(); }));
  EXPECT_FALSE(done.at(0).at(0).toBool());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].text, QStringLiteral("host is empty"));
  EXPECT_EQ(dialogs.asked[0].icon, MessageIcon::kError);
  EXPECT_TRUE(editor->isVisible());
  EXPECT_EQ(Field<QLineEdit>(editor, "name")->text(), QStringLiteral("Kept"));
  EXPECT_EQ(Field<QLabel>(editor, "status")->text(), QString());
  EXPECT_TRUE(Field<QPushButton>(editor, "ok")->isEnabled());
  EXPECT_TRUE(saved_.empty());

  // Now Cancel closes it.
  const QPointer<MountDialog> open(editor);
  Field<QPushButton>(editor, "cancel")->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(open.isNull());
}

// What cannot be taken is told, and nothing is sent: no server, a number
// that does not fit, a key file that cannot be read.
TEST_F(MountEditorTest, FieldsThatCannotBeTakenAreToldAndNothingIsSent) {
  test::AnsweredDialogs dialogs;
  tarn::test::TempDir dir("tarn-editor", 0700);
  MountDialog* editor = Open(Value::object(), true);
  EXPECT_FALSE(Save(editor));
  EXPECT_EQ(dialogs.asked.back().text, QStringLiteral("Enter a server."));
  EXPECT_EQ(dialogs.asked.back().icon, MessageIcon::kWarning);

  Type(editor, "host", QStringLiteral("ssh.example.com"));
  Type(editor, "cacheSize", QStringLiteral("-4096"));
  EXPECT_FALSE(Save(editor));
  // In the field's unit, as the user's locale writes numbers.
  EXPECT_EQ(dialogs.asked.back().text, QStringLiteral("Cache size, MB: enter a whole number from 0 MB to ") +
                                           QLocale().toString(17592186044415ull) + QStringLiteral(" MB."));
  Type(editor, "cacheSize", QStringLiteral("8192"));

  Field<QComboBox>(editor, "protocol")->setCurrentIndex(1);
  const std::string missing = dir.file("id_missing");
  Type(editor, "keyFile", QString::fromStdString(missing));
  EXPECT_FALSE(Save(editor));
  EXPECT_EQ(dialogs.asked.back().text,
            QString::fromStdString("The file " + missing + " cannot be read: No such file or directory"));
  EXPECT_TRUE(requests_->saved.empty());
  EXPECT_EQ(dialogs.asked.size(), 3u);

  // A key chosen with "..." is sent as the file's content.
  const std::string key = dir.file("id_rsa");
  ASSERT_TRUE(vx::WriteFileAtomic(key, std::string("-----BEGIN RSA PRIVATE KEY-----\n")));
  dialogs.picks.push_back(QString::fromStdString(key));
  Field<QAbstractButton>(editor, "pickKey")->click();
  EXPECT_EQ(dialogs.pickCaptions.back(), QStringLiteral("SSH key (PEM)"));
  ASSERT_TRUE(Save(editor));
  ASSERT_EQ(requests_->saved.size(), 1u);
  const Value& sent = requests_->saved[0];
  EXPECT_EQ(sent["endpoint"]["privateKey"].asString(), "-----BEGIN RSA PRIVATE KEY-----\n");
  EXPECT_EQ(sent["endpoint"]["protocol"].asString(), "sftp");
  EXPECT_EQ(sent["cache"]["maxBytes"].asInt64(), int64_t{8192} << 20);
  ASSERT_EQ(saved_.size(), 1u) << "the caller hears of the save";
  EXPECT_EQ(saved_[0].dump(), sent.dump());
}

TEST_F(MountEditorTest, OnlyWhatTheUserTypedReplacesAStoredPassword) {
  const Value stored = Json(R"({"id":"d1","name":"Docs","drive":"Q","endpoint":{"protocol":"webdav",)"
                            R"("host":"cloud.example.com","root":"/dav","hasPassword":true}})");
  MountDialog* untouched = Open(stored, false);
  EXPECT_EQ(untouched->windowTitle(), QStringLiteral("Drive"));
  EXPECT_EQ(Field<QLineEdit>(untouched, "host")->text(), QStringLiteral("https://cloud.example.com/dav"));
  ASSERT_TRUE(Save(untouched));
  MountDialog* typed = Open(stored, false);
  Type(typed, "password", QStringLiteral("n3w"));
  ASSERT_TRUE(Save(typed));
  ASSERT_EQ(requests_->saved.size(), 2u);
  EXPECT_EQ(requests_->saved[0]["endpoint"]["password"].asString(), "") << "kept by the service";
  EXPECT_EQ(requests_->saved[0]["id"].asString(), "d1");
  EXPECT_EQ(requests_->saved[1]["endpoint"]["password"].asString(), "n3w");
}

TEST_F(MountEditorTest, TheProtocolListSetsTheFieldsThatApply) {
  MountDialog* editor = Open(Value::object(), true);
  auto* protocol = Field<QComboBox>(editor, "protocol");
  auto* hint = Field<QLabel>(editor, "hint");
  EXPECT_TRUE(hint->text().startsWith(QStringLiteral("WebDAV:")));
  EXPECT_FALSE(Field<QLineEdit>(editor, "keyFile")->isEnabled());

  protocol->setCurrentIndex(2);
  Q_EMIT protocol->activated(2);
  EXPECT_TRUE(hint->text().startsWith(QStringLiteral("NFS")));
  EXPECT_FALSE(Field<QLineEdit>(editor, "user")->isEnabled());
  EXPECT_FALSE(Field<QLineEdit>(editor, "password")->isEnabled());
  EXPECT_FALSE(Field<QCheckBox>(editor, "tls")->isEnabled());
  EXPECT_EQ(Field<QLineEdit>(editor, "root")->text(), QString());

  protocol->setCurrentIndex(0);
  Q_EMIT protocol->activated(0);
  EXPECT_EQ(Field<QLineEdit>(editor, "root")->text(), QStringLiteral("/remote.php/dav/files/"));
  EXPECT_TRUE(Field<QLineEdit>(editor, "password")->isEnabled());

  auto* password = Field<QLineEdit>(editor, "password");
  EXPECT_EQ(password->echoMode(), QLineEdit::Password);
  Field<QCheckBox>(editor, "showPassword")->click();
  EXPECT_EQ(password->echoMode(), QLineEdit::Normal);

  ShowMountPage(*editor, kPageCache);
  EXPECT_EQ(editor->pages()->currentIndex(), kPageCache);
  EXPECT_EQ(editor->pages()->tabText(kPageCompatibility), QStringLiteral("Compatibility"));
}

}  // namespace
}  // namespace tarn::app
