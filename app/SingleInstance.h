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
// brings its window back) and ends. Peers of another user are refused on both sides.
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

    // Called on the main thread for every "reopen" received.
    std::function<void()> onReopen;

private:
    void accept();
    void finish(QLocalSocket* socket);

    QString path_;
    QLocalServer* server_ = nullptr;
};

// Whether the other end of a connected local socket runs as this process's user.
bool peerIsSameUser(qintptr socketDescriptor);

}  // namespace snoozle
