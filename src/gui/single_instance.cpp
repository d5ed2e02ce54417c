#include "gui/single_instance.hpp"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace quillary::gui {

namespace {
constexpr int kConnectTimeoutMs = 500;
const QByteArray kActivate = QByteArrayLiteral("activate\n");

// The lock that makes "look for a running copy, else take the name" one step
// across processes; its file sits beside the socket, in the same private folder.
QString lockPathFor(const QString& name) { return name + QStringLiteral(".lock"); }
}  // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

bool SingleInstance::askRunningCopy() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectTimeoutMs)) return false;
  socket.write(kActivate);
  socket.waitForBytesWritten(kConnectTimeoutMs);
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState)
    socket.waitForDisconnected(kConnectTimeoutMs);
  return true;
}

bool SingleInstance::claim() {
  if (name_.isEmpty()) {
    qWarning("single instance: no private folder for the instance socket; running without one");
    return true;
  }
  // A lock left by a crashed copy is stale (its process is gone) and is taken over.
  QLockFile lock(lockPathFor(name_));
  lock.setStaleLockTime(0);
  const bool locked = lock.tryLock(5000);

  if (askRunningCopy()) return false;

  // Nobody answers: any socket file under the name is left from a crashed copy.
  QLocalServer::removeServer(name_);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // Could not take the name; run anyway rather than refuse to start.
    qWarning("single instance: cannot listen on %s: %s", qPrintable(name_),
             qPrintable(server_->errorString()));
  }
  connect(server_, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  if (locked) lock.unlock();
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      const QByteArray data = socket->readAll();
      if (data.contains(kActivate.trimmed())) emit activationRequested();
    });
  }
}

}  // namespace quillary::gui
