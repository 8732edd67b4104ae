#pragma once

#include <stdexcept>
#include <string>

#include <QString>

// Every error the program raises on purpose carries a message text and the name of
// its kind; the error box shows "<kind>: <message>".
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    explicit Error(const std::string& message) : std::runtime_error(message) {}
    explicit Error(const char* message) : std::runtime_error(message) {}
    virtual const char* type_name() const { return "Error"; }
    QString message() const { return QString::fromStdString(what()); }
};

#define KELO_ERROR_KIND(Name)                                    \
    class Name : public Error {                                  \
    public:                                                      \
        using Error::Error;                                      \
        const char* type_name() const override { return #Name; } \
    }

// Transport, protocol-content and programming faults.
KELO_ERROR_KIND(RuntimeError);
// A keyboard speaking a protocol version this program does not support.
KELO_ERROR_KIND(ProtocolError);
// Malformed input: a definition, a file, a typed value.
KELO_ERROR_KIND(ValueError);

// "Kind: message" for any exception, the way the error box and the console print it.
QString describe_exception(const std::exception& e);
