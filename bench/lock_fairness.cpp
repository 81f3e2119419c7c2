// SPDX-License-Identifier: MIT
// Four processes save to the same settings file as fast as they can for a while (60 s unless
// told): each reports its saves, the saves that gave up waiting for the lock, and its longest
// wait. Usage: lock_fairness FOLDER [SECONDS]
#include "core/ini_file.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fputs("usage: lock_fairness FOLDER [SECONDS]\n", stderr);
        return 2;
    }
    const std::string File = std::string(argv[1]) + "/Tavrel.ini";
    const int Seconds = argc > 2 ? std::stoi(argv[2]) : 60;
    constexpr int Processes = 4;
    for (int Process = 0; Process < Processes; ++Process) {
        if (::fork() != 0)
            continue;
        long Saves = 0, GaveUp = 0;
        double Longest = 0;
        const auto End = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
        while (std::chrono::steady_clock::now() < End) {
            const auto Start = std::chrono::steady_clock::now();
            try {
                WriteIniString(File, "process" + std::to_string(Process), "saves",
                               std::to_string(Saves));
                ++Saves;
            } catch (const EWriteError &) {
                ++GaveUp;
            }
            Longest = std::max(Longest, std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - Start)
                                            .count());
        }
        std::printf("process %d: %ld saves, %ld gave up, longest wait %.1f ms\n", Process, Saves,
                    GaveUp, Longest);
        std::fflush(stdout);
        ::_exit(0);
    }
    while (::wait(nullptr) > 0) {
    }
    return 0;
}
