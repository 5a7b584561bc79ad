// The OEM code pages that short (8.3) names on FAT volumes are written in. DOS, Windows
// and cameras store a short name's bytes in the code page of the system that wrote them;
// bytes below 0x80 are ASCII in every one of them. 437 (DOS Latin US) is what cameras and
// most systems use, 850 (DOS Latin 1) what western European Windows writes.
#pragma once

#include <cstdint>
#include <string>

enum class OemCodePage : uint16_t { Cp437 = 437, Cp850 = 850 };

// The Unicode character (BMP) of a byte in the code page.
uint16_t OemCharacter(uint8_t byte, OemCodePage page);

// "437" or "850"; false for any other text.
bool ParseOemCodePage(const std::string& text, OemCodePage& page);
