/*
 * Connects tests to a prepared backend run: environment variables name its folders and control
 * address, a child process publishes releases, and JSON requests steer the backend. Tests ask
 * inBackendRun first, since the other helpers rely on those variables. A release reaches the
 * backend as files in the releases folder, while BackendControl changes how it answers and reads
 * back what it was asked. Both the tool and the control calls block until they finish.
 */
#pragma once

// What tests/support/backend-namespace prepared for this run: certificates, the resources and releases
// folders, and the backend's control channel.

#include <QByteArray>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace snoozle::test {

inline bool inBackendRun() { return std::getenv("SNOOZLE_TEST_RUN") != nullptr; }

inline std::filesystem::path runFolder(const char* variable) {
    const char* value = std::getenv(variable);
    // An unset variable gives an empty path, and a name joined to that is relative to the working
    // directory.
    return value ? std::filesystem::path(value) : std::filesystem::path();
}

inline std::filesystem::path pkiFile(const std::string& name) { return runFolder("SNOOZLE_TEST_PKI") / name; }

inline QByteArray readBytes(const std::filesystem::path& path) {
    QFile file(QString::fromStdString(path.string()));
    // A file that cannot be opened reads as empty, so a mistyped certificate name shows up later
    // as a null certificate, not as an error here.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeBytes(const std::filesystem::path& path, const QByteArray& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of the statement, so the file is closed when
    // the function returns and can be read at once.
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

// A DER certificate of the run: "root.cer", "intermediate.cer", "leaf-good.cer", ...
inline QByteArray pkiDer(const std::string& name) { return readBytes(pkiFile(name)); }

inline QSslCertificate pkiCertificate(const std::string& name) {
    return QSslCertificate(pkiDer(name), QSsl::Der);
}

// Runs server/release.py with `arguments`; its output goes to the test's. Returns its exit code.
inline int runReleaseTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(SNOOZLE_PYTHON), QStringList{QStringLiteral(SNOOZLE_RELEASE_TOOL)} + arguments);
    // False means that the tool did not start or ran past two minutes. Both give -1, as does a
    // crash below, which keeps them apart from a normal exit with code 0.
    if (!tool.waitForFinished(120000)) return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// Signs a catalog release of `resources` with the run's key into the releases folder the backend serves.
inline int publishCatalog(const std::filesystem::path& resources, const std::filesystem::path& cards, int revision,
                          const QString& paidVersion = QStringLiteral("1")) {
    const auto text = [](const std::filesystem::path& path) { return QString::fromStdString(path.string()); };
    return runReleaseTool({"catalog", "--key", text(pkiFile("signing.key")), "--resources", text(resources),
                           "--cards", text(cards), "--revision", QString::number(revision), "--paid-version",
                           paidVersion, "--releases", text(runFolder("SNOOZLE_TEST_RELEASES"))});
}

// The backend's control channel (plain HTTP on loopback inside the namespace).
class BackendControl {
public:
    static QJsonValue call(const QByteArray& method, const QString& path, const QJsonObject& body = {}) {
        QNetworkAccessManager manager;
        // Overrides any application or system proxy, which could not reach the namespace's
        // loopback.
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkRequest request(QUrl(QStringLiteral("http://%1%2")
                                         .arg(QString::fromLocal8Bit(std::getenv("SNOOZLE_TEST_CONTROL")), path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply* reply = manager.sendCustomRequest(request, method, QJsonDocument(body).toJson());
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that had already finished would not emit the signal again, and the loop would
        // never quit.
        if (!reply->isFinished()) loop.exec();
        const QByteArray answer = reply->readAll();
        // Deleted directly, not with deleteLater: the loop has ended, so no signal of the reply is
        // being handled.
        delete reply;
        // The HTTP status is not looked at. An empty or unreadable answer becomes an empty array,
        // so requests() then returns an empty list.
        return QJsonDocument::fromJson(answer).isObject() ? QJsonValue(QJsonDocument::fromJson(answer).object())
                                                          : QJsonValue(QJsonDocument::fromJson(answer).array());
    }

    static void reset() { call("POST", "/reset"); }
    static void rule(const QJsonObject& rule) { call("POST", "/rules", rule); }
    // Lets go of the answers that a rule with the same "hold" label keeps back.
    static void release(const QString& hold) { call("POST", "/release", {{"hold", hold}}); }
    static void profile(const QString& name) { call("PUT", "/certificate", {{"profile", name}}); }
    static QJsonArray requests() { return call("GET", "/log").toObject().value("requests").toArray(); }
};

}  // namespace snoozle::test
