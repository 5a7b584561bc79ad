#include "cli/StatusLine.h"

#include <cstdio>

#include "platform/Console.h"

CStatusLine::CStatusLine()
    : m_bTerminal(StderrIsTerminal())
{
}

CStatusLine::~CStatusLine()
{
    Clear();
}

int CStatusLine::Width() const
{
    return TerminalWidth();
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
