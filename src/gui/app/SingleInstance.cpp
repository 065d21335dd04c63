/*
 * Passes the file of a second start to the program already running. Both sides compute the same
 * socket path, so they meet only if they see the same environment. The sender connects, writes one
 * line and closes. The listener gathers bytes per connection until a newline, a disconnect, the
 * size limit or a timeout, then judges them with AcceptableHandOver and gives an accepted path to
 * the open callback.
 */
#include "SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTimer>

#include "app/Logging.h"

namespace {

// A folder only this user can enter: made 0700 when missing, refused when it belongs to someone
// else or others may enter it.
bool PrivateFolder(const QString& folder) {
  const QByteArray path = QFile::encodeName(folder);
  // EEXIST is no failure here: a folder left by an earlier run is reused once the checks below
  // pass.
  if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  // lstat does not follow a symbolic link, so a link planted under this name fails S_ISDIR even if
  // it points to a good folder. Mode 0750 is refused too, since 0750 & 077 is 050.
  if (::lstat(path.constData(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

QString SingleInstanceSocketPath() {
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  QString folder;
  // A relative value would depend on the working directory, and two starts could then look in
  // different places.
  if (!runtime.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtime))) {
    folder = QString::fromLocal8Bit(runtime);
  } else {
    folder = QDir::tempPath() + QString("/sonaverde-%1").arg(::getuid());
    if (!PrivateFolder(folder)) return QString();
  }
  return folder + "/sonaverde-instance";
}

bool HandOverToRunningInstance(const QString& path, int timeoutMs) {
  const QString socketPath = SingleInstanceSocketPath();
  // False tells the caller that nobody took the file. Once connected the answer is true, whatever
  // the receiver then decides about the line.
  if (socketPath.isEmpty()) return false;
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  // Made absolute here because the receiver may have another working directory. Without a file
  // only the newline goes out, which the receiver logs and ignores.
  QByteArray line = path.isEmpty() ? QByteArray() : QFileInfo(path).absoluteFilePath().toUtf8();
  line.append('\n');
  socket.write(line);
  socket.waitForBytesWritten(timeoutMs);
  socket.disconnectFromServer();
  // The socket may already have closed if nothing was left to write, so wait only while it has
  // not.
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
  return true;
}

bool AcceptableHandOver(const QByteArray& text, QString& path, QString& why) {
  QByteArray line = text;
  if (line.endsWith('\n')) line.chop(1);
  if (line.isEmpty()) {
    why = "an empty line";
    return false;
  }
  // One trailing newline is already gone, so another one means more than a single line.
  if (line.contains('\0') || line.contains('\n') || line.contains('\r')) {
    why = "control bytes";
    return false;
  }
  path = QString::fromUtf8(line);
  // Decoding replaces invalid bytes with U+FFFD, so encoding back gives different bytes and
  // exposes them.
  if (path.toUtf8() != line) {
    why = "bytes that are not UTF-8";
    return false;
  }
  if (!QDir::isAbsolutePath(path)) {
    why = "not an absolute path";
    return false;
  }
  const QFileInfo info(path);
  const QString suffix = info.suffix().toLower();
  if (suffix != "mid" && suffix != "smf") {
    why = "not a .mid or .smf file";
    return false;
  }
  if (!info.exists()) {
    why = "no such file";
    return false;
  }
  if (!info.isFile()) {
    why = "not a regular file";
    return false;
  }
  if (!info.isReadable()) {
    why = "not readable";
    return false;
  }
  return true;
}

SingleInstanceServer::SingleInstanceServer(std::function<void(const QString& path)> open)
    : open_(std::move(open)) {
  // Must be set before listen(), which applies the access rights when it creates the socket.
  server_.setSocketOptions(QLocalServer::UserAccessOption);
  connect(&server_, &QLocalServer::newConnection, this, [this] { accept(); });
}

bool SingleInstanceServer::listen() {
  const QString socketPath = SingleInstanceSocketPath();
  if (socketPath.isEmpty()) return false;
  if (server_.listen(socketPath)) return true;
  // A socket left by a program that ended: nobody answers it, so it is replaced.
  QLocalSocket probe;
  probe.connectToServer(socketPath);
  if (probe.waitForConnected(200)) return false;  // someone is listening after all
  // Only after the failed probe: removing the name earlier would cut off a running instance.
  QLocalServer::removeServer(socketPath);
  return server_.listen(socketPath);
}

void SingleInstanceServer::accept() {
  while (QLocalSocket* socket = server_.nextPendingConnection()) {
    // One byte above the limit, so that an overlong line can be told from one of exactly 4096
    // bytes.
    socket->setReadBufferSize(kMaxHandOverBytes + 1);
    auto* buffer = new QByteArray;
    auto finish = [this, socket, buffer] {
      QString path, why;
      if (buffer->size() > kMaxHandOverBytes) {
        LOG("Single instance: ignored a hand-over longer than 4096 bytes");
      } else if (AcceptableHandOver(*buffer, path, why)) {
        LOGf("Single instance: opening %s", path.toUtf8().constData());
        open_(path);
      } else {
        LOGf("Single instance: ignored a hand-over (%s)", why.toUtf8().constData());
      }
      delete buffer;
      socket->deleteLater();
    };
    auto done = std::make_shared<bool>(false);
    // Newline, disconnect and timeout can each end a connection, but finish frees the buffer and
    // so may run only once. The flag is shared because each connection holds its own copy of this
    // lambda.
    auto once = [finish, done] {
      if (*done) return;
      *done = true;
      finish();
    };
    connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer, once] {
      buffer->append(socket->read(kMaxHandOverBytes + 1 - buffer->size()));
      if (buffer->size() > kMaxHandOverBytes || buffer->contains('\n')) {
        // abort() can emit disconnected at once, which runs finish and frees the buffer, so
        // nothing may touch the buffer after this.
        socket->abort();
        once();
      }
    });
    connect(socket, &QLocalSocket::disconnected, socket, once);
    // A sender that says nothing is dropped.
    QTimer::singleShot(2000, socket, [socket, once] {
      socket->abort();
      once();
    });
  }
}
