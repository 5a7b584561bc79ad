// Paths as the engine keeps them: UTF-8 text. The system's own form is UTF-16 on Windows
// and bytes (UTF-8 by convention) on Linux; std::filesystem::path converts between them
// only when it is told that the text is UTF-8 (on Windows a plain std::string would be
// read in the ANSI code page), so every conversion goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

inline std::filesystem::path Utf8Path(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string PathUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The separator the system writes between folders, and whether a character is one.
#ifdef _WIN32
inline constexpr char PATH_SEPARATOR = '\\';
inline constexpr bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }
#else
inline constexpr char PATH_SEPARATOR = '/';
inline constexpr bool IsPathSeparator(char c) { return c == '/'; }
#endif

// The text with a separator at its end, for joining a name to a folder.
inline std::string WithFinalSeparator(std::string folder)
{
    if (folder.empty() || !IsPathSeparator(folder.back()))
        folder += PATH_SEPARATOR;
    return folder;
}
