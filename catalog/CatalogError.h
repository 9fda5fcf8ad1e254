#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace snoozle {

// The one error of the catalog code. Callers compare kinds; the description is what the logs print.
class CatalogError : public std::runtime_error {
public:
    enum class Kind {
        corruptFile,             // any integrity failure of a downloaded or cached catalog or pack
        badServerResponse,       // an answer that is not HTTP, or a status the request does not allow
        decoding,                // JSON that does not decode into the expected type
        keyConstruction,         // a public key that is not a raw 32-byte Ed25519 key
        pack,                    // the collection pack's own failures, with one of the PackError messages
        cancelled,               // the surrounding task was cancelled
        fileSystem,              // reading, writing, creating or moving a file or folder failed
        badURL,                  // a URL the transport refuses to use
        secureConnectionFailed,  // the trust settings or a pin could not be used
        transport,               // the connection failed; see transportFailure()
    };

    enum class TransportFailure {
        timedOut,
        connectionCancelled,  // refused trust, an authentication challenge, an aborted connection
        connectionReset,      // the connection was lost or reset mid-answer
        cannotConnect,        // host not found, connection refused, network down
    };

    static CatalogError corruptFile();
    static CatalogError badServerResponse(std::string_view detail = {});
    static CatalogError decoding(std::string_view detail);
    static CatalogError keyConstruction(std::string_view detail = {});
    static CatalogError pack(std::string_view message);
    static CatalogError cancelled();
    static CatalogError fileSystem(std::string_view detail);
    static CatalogError badURL(std::string_view url);
    static CatalogError secureConnectionFailed(std::string_view detail = {});
    static CatalogError transport(TransportFailure failure, std::string_view detail = {});

    Kind kind() const { return kind_; }
    // Set for the transport kind only.
    std::optional<TransportFailure> transportFailure() const { return transportFailure_; }
    // The PackError message for the pack kind; the detail given for the others.
    const std::string& message() const { return message_; }
    const char* description() const { return what(); }

private:
    CatalogError(Kind kind, std::string description, std::string message,
                 std::optional<TransportFailure> failure = std::nullopt);

    Kind kind_;
    std::string message_;
    std::optional<TransportFailure> transportFailure_;
};

// The collection pack's messages, each carried by a CatalogError of kind pack.
struct PackError {
    static constexpr std::string_view signature = "The collection signature could not be verified.";
    static constexpr std::string_view version = "This collection needs a different version of Snoozle.";
    static constexpr std::string_view cannotOpen = "Unable to open the collection on this computer.";
    static constexpr std::string_view download = "The collection could not be downloaded.";
};

}  // namespace snoozle
