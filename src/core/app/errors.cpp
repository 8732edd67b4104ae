/*
 * Describes any exception as "kind: message". Program errors supply their own kind name; for
 * others, the runtime type name is demangled, and the raw mangled name is used when demangling
 * fails.
 */
#include "core/app/errors.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

QString describe_exception(const std::exception& e)
{
    if (auto* err = dynamic_cast<const Error*>(&e))
        return QString("%1: %2").arg(err->type_name(), err->message());
    const char* mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, so free is the deleter; a null result with nonzero
    // status is never dereferenced.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    QString name = (status == 0 && demangled) ? QString(demangled.get()) : QString(mangled);
    return QString("%1: %2").arg(name, QString::fromLocal8Bit(e.what()));
}
