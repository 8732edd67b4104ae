#pragma once

#include <QCoreApplication>
#include <QString>

// A text of the window, translated in the given context.
inline QString tr_ctx(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}
