#pragma once

#include <cstdint>

// VISCA-over-IP header. Host-order integers in memory; big-endian on the
// wire, where it directly precedes the VISCA payload.
struct VISCA_OIP_HDR_S {
    uint16_t payloadType;   // 0x0100 command, 0x0110 inquiry, 0x0111 reply, 0x0200 control command
    uint16_t payloadLength; // payload bytes after the header
    uint32_t seqNum;
};

static_assert(sizeof(VISCA_OIP_HDR_S) == 8, "the VISCA-over-IP header is 8 bytes");
