// The single-instance hand-over between two real processes, and a hostile sender on the socket.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "SingleInstance.h"

namespace {

// Runs the real program in a private runtime and configuration folder, so a copy the user has open
// can neither answer nor be disturbed. The test talks to the process through its socket and
// watches it through its log file.
class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir("run");
    // A runtime directory must be accessible to its owner alone.
    QFile::setPermissions(dir.filePath("run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", dir.filePath("run"));
    env.insert("SONAVERDE_CONFIG_DIR", dir.filePath("config"));
    // This has to match the place where the program creates its socket; otherwise startFirst waits
    // its full 20 seconds and fails.
    socketPath = dir.filePath("run/sonaverde-instance");
  }
  void TearDown() override {
    // Also reached after a failed ASSERT, when the program may still run. It is asked to end first
    // and killed only after ten seconds, so that no process outlives the test and its folder.
    if (first.state() != QProcess::NotRunning) {
      first.terminate();
      if (!first.waitForFinished(10000)) first.kill();
      first.waitForFinished(5000);
    }
  }
  void startFirst() {
    first.setProcessEnvironment(env);
    first.start(SONAVERDE_PROGRAM, {"--no-splash", "--log", dir.filePath("first.log")});
    ASSERT_TRUE(first.waitForStarted(10000));
    QElapsedTimer waited;
    // A started process does not listen yet. The appearance of the socket file is the sign that it
    // is ready, hence the polling.
    waited.start();
    while (!QFileInfo::exists(socketPath) && waited.elapsed() < 20000) QThread::msleep(20);
    ASSERT_TRUE(QFileInfo::exists(socketPath)) << first.readAllStandardError().toStdString();
  }
  QString log() {
    // Opened anew at each call to see what the other process has added. A log that does not exist
    // yet reads as empty, so polling can begin early.
    QFile f(dir.filePath("first.log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }
  // Waits until the first program's log holds `text` `count` times.
  bool waitForLog(const QString& text, int count = 1) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 15000) {
      if (log().count(text) >= count) return true;
      QThread::msleep(20);
    }
    return false;
  }
  void send(const QByteArray& bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(bytes);
    socket.waitForBytesWritten(5000);
    socket.disconnectFromServer();
    // The short messages may already be disconnected here, and Qt warns when asked to wait on an
    // unconnected socket.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(2000);
  }

  QTemporaryDir dir;
  QProcessEnvironment env;
  QString socketPath;
  // Declared last and so destroyed first, before the temporary folder it works in is removed.
  QProcess first;
};

}  // namespace

TEST(SingleInstanceRules, OnlyReadableMidiFilesAreAccepted) {
  QTemporaryDir dir;
  const QString mid = dir.filePath("a.MID");
  // The temporary object creates an empty file and closes it at once. An empty file being accepted
  // shows that the content is not examined at this stage.
  QFile(mid).open(QIODevice::WriteOnly);
  QDir(dir.path()).mkdir("folder.mid");
  struct Case {
    QByteArray text;
    bool ok;
  };
  // The closing newline is optional. The text with a zero byte is given its length, 9, because a
  // plain literal would end at the zero and test an empty text instead.
  const Case cases[] = {
      {mid.toUtf8() + "\n", true},
      {mid.toUtf8(), true},
      {dir.filePath("folder.mid").toUtf8() + "\n", false},
      {dir.filePath("missing.mid").toUtf8() + "\n", false},
      {"relative.mid\n", false},
      {dir.filePath("a.kar").toUtf8() + "\n", false},
      {QByteArray("\x00\x01\x02/x.mid", 9), false},
      {"\xff\xfe/x.mid\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    QString path, why;
    EXPECT_EQ(AcceptableHandOver(c.text, path, why), c.ok)
        << c.text.toStdString() << ": " << why.toStdString();
  }
}

TEST_F(SingleInstance, ASecondStartHandsItsFileOverAndHostileSendersAreIgnored) {
  startFirst();
  // Hostile senders: a folder, a missing file, a 10 MB line, binary bytes.
  QDir(dir.path()).mkdir("folder.mid");
  send(dir.filePath("folder.mid").toUtf8() + "\n");
  send(dir.filePath("missing.mid").toUtf8() + "\n");
  send(QByteArray(10 * 1024 * 1024, 'x') + "\n");
  QByteArray binary;
  // Since 37 is odd, 512 steps yield each byte value twice. The data starts with a zero and has
  // line feeds at 194 and 450, so it also contains line ends.
  for (int i = 0; i < 512; ++i) binary.append(static_cast<char>(i * 37));
  send(binary);
  // One refusal is expected for each of the four messages. They are logged by another process, so
  // the test has to wait for them.
  EXPECT_TRUE(waitForLog("Single instance: ignored", 4)) << log().toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);

  // A second start with a file: it hands the file over and ends without a window.
  const QString piece = QString(SONAVERDE_SOURCE_DIR) + "/examples/ode-to-joy.mid";
  QProcess second;
  second.setProcessEnvironment(env);
  second.start(SONAVERDE_PROGRAM, {"--no-splash", piece});
  ASSERT_TRUE(second.waitForFinished(10000));
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(waitForLog("Opened " + QFileInfo(piece).absoluteFilePath())) << log().toStdString();
  // Exactly one opening in the whole log also confirms that none of the four earlier messages got
  // that far.
  EXPECT_EQ(log().count("Single instance: opening"), 1);

  // The first program quits cleanly when asked.
  first.terminate();
  ASSERT_TRUE(first.waitForFinished(15000));
  // A process ended by the signal itself would report a crash exit; a normal exit shows that the
  // program handled the request.
  EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(first.exitCode(), 0);
}
