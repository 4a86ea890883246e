#pragma once
// A Windows server's SNMP agent as the server monitor reads it: the system group's name, the
// ip group's counters and the host resources (RFC 2790) the Windows agent serves: uptime and
// process count, the processor table (one row per processor, indexed by its device index, 2
// up on Windows) and the storage table (fixed disks "C:\ Label:... Serial Number ...",
// virtual and physical memory; indexed 1 up, allocation units in bytes, sizes and use in
// units).
#include <stdint.h>

#include <string>
#include <vector>

#include "SnmpAgent.h"

namespace qxsim {

struct ServerStorage {
    std::string descr;
    const char* type;  // hrStorageType: ".1.3.6.1.2.1.25.2.1.4" fixed disk, ".2" RAM, ".3" virtual memory
    int32_t units, size, used;
    uint32_t failures;
};

struct WinServer {
    std::string name = "DB-SRV01";
    uint32_t uptime = 104582300;  // hundredths: 12 days 2:30:23
    uint32_t processes = 87;
    uint32_t ip[6] = {48211730, 0, 12, 45127845, 0, 0};  // in, header errors, address errors, out requests, out discards, no routes
    std::vector<int32_t> loads = {7, 12, 5, 9};          // processors 2..5
    std::vector<ServerStorage> storage = {
        {"C:\\ Label:System  Serial Number 5a3c1e22", ".1.3.6.1.2.1.25.2.1.4", 4096, 26214143, 11534336, 0},
        {"D:\\ Label:Data  Serial Number 8e41d0a7", ".1.3.6.1.2.1.25.2.1.4", 4096, 122094847, 70254592, 0},
        {"Virtual Memory", ".1.3.6.1.2.1.25.2.1.3", 65536, 294912, 131072, 0},
        {"Physical Memory", ".1.3.6.1.2.1.25.2.1.2", 65536, 262112, 178240, 0},
    };
};

// The objects of the server's agent.
std::vector<SnmpObject> ServerObjects(const WinServer& s);

}  // namespace qxsim
