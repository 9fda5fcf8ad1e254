// The pinned transport against the backend, in the namespace that tests/support/backend-namespace makes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogError.h"
#include "catalog/CatalogRelease.h"
#include "catalog/CommerceConfig.h"
#include "catalog/CommerceTransport.h"
#include "catalog/LiveCatalog.h"
#include "platform/Paths.h"
#include "tests/catalog/BackendTestRun.h"

namespace snoozle {
namespace {

using namespace std::chrono_literals;
using Failure = CatalogError::TransportFailure;
namespace fs = std::filesystem;

const QByteArray envelope = R"({"manifest":"{}","signature":""})";

class CommerceTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
        test::BackendControl::reset();
        test::writeBytes(test::runFolder("SNOOZLE_TEST_RELEASES") / "catalog" / "1" / "envelope.json", envelope);
        trust({"root.cer"});
    }

    static void trust(const std::vector<std::string>& names) {
        QList<QSslCertificate> roots;
        for (const auto& name : names) roots.append(test::pkiCertificate(name));
        CommerceTransport::setTrustedRootsForTesting(roots);
    }

    static std::vector<QByteArray> pins(const std::vector<std::string>& names) {
        std::vector<QByteArray> result;
        for (const auto& name : names) result.push_back(test::pkiDer(name));
        return result;
    }

    static CommerceTransport::Request get(const char* url) {
        CommerceTransport::Request request;
        request.url = QUrl(QString::fromLatin1(url));
        request.timeout = 10s;
        return request;
    }
};

struct Outcome {
    std::optional<int> status;
    std::optional<CatalogError::Kind> kind;
    std::optional<Failure> failure;
    QByteArray body;
};

Outcome send(const CommerceTransport& transport, const CommerceTransport::Request& request) {
    try {
        auto response = transport.data(request);
        return {response.status, std::nullopt, std::nullopt, response.body};
    } catch (const CatalogError& error) {
        return {std::nullopt, error.kind(), error.transportFailure(), {}};
    }
}

TEST_F(CommerceTransportTest, MakingATransport) {
    const QByteArray intermediate = test::pkiDer("intermediate.cer");
    const QByteArray pem = test::readBytes(test::pkiFile("intermediate.crt"));
    struct Case {
        const char* label;
        const char* site;
        std::vector<QByteArray> certificates;
        bool accepted;
    } cases[] = {
        {"RSA issuer", "https://backend.test", {intermediate}, true},
        {"EC issuer, explicit 443, a path", "https://backend.test:443/base", {test::pkiDer("root.cer")}, true},
        {"port 8443", "https://backend.test:8443", {intermediate}, false},
        {"plain http", "http://backend.test", {intermediate}, false},
        {"no host", "https:///v1", {intermediate}, false},
        {"no pins", "https://backend.test", {}, false},
        {"not DER", "https://backend.test", {QByteArray("not a certificate")}, false},
        {"PEM text", "https://backend.test", {pem}, false},
        {"trailing byte", "https://backend.test", {intermediate + QByteArray(1, '\0')}, false},
        {"Ed25519 key", "https://backend.test", {intermediate, test::pkiDer("edroot.cer")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            CommerceTransport transport(QUrl(QString::fromLatin1(c.site)), c.certificates);
            EXPECT_TRUE(c.accepted);
            EXPECT_EQ(transport.host(), QStringLiteral("backend.test"));
        } catch (const CatalogError& error) {
            EXPECT_FALSE(c.accepted);
            EXPECT_EQ(error.kind(), CatalogError::Kind::secureConnectionFailed);
        }
    }
}

TEST_F(CommerceTransportTest, CertificateProfilesAndPins) {
    struct Case {
        const char* label;
        const char* profile;
        std::vector<std::string> trusted;
        std::vector<std::string> pinned;
        std::optional<int> status;  // none: a transport error
        std::optional<Failure> failure = std::nullopt;
    } cases[] = {
        {"intermediate pinned", "good", {"root.cer"}, {"intermediate.cer"}, 200},
        {"root pinned only, server sends leaf and intermediate", "good", {"root.cer"}, {"root.cer"}, 200},
        {"second authority trusted and pinned", "second", {"root.cer", "second.cer"}, {"second.cer"}, 200},
        {"second authority trusted, only its leaf pinned", "second", {"root.cer", "second.cer"},
         {"leaf-second.cer", "intermediate.cer"}, std::nullopt, Failure::connectionCancelled},
        {"good leaf pinned alone", "good", {"root.cer"}, {"leaf-good.cer"}, std::nullopt, Failure::connectionCancelled},
        {"wrong host name", "wrong-san", {"root.cer"}, {"intermediate.cer", "root.cer"}, std::nullopt},
        {"expired", "expired", {"root.cer"}, {"intermediate.cer", "root.cer"}, std::nullopt},
        {"self-signed", "self-signed", {"root.cer"}, {"leaf-self-signed.cer", "root.cer"}, std::nullopt},
        {"untrusted authority", "second", {"root.cer"}, {"second.cer"}, std::nullopt},
        {"intermediate not sent", "no-intermediate", {"root.cer"}, {"intermediate.cer", "root.cer"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        test::BackendControl::profile(QString::fromLatin1(c.profile));
        trust(c.trusted);
        const CommerceTransport transport(QUrl("https://backend.test:443"), pins(c.pinned));
        const Outcome outcome = send(transport, get("https://backend.test:443/v1/catalog?abi=1"));
        EXPECT_EQ(outcome.status, c.status);
        if (c.status) {
            EXPECT_EQ(outcome.body, envelope);
        } else {
            EXPECT_EQ(outcome.kind, CatalogError::Kind::transport);
            if (c.failure) {
                EXPECT_EQ(outcome.failure, c.failure);
            }
        }
    }
}

TEST_F(CommerceTransportTest, RedirectsAndChallengesReachNoSecondRequest) {
    struct Case {
        int status;
        const char* header;
        const char* value;
        std::optional<int> answered;  // none: the cancelled-connection error
    } cases[] = {
        {302, "Location", "https://backend.test/v1/catalog?abi=1", 302},
        {307, "Location", "https://backend.test/v1/catalog?abi=1", 307},
        {401, "WWW-Authenticate", "Basic realm=\"backend\"", std::nullopt},
        {401, "WWW-Authenticate", "Digest realm=\"backend\", nonce=\"1\"", std::nullopt},
        {401, "X-No-Challenge", "1", 401},
    };
    const CommerceTransport transport(QUrl("https://backend.test"), pins({"intermediate.cer"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        SCOPED_TRACE(c.value);
        test::BackendControl::reset();
        test::BackendControl::rule(
            {{"endpoint", "catalog"}, {"status", c.status}, {"headers", QJsonObject{{c.header, c.value}}}});
        const Outcome outcome = send(transport, get("https://backend.test/v1/catalog?abi=1"));
        EXPECT_EQ(outcome.status, c.answered);
        if (!c.answered) {
            EXPECT_EQ(outcome.kind, CatalogError::Kind::transport);
            EXPECT_EQ(outcome.failure, Failure::connectionCancelled);
        }
        const QJsonArray log = test::BackendControl::requests();
        ASSERT_EQ(log.size(), 1);
        for (const auto& header : log[0].toObject().value("headers").toArray()) {
            EXPECT_NE(header.toArray()[0].toString().toLower(), QStringLiteral("authorization"));
        }
    }
}

TEST_F(CommerceTransportTest, RequestsThisTransportMayNotSend) {
    const CommerceTransport transport(QUrl("https://backend.test"), pins({"intermediate.cer"}));
    for (const char* url : {"http://backend.test/v1/catalog?abi=1", "https://backend.test:8443/v1/catalog?abi=1",
                            "https://user@backend.test/v1/catalog?abi=1",
                            "https://user:secret@backend.test/v1/catalog?abi=1",
                            "https://sub.backend.test/v1/catalog?abi=1", "https://deploy.actions.test/v1/catalog",
                            "https://backend.test.evil/v1", "wss://backend.test/api/1.51.1/sync", ""}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(send(transport, get(url)).kind, CatalogError::Kind::badURL);
    }
    EXPECT_EQ(test::BackendControl::requests().size(), 0);
    // Host names compare case-insensitively.
    EXPECT_EQ(send(transport, get("https://BACKEND.test/v1/catalog?abi=1")).status, 200);
}

TEST_F(CommerceTransportTest, HeldCutAndDelayedAnswers) {
    const CommerceTransport transport(QUrl("https://backend.test"), pins({"intermediate.cer"}));
    auto request = get("https://backend.test/v1/catalog?abi=1");
    request.timeout = 1s;

    test::BackendControl::rule({{"endpoint", "catalog"}, {"hold", "h"}});
    Outcome outcome = send(transport, request);
    EXPECT_EQ(outcome.kind, CatalogError::Kind::transport);
    EXPECT_EQ(outcome.failure, Failure::timedOut);
    test::BackendControl::reset();

    test::BackendControl::rule({{"endpoint", "catalog"}, {"cut", 5}});
    outcome = send(transport, request);
    EXPECT_EQ(outcome.kind, CatalogError::Kind::transport);
    EXPECT_EQ(outcome.failure, Failure::connectionReset);
    test::BackendControl::reset();

    // The time-out counts idle time, not the whole answer.
    test::BackendControl::rule({{"endpoint", "catalog"}, {"delay", 0.3}});
    EXPECT_EQ(send(transport, request).status, 200);
}

TEST_F(CommerceTransportTest, ReusedConnectionsAndWorkerThreads) {
    const CommerceTransport transport(QUrl("https://backend.test"), pins({"intermediate.cer"}));
    CommerceTransport::Request post;
    post.url = QUrl("https://backend.test/v1/usage");
    post.method = "POST";
    post.headers = {{"Content-Type", "application/json"}};
    post.body = R"({"install":"a","version":"","build":"","os":"12.0","model":"","region":"",)"
                R"("selected":"Duo","random":false,"favorites":[],"events":[]})";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(send(transport, get("https://backend.test/v1/catalog?abi=1")).body, envelope);
        EXPECT_EQ(send(transport, post).status, 200);
    }

    std::atomic<int> answered{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < 3; ++i) {
                if (send(transport, get("https://backend.test/v1/catalog?abi=1")).body == envelope) ++answered;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(answered.load(), 12);
    EXPECT_EQ(test::BackendControl::call("GET", "/usage").toArray().size(), 3);
}

// The client's side of the service: a release made by the release tool, served and verified.
TEST_F(CommerceTransportTest, ARealReleaseThroughTheTransport) {
    const fs::path run = test::runFolder("SNOOZLE_TEST_RUN");
    test::writeBytes(run / "release-resources" / "Included" / "Included.metallib", "a library of revision 2");
    test::writeBytes(run / "cards.json", R"([{"id":"Duo","name":"Duo","access":"free"}])");
    ASSERT_EQ(test::publishCatalog(run / "release-resources", run / "cards.json", 2), 0);

    const auto config = CommerceConfig::read(test::runFolder("SNOOZLE_TEST_RESOURCES"), false);
    const CommerceTransport transport(config.site, pins({"intermediate.cer"}));
    CommerceTransport::Request request;
    request.url = config.endpoint("v1/catalog");
    request.url.setQuery("abi=1");
    request.headers = {{"If-None-Match", "\"1\""}};
    const auto answer = transport.data(request);
    ASSERT_EQ(answer.status, 200);
    const auto release = CatalogRelease::verified(CatalogEnvelope::decode(answer.body.toStdString()), config.publicKey);
    EXPECT_EQ(release.revision, 2);

    request.headers = {{"If-None-Match", "\"2\""}};
    EXPECT_EQ(transport.data(request).status, 304);

    ASSERT_EQ(release.archive.chunks.size(), 1u);
    CommerceTransport::Request piece;
    piece.url = config.endpoint("v1/catalog/archive");
    piece.url.setQuery(QStringLiteral("sha=%1&chunk=0").arg(QString::fromStdString(release.archive.sha256)));
    const auto bytes = transport.data(piece);
    ASSERT_EQ(bytes.status, 200);
    EXPECT_EQ(bytes.body.size(), release.archive.bytes);
    EXPECT_EQ(LiveCatalog::hex(QCryptographicHash::hash(bytes.body, QCryptographicHash::Sha256).toStdString()),
              release.archive.chunks[0]);
}

// The once-built values, each case in a process of its own: the child prints what it saw.
struct OnceCase {
    const char* label;
    const char* site;                 // nullptr: no configuration file
    const char* pinFolder;            // nullptr: none
    std::vector<const char*> pinFiles;  // copied from the run's certificates, renamed as given
    std::string expected;
};

std::string kindName(const CatalogError& error) {
    switch (error.kind()) {
    case CatalogError::Kind::secureConnectionFailed: return "secure-connection-failed";
    case CatalogError::Kind::fileSystem: return "file-system";
    case CatalogError::Kind::badURL: return "bad-URL";
    case CatalogError::Kind::decoding: return "decoding";
    case CatalogError::Kind::transport: return "transport";
    default: return "other";
    }
}

TEST(CommerceTransportOnce, Child) {
    const char* out = std::getenv("SNOOZLE_CHILD_OUT");
    if (!out) GTEST_SKIP() << "started by CommerceTransportOnce.Rules";
    const fs::path resources = std::getenv("SNOOZLE_CHILD_RESOURCES");
    platform::setApplicationResourcesForTesting(resources);
    CommerceTransport::setTrustedRootsForTesting({test::pkiCertificate("root.cer")});
    std::string report;
    auto probe = [](const CommerceTransport& transport, const QString& host) {
        CommerceTransport::Request request;
        request.url = QUrl(QStringLiteral("https://%1/v1/catalog?abi=1").arg(host));
        request.timeout = 10s;
        try {
            return std::to_string(transport.data(request).status);
        } catch (const CatalogError& error) {
            return kindName(error);
        }
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            const auto& shared = CommerceTransport::shared();
            report += "shared " + probe(shared, shared.host()) + "; ";
        } catch (const CatalogError& error) {
            report += "shared " + kindName(error) + "; ";
        }
        try {
            const auto& hints = CommerceTransport::hints();
            report += "hints " + hints.webSocket.toString().toStdString() + " " +
                      probe(hints.transport, hints.transport.host()) + "; ";
        } catch (const CatalogError& error) {
            report += "hints " + kindName(error) + "; ";
        }
        // What failed stays failed even once the resources are mended.
        fs::create_directories(resources / "Included" / "Pins" / "backend.test");
        fs::copy_file(test::pkiFile("intermediate.cer"), resources / "Included" / "Pins" / "backend.test" / "mended.cer",
                      fs::copy_options::overwrite_existing);
    }
    test::writeBytes(out, QByteArray::fromStdString(report));
}

TEST(CommerceTransportOnce, Rules) {
    if (!test::inBackendRun()) GTEST_SKIP() << "runs inside tests/support/backend-namespace";
    test::writeBytes(test::runFolder("SNOOZLE_TEST_RELEASES") / "catalog" / "1" / "envelope.json", envelope);
    const std::string ok = "shared 200; hints wss://backend.test/api/1.51.1/sync 200; ";
    const OnceCase cases[] = {
        {"site host", "https://backend.test", "backend.test", {"intermediate.cer"}, ok},
        {"HTTP-actions host", "https://deploy.actions.test", "deploy.actions.test", {"root.cer"},
         "shared 200; hints wss://deploy.actions.sync/api/1.51.1/sync 200; "},
        {"site on port 8443", "https://backend.test:8443", "backend.test", {"intermediate.cer"},
         "shared secure-connection-failed; hints wss://backend.test/api/1.51.1/sync 200; "},
        {"no .cer file", "https://backend.test", "backend.test", {"intermediate.pem"},
         "shared secure-connection-failed; hints secure-connection-failed; "},
        {"only .CER", "https://backend.test", "backend.test", {"intermediate.CER"},
         "shared secure-connection-failed; hints secure-connection-failed; "},
        {"pin folder missing", "https://backend.test", nullptr, {},
         "shared file-system; hints file-system; "},
        {"pins of another host", "https://backend.test", "deploy.actions.test", {"intermediate.cer"},
         "shared file-system; hints file-system; "},
        {"no configuration", nullptr, "backend.test", {"intermediate.cer"},
         "shared file-system; hints file-system; "},
        {"site that is not a URL", "no host here", "backend.test", {"intermediate.cer"},
         "shared decoding; hints decoding; "},
    };
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = test::runFolder("SNOOZLE_TEST_RUN") / ("once-" + std::to_string(index++));
        const fs::path included = folder / "resources" / "Included";
        fs::create_directories(included);
        if (c.site) {
            test::writeBytes(included / "commerce.json",
                             QByteArray(R"({"site":")") + c.site +
                                 R"(","publicKey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","version":"1"})");
        }
        if (c.pinFolder) {
            fs::create_directories(included / "Pins" / c.pinFolder);
            for (const char* name : c.pinFiles) {
                const std::string source = fs::path(name).stem().string() + ".cer";
                fs::copy_file(test::pkiFile(source), included / "Pins" / c.pinFolder / name);
            }
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SNOOZLE_CHILD_RESOURCES", QString::fromStdString((folder / "resources").string()));
        environment.insert("SNOOZLE_CHILD_OUT", QString::fromStdString((folder / "report").string()));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=CommerceTransportOnce.Child"});
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        EXPECT_EQ(test::readBytes(folder / "report").toStdString(), c.expected + c.expected);
    }
}

}  // namespace
}  // namespace snoozle
