// Ctrl-C on Windows, through a console control handler. The system calls it on a thread
// of its own, so it may do ordinary work; a prompt waiting for an answer on the main
// thread is woken by cancelling that thread's read.
#include "platform/Interrupt.h"

#include <cstring>

#include <windows.h>

#include "platform/OutputFolder.h"
#include "platform/StopEvent.h"

namespace {

std::shared_ptr<CStopEvent> s_pKeepAlive;
CStopEvent* s_pEvent = nullptr;
const char* s_pNotice = nullptr;
HANDLE s_hMainThread = nullptr;

// The exit code of a console program ended by Ctrl-C.
constexpr UINT EXIT_BY_CONTROL_C = 0xC000013A;

BOOL WINAPI OnConsoleControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        // The console window is closing, or the user logs off: the process is ended when
        // this returns, so the files being written go now.
        RemovePartFilesBeingWritten();
        ExitProcess(EXIT_BY_CONTROL_C);
    }
    if (s_pEvent->IsSignalled()) {
        // Asked twice: the user does not want to wait for the finds to be listed. A file
        // being saved is not complete: its ".part" file goes before the process does.
        RemovePartFilesBeingWritten();
        ExitProcess(EXIT_BY_CONTROL_C);
    }
    s_pEvent->Set();
    if (s_pNotice) {
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), s_pNotice, static_cast<DWORD>(std::strlen(s_pNotice)), &written,
                  nullptr);
    }
    if (s_hMainThread)
        CancelSynchronousIo(s_hMainThread);
    return TRUE;
}

} // namespace

void InstallInterruptHandler(std::shared_ptr<CStopEvent> event, const char* notice)
{
    s_pKeepAlive = std::move(event);
    s_pEvent = s_pKeepAlive.get();
    s_pNotice = notice;
    if (!s_hMainThread)
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &s_hMainThread, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void AcknowledgeInterrupt()
{
    if (s_pEvent)
        s_pEvent->Reset();
}
