#pragma once

#include <QString>

#include <exception>

// What the window says about an error. Protocol and programming faults are raised with
// English texts meant for the log; the user gets one Chinese sentence saying what
// failed and what to do. Texts that are Chinese already pass unchanged.
QString user_message(const QString& message, const QString& kind = "RuntimeError");
QString user_message(const std::exception& e);
