#pragma once

#include <QString>

#include <functional>

namespace caddora::core {

// Lines the application writes on standard output (developer traces, automation answers),
// separate from the diagnostics log. Main thread only.
namespace StandardOutput {

// Writes the line and a line feed, unbuffered, and hands it to the observer when one is set.
void printLine(const QString &line);

// Tests read what was printed through this; an empty function removes it.
void setObserver(std::function<void(const QString &line)> observer);

} // namespace StandardOutput

} // namespace caddora::core
