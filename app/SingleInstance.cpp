/*
 * Lets a later launch hand over to the one already running through a local socket. Both sides
 * choose between the file path and the abstract name with pathUsable(), so they meet at the same
 * address while the path's state is unchanged. The listening side collects bytes per connection
 * and judges them when the peer disconnects, which is why the sender closes its socket after
 * writing. Both sides compare the peer's user id with their own before exchanging a message.
 */
#include "app/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Log.h"

namespace snoozle {

namespace {

// Bounds what one peer can make this process keep; reads ask for one byte more, so an overlong
// message is noticed.
constexpr qint64 maxMessage = 16;

// Connects to a listening instance on `name`; the socket is connected on return when one answers.
bool connectTo(QLocalSocket& socket, const QString& name, bool abstract, int timeoutMs) {
    if (abstract) socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket.connectToServer(name);
    return socket.waitForConnected(timeoutMs);
}

}  // namespace

bool SingleInstance::pathUsable(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    // sun_path must also hold the terminating zero: with its 108 bytes on Linux, a path of 107
    // encoded bytes fits and one of 108 does not.
    if (bytes.isEmpty() || static_cast<std::size_t>(bytes.size()) >= sizeof(sockaddr_un::sun_path)) return false;
    struct stat info {};
    // lstat does not follow links, so a symbolic link counts as something else even if it leads to
    // a socket. A path that does not exist yet is usable; other errors, such as a denied folder,
    // are not.
    if (::lstat(bytes.constData(), &info) != 0) return errno == ENOENT;
    return S_ISSOCK(info.st_mode);
}

bool peerIsSameUser(qintptr socketDescriptor) {
    if (socketDescriptor < 0) return false;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel records these credentials for the connection, so they do not depend on what the
    // peer sends.
    if (getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return length == sizeof credentials && credentials.uid == getuid();
}

// The name is built from path_, as socketPath has been moved from by then; path_ must stay
// declared before abstractName_. For user 1000 and a path ending in "/demo.instance" it is
// "snoozle-1000-demo.instance".
SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), path_(std::move(socketPath)),
      abstractName_(QStringLiteral("snoozle-%1-%2").arg(::getuid()).arg(QFileInfo(path_).fileName())) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
}

QString SingleInstance::defaultSocketPath(const QString& bundleIdentifier) {
    // Qt checks that the runtime folder belongs to the user and is private (0700).
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    const QString name = bundleIdentifier.isEmpty() ? QStringLiteral("snoozle") : bundleIdentifier;
    return folder + QLatin1Char('/') + name + QStringLiteral(".instance");
}

bool SingleInstance::notifyRunningInstance(int timeoutMs) {
    QLocalSocket socket;
    const bool abstract = !pathUsable(path_);
    if (!connectTo(socket, abstract ? abstractName_ : path_, abstract, timeoutMs)) return false;
    if (!peerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    socket.write(reopenMessage);
    const bool sent = socket.waitForBytesWritten(timeoutMs);
    socket.disconnectFromServer();
    // The disconnect may already be complete here, and waiting is only meaningful while the socket
    // is still connected or closing.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return sent;
}

bool SingleInstance::listen() {
    if (!pathUsable(path_)) {
        // Abstract names vanish with their process: whoever answers is running.
        QLocalSocket probe;
        if (connectTo(probe, abstractName_, true, 500)) {
            probe.abort();
            return false;
        }
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::AbstractNamespaceOption);
        if (!server_->listen(abstractName_)) return false;
        abstract_ = true;
        platform::Log::effect().info("The instance socket path cannot hold a socket; listening in the abstract "
                                     "namespace instead");
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
        return true;
    }
    // Qt puts a new socket in place of an old file, so a socket that still answers must not be
    // listened over; one nobody answers on is left over from a run that ended without removing it.
    if (QFileInfo::exists(path_)) {
        QLocalSocket probe;
        probe.connectToServer(path_);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return false;
        }
        // Reached only after the probe got no answer within 500 ms, so the file is treated as a
        // leftover and removed to let listen() bind the path.
        QLocalServer::removeServer(path_);
    }
    server_ = new QLocalServer(this);
    // Restricts the socket file to this user; the abstract branch has no file permissions and
    // relies on the peer check in accept().
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) return false;
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return true;
}

void SingleInstance::accept() {
    // One newConnection signal may stand for several waiting peers, so the queue is drained.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (!peerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setProperty("received", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QByteArray received = socket->property("received").toByteArray();
            received += socket->read(maxMessage + 1 - received.size());
            // Stored before the abort because abort() can emit disconnected at once, and finish()
            // then reads this property. Otherwise "reopen" followed by eleven more bytes in a
            // second read would still look like "reopen".
            socket->setProperty("received", received);
            if (received.size() > maxMessage) socket->abort();
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { finish(socket); });
        // A peer that neither speaks nor leaves is dropped.
        QTimer::singleShot(5000, socket, [socket] { socket->abort(); });
        // A peer that wrote and left before the handlers were connected will not emit disconnected
        // again, so it is finished here.
        if (socket->state() == QLocalSocket::UnconnectedState) finish(socket);
    }
}

void SingleInstance::finish(QLocalSocket* socket) {
    // Both the signal and the direct call in accept() can lead here; the mark keeps one connection
    // from calling onReopen twice.
    if (socket->property("finished").toBool()) return;
    socket->setProperty("finished", true);
    QByteArray received = socket->property("received").toByteArray();
    // Picks up bytes that arrived before readyRead was connected or that were still buffered at
    // the disconnect.
    received += socket->read(maxMessage + 1 - received.size());
    socket->deleteLater();
    if (received == reopenMessage && onReopen) onReopen();
}

}  // namespace snoozle
