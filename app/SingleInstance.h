#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace snoozle {

// One running application per user. The first launch listens on a socket in the user's runtime
// folder that only the user can reach; a later launch connects, sends "reopen" (the first one
// brings its window back) and ends. Peers of another user are refused on both sides. When the path
// cannot hold our socket (something else is there, or it is too long for a socket address), a
// name in the abstract socket namespace of this user is used instead, checked the same way.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* reopenMessage = "reopen";

    explicit SingleInstance(QString socketPath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/<bundle id>.instance".
    static QString defaultSocketPath(const QString& bundleIdentifier);

    // True when a running instance of this user took the "reopen" message.
    bool notifyRunningInstance(int timeoutMs = 2000);
    // Listens for later launches; false when the socket cannot be made or another launch
    // listens on it already.
    bool listen();

    const QString& socketPath() const { return path_; }
    // The name used in the abstract namespace when the path cannot be.
    const QString& abstractName() const { return abstractName_; }
    bool listensInAbstractNamespace() const { return abstract_; }
    // Whether the path can hold our socket: short enough, and nothing but a socket there.
    static bool pathUsable(const QString& path);

    // Called on the main thread for every "reopen" received.
    std::function<void()> onReopen;

private:
    void accept();
    void finish(QLocalSocket* socket);

    QString path_;
    QString abstractName_;
    bool abstract_ = false;
    QLocalServer* server_ = nullptr;
};

// Whether the other end of a connected local socket runs as this process's user.
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace snoozle
