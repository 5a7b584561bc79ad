#include "cli/StatusLine.h"

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

CStatusLine::CStatusLine()
    : m_bTerminal(isatty(STDERR_FILENO) == 1)
{
}

CStatusLine::~CStatusLine()
{
    Clear();
}

int CStatusLine::Width() const
{
    struct winsize size {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

void CStatusLine::Show(const std::string& text)
{
    if (!m_bTerminal)
        return;
    std::string line = text;
    size_t width = static_cast<size_t>(Width());
    if (width > 1 && line.size() >= width)
        line.resize(width - 1);
    std::fprintf(stderr, "\r%s\x1b[K", line.c_str());
    std::fflush(stderr);
    m_bShown = true;
}

void CStatusLine::Clear()
{
    if (!m_bTerminal || !m_bShown)
        return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    m_bShown = false;
}

std::string FormatDuration(double seconds)
{
    if (seconds < 0 || seconds > 359999)
        return "--:--";
    long total = static_cast<long>(seconds + 0.5);
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}
