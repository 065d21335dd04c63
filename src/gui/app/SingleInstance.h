// One running program per user: a second start hands its file to the first over a local socket
// private to the user and exits without a window.
//
// The socket lives in $XDG_RUNTIME_DIR (private to the user by definition) or, when that is unset,
// in a folder of the user's own with mode 0700 under the temporary folder. A sender writes one line:
// the absolute path of the file to open. The receiver reads at most kMaxHandOverBytes and accepts
// only a path to a regular, readable .mid or .smf file; anything else is logged and ignored.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

constexpr qint64 kMaxHandOverBytes = 4096;

// The socket's path, or "" when no private folder can be made.
QString SingleInstanceSocketPath();

// Sends the path to a running program. True when one took it (this start then ends).
bool HandOverToRunningInstance(const QString& path, int timeoutMs = 2000);

// Whether a handed-over text is a file the program may open: an absolute path of a regular,
// readable file whose extension is mid or smf (any case). `why` says why not.
bool AcceptableHandOver(const QByteArray& text, QString& path, QString& why);

// The first instance's listener. `open` gets every accepted path on the user-interface thread.
class SingleInstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit SingleInstanceServer(std::function<void(const QString& path)> open);
  // Starts listening (a stale socket of a program that ended is replaced). False when it cannot.
  bool listen();

 private:
  void accept();
  std::function<void(const QString&)> open_;
  QLocalServer server_;
};
