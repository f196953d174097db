#pragma once
// Typed failures of the client. Their what() texts are part of the interface (logs, the catalog
// client's failure codes read them), so the wording here must not drift; where a failure has a
// kind (a transport failure's cause, an HTTP status), it is carried as a value as well.

#include <QString>
#include <optional>
#include <stdexcept>

namespace quenna {

// Base of every failure the client raises on purpose; carries the text form as UTF-8.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& text);
    QString text() const { return QString::fromUtf8(what()); }
};

// A state that makes the operation impossible; text "Bad state: " + message.
class StateError : public Error {
public:
    explicit StateError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Input that does not have the expected shape; the text is the message itself.
class FormatError : public Error {
public:
    explicit FormatError(const QString& message) : Error(message) {}
};

// A value of the wrong type where a specific type is required.
class TypeError : public Error {
public:
    explicit TypeError(const QString& message) : Error(message) {}
};

// A request that did not finish in time; the text always contains "timeout".
class TimeoutError : public Error {
public:
    TimeoutError(const QString& what, int timeoutMs);
};

// An HTTP-level failure (bad redirect, unusable reply); text "HttpException: " + message + ", uri = " +
// address.
// The status is the server's HTTP status where the failure is one (0 otherwise).
class HttpError : public Error {
public:
    HttpError(const QString& message, const QString& address, int status = 0);
    int status() const { return m_status; }

private:
    int m_status;
};

// A transport failure: refused, reset, unresolvable host, TLS handshake.
class NetworkError : public Error {
public:
    enum class Kind { refused, reset, hostNotFound, tlsHandshake, certificate, other };
    explicit NetworkError(const QString& text, Kind kind = Kind::other) : Error(text), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// The server speaks another API version than the client.
class ApiVersionMismatchException : public Error {
public:
    ApiVersionMismatchException(int serverApiVersion, std::optional<QString> serverVersion);
    int clientApiVersion() const;
    int serverApiVersion() const { return m_serverApiVersion; }
    const std::optional<QString>& serverVersion() const { return m_serverVersion; }

private:
    int m_serverApiVersion;
    std::optional<QString> m_serverVersion;
};

// A catalog reply that carries an error code; the text is the server's message.
class ApiBusinessException : public Error {
public:
    explicit ApiBusinessException(const QString& message) : Error(message), m_message(message) {}
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The text form of any exception, for places that must turn a failure into a value or a log line.
QString errorText(const std::exception& error);

} // namespace quenna

namespace quenna {

// Local storage that cannot be used (a preference database that will not open, a file that cannot be
// written).
class StorageError : public Error {
public:
    explicit StorageError(const QString& message) : Error(message) {}
};

} // namespace quenna
