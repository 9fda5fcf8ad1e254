/*
 * Builds the errors of the catalog code. The constructor is private, so an error comes from one of
 * the factories, which sets the kind, writes the description for the logs and keeps the bare
 * detail as the message. Code that branches should use kind(), since the description can end in
 * free text from elsewhere.
 */
#include "catalog/CatalogError.h"

namespace snoozle {
namespace {

// An empty detail leaves the text as it is; "A file operation failed." with the detail "disk full"
// gives "A file operation failed. (disk full)".
std::string withDetail(std::string_view text, std::string_view detail) {
    std::string result(text);
    if (!detail.empty()) {
        result += " (";
        result += detail;
        result += ")";
    }
    return result;
}

}  // namespace

CatalogError::CatalogError(Kind kind, std::string description, std::string message,
                           std::optional<TransportFailure> failure)
    : std::runtime_error(std::move(description)), kind_(kind), message_(std::move(message)), transportFailure_(failure) {}

CatalogError CatalogError::corruptFile() {
    return {Kind::corruptFile, "The file couldn't be opened because it isn't in the correct format.", {}};
}

CatalogError CatalogError::badServerResponse(std::string_view detail) {
    return {Kind::badServerResponse, withDetail("The server's answer could not be used.", detail), std::string(detail)};
}

CatalogError CatalogError::decoding(std::string_view detail) {
    return {Kind::decoding, withDetail("The data couldn't be read because it isn't in the correct format.", detail),
            std::string(detail)};
}

CatalogError CatalogError::keyConstruction(std::string_view detail) {
    return {Kind::keyConstruction, withDetail("The public key is not a 32-byte Ed25519 key.", detail), std::string(detail)};
}

// Description and message are the same text with nothing added, so either can be compared with a
// PackError constant.
CatalogError CatalogError::pack(std::string_view message) {
    return {Kind::pack, std::string(message), std::string(message)};
}

CatalogError CatalogError::cancelled() {
    return {Kind::cancelled, "The operation was cancelled.", {}};
}

CatalogError CatalogError::fileSystem(std::string_view detail) {
    return {Kind::fileSystem, withDetail("A file operation failed.", detail), std::string(detail)};
}

CatalogError CatalogError::badURL(std::string_view url) {
    return {Kind::badURL, withDetail("The URL is not allowed.", url), std::string(url)};
}

CatalogError CatalogError::secureConnectionFailed(std::string_view detail) {
    return {Kind::secureConnectionFailed,
            withDetail("A secure connection to the server cannot be made.", detail), std::string(detail)};
}

CatalogError CatalogError::transport(TransportFailure failure, std::string_view detail) {
    // The switch has no default, so a compiler can warn about an unhandled value; a failure added
    // to the enum without a case would get an empty text here.
    std::string_view text;
    switch (failure) {
    case TransportFailure::timedOut: text = "The request timed out."; break;
    case TransportFailure::connectionCancelled: text = "The connection was cancelled."; break;
    case TransportFailure::connectionReset: text = "The network connection was lost."; break;
    case TransportFailure::cannotConnect: text = "Could not connect to the server."; break;
    }
    return {Kind::transport, withDetail(text, detail), std::string(detail), failure};
}

}  // namespace snoozle
