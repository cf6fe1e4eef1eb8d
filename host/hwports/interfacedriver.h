#pragma once

#include <string>

// The kernel driver's name of a network interface (veth, dummy, ...), asked by
// the interface's name; empty when unknown. One implementation per platform.
std::string interfaceDriverName(const std::string& device);
