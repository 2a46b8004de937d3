/*
 * Turns termination signals into a Qt signal through a socket pair: the handler writes the signal
 * number as one byte to one end, and a QSocketNotifier on the other end reads the bytes on the
 * event loop and emits received for each. The ends are file-scope state shared by the handler and
 * the single object.
 */
#include "ShutdownSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace caddora::platform {

namespace {

constexpr std::array handledSignals{SIGTERM, SIGINT, SIGHUP};

// [0] is written by the handler, [1] read on the event loop.
int pipeEnds[2] = {-1, -1};

void onSignal(int signalNumber)
{
    // write may change errno; restoring it leaves the interrupted code's errno as it was.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[0], &byte, 1);
    errno = savedErrno;
}

void setHandler(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // SA_RESTART restarts system calls the handler interrupts instead of failing them with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

ShutdownSignals::ShutdownSignals(QObject *parent)
    : QObject(parent)
{
    // On failure no handler is installed and m_notifier stays null, so signals keep their default
    // action and the destructor does nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0)
        return;
    m_notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readSignal);
    setHandler(onSignal);
}

ShutdownSignals::~ShutdownSignals()
{
    if (!m_notifier)
        return;
    // Handlers return to default before the ends close, so a late signal cannot write to a closed
    // descriptor.
    setHandler(SIG_DFL);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    pipeEnds[0] = pipeEnds[1] = -1;
}

void ShutdownSignals::readSignal()
{
    unsigned char byte = 0;
    // The socket is non-blocking, so the loop drains every pending byte and stops when read
    // returns -1.
    while (::read(pipeEnds[1], &byte, 1) == 1)
        Q_EMIT received(byte);
}

} // namespace caddora::platform
