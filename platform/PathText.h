// Paths as the engine keeps them: UTF-8 text. The system's own form is UTF-16 on Windows
// and bytes (UTF-8 by convention) on Linux; std::filesystem::path converts between them
// only when it is told that the text is UTF-8 (on Windows a plain std::string would be
// read in the ANSI code page), so every conversion goes through these two.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

// Characters that the system's file names cannot hold besides separators and control
// characters: on Windows the ones its paths give a meaning to (":" would name a stream
// of another file); none on Linux.
inline constexpr bool IsReservedInFileName(char c)
{
#ifdef _WIN32
    return std::string_view(":*?\"<>|").find(c) != std::string_view::npos;
#else
    static_cast<void>(c);
    return false;
#endif
}

// The text with a separator at its end, for joining a name to a folder.
inline std::string WithFinalSeparator(std::string folder)
{
    if (folder.empty() || !IsPathSeparator(folder.back()))
        folder += PATH_SEPARATOR;
    return folder;
}

// The names of a relative path ("DCIM/100CANON/"), without empty ones; on Windows "\\"
// separates them as well.
inline std::vector<std::string> PathNames(std::string_view relative)
{
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= relative.size()) {
        size_t end = at;
        while (end < relative.size() && !IsPathSeparator(relative[end]))
            ++end;
        if (end > at)
            names.emplace_back(relative.substr(at, end - at));
        at = end + 1;
    }
    return names;
}

// `name` joined to `folder` with the system's separator; just the name when there is no folder.
inline std::string JoinedPath(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : WithFinalSeparator(folder) + name;
}

// A relative path written with "/" (as the engine keeps the folders of a volume) in the
// system's separators.
inline std::string WithSystemSeparators(std::string relative)
{
    for (char& c : relative)
        if (c == '/')
            c = PATH_SEPARATOR;
    return relative;
}
