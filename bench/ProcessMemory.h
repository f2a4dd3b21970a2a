#pragma once

// Memory figures of this process, for benchmarks that report peak memory.

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Dunvane::bench
{
// A field of /proc/self/status (such as "VmHWM") in MiB, 0 when it cannot be read.
inline double statusMiB(const char* field)
{
    auto* file = std::fopen("/proc/self/status", "r");

    if (file == nullptr)
        return 0.0;

    char line[256];
    double kib = 0.0;
    const auto length = std::strlen(field);

    while (std::fgets(line, sizeof(line), file) != nullptr)
    {
        if (std::strncmp(line, field, length) == 0 && line[length] == ':')
        {
            kib = std::atof(line + length + 1);
            break;
        }
    }

    std::fclose(file);
    return kib / 1024.0;
}
} // namespace Dunvane::bench
