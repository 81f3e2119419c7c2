// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <string>

// The bytes a new picture can take now: the least of the system's available memory, what the
// process's control groups still allow, and what its address-space limit leaves.
std::uint64_t AvailablePictureMemory();

// What the memory limits of the control groups that ACgroups (the text of /proc/self/cgroup)
// names still allow, found through AMountInfo (the text of /proc/self/mountinfo). cgroup v2:
// at the group and each one above it, memory.max less memory.current, not counting the file
// pages the kernel can drop (inactive_file of memory.stat), as MemAvailable does not either.
// cgroup v1: the group's limit (or a tighter one above it) less its usage, counted alike.
std::uint64_t ControlGroupMemoryLeft(const std::string &ACgroups, const std::string &AMountInfo);
