#include "platform/Console.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/StopEvent.h"
#include "platform/Win32Text.h"

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace {

bool s_bEscapes = false;   // stderr is a console that understands escape sequences

} // namespace

void PrepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(error, &mode))
        s_bEscapes = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ||
                     SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool StderrIsTerminal()
{
    // A console too old for escape sequences gets the plain progress lines of a log.
    DWORD mode = 0;
    return s_bEscapes && GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

int TerminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info)) {
        const int width = info.srWindow.Right - info.srWindow.Left + 1;
        if (width > 0)
            return width;
    }
    return 80;
}

bool ReadAnswerLine(std::string& line)
{
    line.clear();
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        // Typed into a console: read as UTF-16. A Ctrl-C cancels the read.
        std::wstring typed;
        while (true) {
            wchar_t c = 0;
            DWORD got = 0;
            if (!ReadConsoleW(input, &c, 1, &got, nullptr) || StopRequested())
                return false;
            if (got == 0 || c == L'\n') {
                line = WideToUtf8(typed);
                return got != 0 || !line.empty();
            }
            if (c != L'\r')
                typed += c;
        }
    }
    // A pipe or a file: bytes, UTF-8 by convention.
    while (true) {
        char c = 0;
        DWORD got = 0;
        if (!ReadFile(input, &c, 1, &got, nullptr) || got == 0)
            return !StopRequested() && !line.empty();
        if (StopRequested())
            return false;
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
}

std::vector<std::string> Utf8Arguments(int argc, char** argv)
{
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(WideToUtf8(wide[i]));
    LocalFree(wide);
    return arguments;
}
