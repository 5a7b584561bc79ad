// Ctrl-C and SIGTERM on Linux, through signal handlers.
#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

#include "platform/OutputFolder.h"
#include "platform/StopEvent.h"

namespace {

// The handler may only do async-signal-safe work: CStopEvent::Set is a store to a
// lock-free atomic, the pointer is fixed before the handler is installed, and removing
// the ".part" files is a few unlinkat calls over a fixed table.
std::shared_ptr<CStopEvent> s_pKeepAlive;
CStopEvent* s_pEvent = nullptr;
const char* s_pNotice = nullptr;

static_assert(std::atomic<bool>::is_always_lock_free, "the stop flag must be lock-free");

extern "C" void OnInterrupt(int signo)
{
    if (s_pEvent->IsSignalled()) {
        // Asked twice: the user does not want to wait for the finds to be listed. A file
        // being saved is not complete: its ".part" file goes before the process does.
        RemovePartFilesBeingWritten();
        std::signal(signo, SIG_DFL);
        std::raise(signo);
        return;
    }
    s_pEvent->Set();
    if (s_pNotice) {
        ssize_t ignored = write(STDERR_FILENO, s_pNotice, std::strlen(s_pNotice));
        (void)ignored;
    }
}

} // namespace

void InstallInterruptHandler(std::shared_ptr<CStopEvent> event, const char* notice)
{
    s_pKeepAlive = std::move(event);
    s_pEvent = s_pKeepAlive.get();
    s_pNotice = notice;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a prompt waiting on the terminal must wake up and see the request.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void AcknowledgeInterrupt()
{
    if (s_pEvent)
        s_pEvent->Reset();
}
