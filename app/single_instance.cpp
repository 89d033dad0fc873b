#include "app/single_instance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "session/history.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vosk {
namespace {

// Long enough for a busy machine; a running instance answers at once.
constexpr int kConnectWaitMs = 2000;

QByteArray Line(SingleInstance::Request request) {
  return request == SingleInstance::Request::kChoose ? QByteArrayLiteral("choose\n")
                                                     : QByteArrayLiteral("raise\n");
}

QString UserPart() {
#ifdef Q_OS_UNIX
  return QString::number(::getuid());
#else
  // Named pipes are seen by every user of the machine.
  return QString::fromLatin1(
      QByteArray::number(qHash(qEnvironmentVariable("USERNAME").toLower()), 16));
#endif
}

}  // namespace

QString InstanceServerName(std::string_view hostGameFolder) {
  return QStringLiteral("voskedit-%1-%2")
      .arg(UserPart(), QString::fromStdString(session::InstallationId(hostGameFolder)));
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Accept);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Send(const QString& name, Request request) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(kConnectWaitMs)) return false;
  socket.write(Line(request));
  const bool sent = socket.waitForBytesWritten(kConnectWaitMs);
  socket.disconnectFromServer();
  return sent;
}

bool SingleInstance::Claim(const QString& name, Request request) {
  if (Send(name, request)) return false;
  // On Unix the user-only socket is made aside and renamed into place, so a file left by a
  // killed editor is replaced here already.
  if (server_->listen(name)) return true;
  // Another start may have won the race meanwhile; else the socket is a dead instance's.
  if (Send(name, request)) return false;
  QLocalServer::removeServer(name);
  server_->listen(name);
  return true;
}

void SingleInstance::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    auto read = [this, socket] {
      while (socket->canReadLine()) {
        const QByteArray line = socket->readLine();
        for (const Request request : {Request::kRaise, Request::kChoose}) {
          // Queued: the chooser runs its own event loop, which must not find the socket
          // half read.
          if (line == Line(request)) {
            QMetaObject::invokeMethod(
                this, [this, request] { emit requested(request); }, Qt::QueuedConnection);
          }
        }
      }
    };
    connect(socket, &QLocalSocket::readyRead, this, read);
    connect(socket, &QLocalSocket::disconnected, this, [socket, read] {
      read();
      socket->deleteLater();
    });
    read();
  }
}

}  // namespace vosk
