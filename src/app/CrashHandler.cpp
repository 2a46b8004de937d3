/*
 * Installs a std::terminate handler that records the uncaught exception's type name, its what()
 * text when it derives from std::exception, and the call stack as one "crash" diagnostics line,
 * then aborts. crashMessage builds that line and keeps only the first stackLimit frames.
 */
#include "CrashHandler.h"

#include "DiagnosticsLogger.h"

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <execinfo.h>
#include <memory>
#include <typeinfo>

namespace caddora::app::CrashHandler {

namespace {

QString demangled(const char *name)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
    // Falls back to the raw mangled name when demangling fails (non-zero status) or returns no
    // buffer; the unique_ptr frees the buffer the demangler allocates.
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

// The frames above this handler, as the C library names them.
QStringList currentStack()
{
    void *frames[64];
    const int count = ::backtrace(frames, int(std::size(frames)));
    std::unique_ptr<char *, decltype(&std::free)> symbols(::backtrace_symbols(frames, count),
                                                          &std::free);
    QStringList stack;
    // Starts at 1 to skip frame 0, which is this function itself; a null symbol array gives an
    // empty list.
    for (int i = 1; symbols && i < count; ++i)
        stack.append(QString::fromLocal8Bit(symbols.get()[i]));
    return stack;
}

[[noreturn]] void onTerminate()
{
    QString name = QStringLiteral("unknown");
    std::optional<QString> reason;
    // Null when terminate runs without an exception being handled, so the name stays "unknown".
    if (const std::type_info *type = abi::__cxa_current_exception_type())
        name = demangled(type->name());
    if (std::exception_ptr current = std::current_exception()) {
        try {
            // Rethrowing is the only way to reach the exception's message; a non-std exception
            // leaves the reason empty.
            std::rethrow_exception(current);
        } catch (const std::exception &error) {
            reason = QString::fromUtf8(error.what());
        } catch (...) {
        }
    }
    auto &logger = core::DiagnosticsLogger::shared();
    logger.log(QStringLiteral("crash"), crashMessage(name, reason, currentStack()));
    // The line is written on the logger's thread; abort only once it is in the file.
    logger.flush();
    std::abort();
}

} // namespace

void install()
{
    std::set_terminate(&onTerminate);
}

QString crashMessage(const QString &name, const std::optional<QString> &reason,
                     const QStringList &stack)
{
    // An empty reason yields "<name>: " followed by the space and line feed; a 12-frame stack
    // contributes only its first 10 lines.
    return QStringLiteral("uncaught exception ") + name + QStringLiteral(": ") +
           reason.value_or(QString()) + QStringLiteral(" \n") +
           stack.mid(0, stackLimit).join(u'\n');
}

} // namespace caddora::app::CrashHandler
