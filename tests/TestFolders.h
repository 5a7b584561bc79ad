// Small portable helpers for the tests: private folders and environment variables, the
// same on Linux and on Windows (where the engine's tests run under Wine).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

// A new folder `prefix` + random letters below `parent`, made by this call alone (as
// mkdtemp does: a name that exists already is never taken).
inline std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent, const std::string& prefix)
{
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 10; ++i)
            name += letters[generator() % (sizeof letters - 1)];
        std::error_code error;
        if (std::filesystem::create_directory(parent / name, error))
            return parent / name;
    }
    throw std::runtime_error("cannot make a folder below " + parent.string());
}

// Sets (or, with value null, removes) an environment variable of this process.
inline void SetTestEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}
