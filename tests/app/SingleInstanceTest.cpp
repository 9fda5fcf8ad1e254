/*
 * Drives a SingleInstance over real Unix sockets in a temporary folder, with both ends of the
 * conversation in this one process and thread. A test counts calls of onReopen, calls listen(),
 * writes to the socket through send() or notifyRunningInstance(), and reads the count once
 * deliver() has run the Qt event loop. Without that loop the listening side would not get to
 * handle the message. Other tests put a dead socket, a live one or an unusable path in the way
 * before listen() is called.
 */
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>

#include "tests/support/TempDir.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace snoozle {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString((folder.path() / "test.instance").string()); }

    // Connects, writes `message` and leaves.
    void send(const QByteArray& message) {
        QLocalSocket socket;
        socket.connectToServer(path());
        // A failed assertion here leaves send() but not the calling test, which goes on without
        // deliver(); a test that expects a reopen then also fails on its count.
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(message);
        socket.waitForBytesWritten(2000);
        socket.disconnectFromServer();
        deliver();
    }

    // Accepting, reading and disconnecting may each need a pass of their own, hence the loop. It
    // adds no fixed delay, because processEvents returns as soon as nothing is pending.
    static void deliver() {
        for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    }

    test::TempDir folder;
};

TEST_F(SingleInstanceTest, OnlyTheReopenMessageActs) {
    SingleInstance server(path());
    int reopens = 0;
    server.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(server.listen());

    // The counter is never reset, so the expected totals run 1, 1, 1, 1, 1, 1, 1, 2. The last row
    // shows that the refused messages before it, the 4096-byte one included, leave the server
    // still answering.
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"reopen", 1}, {"hello", 0}, {"reopen\n", 0}, {"REOPEN", 0}, {"", 0}, {"reopenreopen", 0},
        {QByteArray(4096, 'x'), 0}, {"reopen", 1},
    };
    int expected = 0;
    for (const auto& [message, acts] : cases) {
        // Cut to 20 bytes so that the 4096-byte row does not flood the failure output.
        SCOPED_TRACE(message.left(20).toStdString());
        send(message);
        expected += acts;
        EXPECT_EQ(reopens, expected);
    }
}

TEST_F(SingleInstanceTest, ALaterLaunchReachesTheFirst) {
    SingleInstance later(path());
    EXPECT_FALSE(later.notifyRunningInstance(500));  // nobody listens yet

    SingleInstance running(path());
    int reopens = 0;
    running.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(running.listen());
    EXPECT_TRUE(later.notifyRunningInstance(2000));
    deliver();
    EXPECT_EQ(reopens, 1);
}

TEST_F(SingleInstanceTest, ALeftoverSocketIsReplaced) {
    // A socket file nobody listens on, as a run that was killed leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string file = path().toStdString();
    // The address was zeroed above, so copying at most size - 1 bytes keeps the final zero. A
    // longer path would be cut and bound under another name, which the exists() check below would
    // catch.
    std::strncpy(address.sun_path, file.c_str(), sizeof address.sun_path - 1);
    // bind() creates the file and close() does not remove it. As listen() is never called on this
    // descriptor, a connection to the file is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(std::filesystem::exists(file));

    SingleInstance again(path());
    int reopens = 0;
    again.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(again.listen());
    send("reopen");
    EXPECT_EQ(reopens, 1);
}

TEST_F(SingleInstanceTest, ALiveSocketIsNotTakenOver) {
    SingleInstance running(path());
    int reopens = 0;
    running.onReopen = [&] { ++reopens; };
    ASSERT_TRUE(running.listen());
    SingleInstance late(path());
    EXPECT_FALSE(late.listen());
    // The file alone proves little, since a replacement would exist too; the message sent next
    // shows who owns it.
    EXPECT_TRUE(std::filesystem::exists(path().toStdString()));
    send("reopen");
    EXPECT_EQ(reopens, 1);  // the first still answers
}

// A path that cannot hold our socket: the abstract namespace serves instead, one instance only.
TEST_F(SingleInstanceTest, AnUnusablePathFallsBackToTheAbstractNamespace) {
    struct Case {
        const char* name;
        std::function<QString()> make;
    };
    const Case cases[] = {
        {"a directory at the path",
         [this] {
             std::filesystem::create_directories(path().toStdString());
             return path();
         }},
        {"a plain file at the path",
         [this] {
             std::ofstream(path().toStdString()) << "not a socket";
             return path();
         }},
        {"a path too long for a socket",
         [this] {
             // On Linux a socket address holds 108 bytes, so a folder name of 120 is already too
             // long for it, yet short enough for the file system to create.
             auto deep = folder.path() / std::string(120, 'd');
             std::filesystem::create_directories(deep);
             return QString::fromStdString((deep / "test.instance").string());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString where = c.make();
        EXPECT_FALSE(SingleInstance::pathUsable(where));
        SingleInstance running(where);
        int reopens = 0;
        running.onReopen = [&] { ++reopens; };
        ASSERT_TRUE(running.listen());
        EXPECT_TRUE(running.listensInAbstractNamespace());

        SingleInstance later(where);
        EXPECT_TRUE(later.notifyRunningInstance(2000));
        deliver();
        EXPECT_EQ(reopens, 1);
        EXPECT_FALSE(later.listen());  // never a second full instance
        // Clears the way for the next row: the plain file could not be written while the directory
        // still stood there. In the third row nothing exists at this path and the call does
        // nothing.
        std::filesystem::remove_all(path().toStdString());
    }
    EXPECT_TRUE(SingleInstance::pathUsable(path()));  // nothing there yet
}

TEST_F(SingleInstanceTest, PeerCredentials) {
    EXPECT_FALSE(peerIsSameUser(-1));
    SingleInstance server(path());
    ASSERT_TRUE(server.listen());
    QLocalSocket socket;
    socket.connectToServer(path());
    ASSERT_TRUE(socket.waitForConnected(2000));
    // The peer of this client end is the server in the same process, so the users must match.
    EXPECT_TRUE(peerIsSameUser(socket.socketDescriptor()));
}

TEST_F(SingleInstanceTest, DefaultPathIsInTheRuntimeFolder) {
    const QString value = SingleInstance::defaultSocketPath(QStringLiteral("com.grelm.snoozle.dev"));
    EXPECT_TRUE(value.endsWith(QStringLiteral("/com.grelm.snoozle.dev.instance")));
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        EXPECT_TRUE(value.startsWith(QString::fromLocal8Bit(runtime)));
    }
}

}  // namespace
}  // namespace snoozle
