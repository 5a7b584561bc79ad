// Text at the Windows API: UTF-16 there, UTF-8 everywhere else in the program.
// Windows only.
#pragma once

#include <string>
#include <string_view>

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
