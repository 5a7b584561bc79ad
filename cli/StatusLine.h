// The live line at the bottom of a terminal (stderr): redrawn in place, cleared before
// any other output so that listings and messages never mix with it. When stderr is not a
// terminal, the owner prints plain lines instead and this class draws nothing.
#pragma once

#include <string>

class CStatusLine {
public:
    CStatusLine();
    ~CStatusLine();

    bool IsLive() const { return m_bTerminal; }

    // Replaces the line (cut to the terminal's width).
    void Show(const std::string& text);
    // Removes the line, so that the next output starts on a clean line.
    void Clear();
    // Columns of the terminal (80 when unknown).
    int Width() const;

private:
    bool m_bTerminal;
    bool m_bShown = false;
};

// "1:05:09", "4:07", "0:03".
std::string FormatDuration(double seconds);
