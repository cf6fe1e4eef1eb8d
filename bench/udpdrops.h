#pragma once

// Receive-buffer drops counted by the kernel for this network namespace
// ("Udp:" RcvbufErrors of /proc/net/snmp); -1 when unreadable. A benchmark
// whose datagrams were dropped measured less work than it claims.

#include <cstdio>
#include <cstdlib>
#include <cstring>

inline long udpRcvbufErrors()
{
    FILE* f = std::fopen("/proc/net/snmp", "r");
    if (!f)
        return -1;
    char header[1024], values[1024];
    long result = -1;
    while (std::fgets(header, sizeof header, f) && std::fgets(values, sizeof values, f)) {
        if (std::strncmp(header, "Udp:", 4) != 0)
            continue;
        int column = 0, wanted = -1;
        char* save = nullptr;
        for (char* t = strtok_r(header, " \n", &save); t; t = strtok_r(nullptr, " \n", &save), ++column)
            if (std::strcmp(t, "RcvbufErrors") == 0)
                wanted = column;
        column = 0;
        for (char* t = strtok_r(values, " \n", &save); t; t = strtok_r(nullptr, " \n", &save), ++column)
            if (column == wanted)
                result = std::atol(t);
        break;
    }
    std::fclose(f);
    return result;
}
