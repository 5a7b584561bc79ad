// A time in seconds since 1970 as the local calendar time, safely from any thread.
#pragma once

#include <ctime>

inline bool ToLocalTime(std::time_t time, std::tm& local)
{
#ifdef _WIN32
    return localtime_s(&local, &time) == 0;
#else
    return localtime_r(&time, &local) != nullptr;
#endif
}
