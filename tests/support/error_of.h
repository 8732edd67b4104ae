#pragma once

#include <QString>

#include <functional>

#include "core/app/errors.h"

// The message of the error fn raises; empty when it raises none.
inline QString error_of(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}
