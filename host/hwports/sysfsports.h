#pragma once

#include <filesystem>
#include <string>

// The "Hardware Port:" / "Device:" / "Ethernet Address:" blocks of every
// interface under root (a /sys/class/net tree), loopback left out, in the
// kernel's order. probeDriver asks the kernel for a virtual interface's
// driver by its name, which means nothing for a fake tree. False, with
// error set, when root cannot be read.
bool listHardwarePorts(const std::filesystem::path& root, bool probeDriver, std::string& text,
                       std::string& error);
