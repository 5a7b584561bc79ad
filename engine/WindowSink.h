// What the engine's long-running operations report to: the page that started them.
//
// The worker calls these synchronously and waits for the answer, as a window message
// sent to another thread would. The wizard pages implement this interface by hopping to
// the user-interface thread with a blocking queued call; the command-line tool answers
// directly. The message numbers are part of the contract with the language files and
// the pages, so they keep their values.
#pragma once

#include <cstdint>
#include <string>

class CFSFile;

enum : uint32_t {
    WM_SCAN_PROGRESS = 1534,
    WM_SAVE_FILE_PROGRESS = 1535,
    WM_SAVE_COUNT_PROGRESS = 1536,
    WM_TASK_DONE = 1537,
};

// Message-box styles and answers, with the values the pages and language files know.
enum : uint32_t {
    MB_OK = 0x0000,
    MB_YESNO = 0x0004,
    MB_YESNOCANCEL = 0x0003,
    MB_ICONERROR = 0x0010,
    MB_ICONQUESTION = 0x0020,
    MB_ICONEXCLAMATION = 0x0030,
    MB_ICONINFORMATION = 0x0040,
    // The overwrite question: Yes, Yes to All, No.
    MB_YESTOALLNO = 0x1000,
};

enum : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDYES = 6,
    IDNO = 7,
    IDYESTOALL = 19,
};

class IWindowSink {
public:
    virtual ~IWindowSink() = default;

    // False once the page's window is gone; nothing is sent to a window that is gone.
    virtual bool IsWindow() const { return true; }

    // A synchronous notification (WM_SCAN_PROGRESS, WM_SAVE_FILE_PROGRESS, ...).
    virtual intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

    // A modal message box owned by the page's window, with the application title as its
    // caption. Returns the pressed button (IDOK, IDYES, IDYESTOALL, IDNO, ...).
    virtual int MessageBox(const std::string& text, uint32_t style) = 0;

    // A find of the unit sweep, called on the worker thread before its units are claimed.
    // foundBuffer has room for the whole file. Returns whether the find is accepted
    // (shown and counted). Sinks that are not scans accept everything.
    virtual bool OnFoundFile(CFSFile* file, uint8_t* foundBuffer)
    {
        (void)file;
        (void)foundBuffer;
        return true;
    }
};

// Sends only when the sink exists and its window is still there.
inline void SendIfWindow(IWindowSink* sink, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (sink && sink->IsWindow())
        sink->SendMessage(message, wParam, lParam);
}
