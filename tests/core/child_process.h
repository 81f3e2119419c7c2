// SPDX-License-Identifier: MIT
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

// A child process that runs AJob and hands back what it returned, or the message of what it
// threw; nothing where the child could not be run or did not finish. What the child does to its
// memory or its user stays in the child. Start children before any thread of the test: a child
// forked while another thread holds an allocator's lock (the sanitizers' own, which fork does
// not reset) waits for it for ever.
class TChild {
public:
    explicit TChild(const std::function<std::string()> &AJob) {
        int Pipe[2];
        if (::pipe(Pipe) != 0)
            return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(Pipe[0]);
            std::string Result;
            try {
                Result = AJob();
            } catch (const std::exception &Error) {
                Result = Error.what();
            }
            const bool Written = ::write(Pipe[1], Result.data(), Result.size()) ==
                                 static_cast<ssize_t>(Result.size());
            ::_exit(Written ? 0 : 1);
        }
        ::close(Pipe[1]);
        FOutput = Pipe[0];
    }
    TChild(const TChild &) = delete;
    TChild &operator=(const TChild &) = delete;
    ~TChild() { static_cast<void>(Result()); }

    // Waits for the child; once only, later calls give nothing.
    std::optional<std::string> Result() {
        if (FOutput < 0)
            return std::nullopt;
        std::string Output;
        char Buffer[4096];
        for (ssize_t Count; (Count = ::read(FOutput, Buffer, sizeof Buffer)) > 0;)
            Output.append(Buffer, static_cast<std::size_t>(Count));
        ::close(FOutput);
        FOutput = -1;
        int Status = 0;
        if (FPid < 0 || ::waitpid(FPid, &Status, 0) != FPid || !WIFEXITED(Status) ||
            WEXITSTATUS(Status) != 0)
            return std::nullopt;
        return Output;
    }

private:
    pid_t FPid = -1;
    int FOutput = -1;
};

inline std::optional<std::string> RunInChild(const std::function<std::string()> &AJob) {
    return TChild(AJob).Result();
}

// Runs AJob in a child process as another user (no supplementary groups) and returns what it
// returned; nothing where the test cannot switch users (not run as root).
inline std::optional<std::string> RunAsUser(uid_t AUser, gid_t AGroup,
                                            const std::function<std::string()> &AJob) {
    if (::geteuid() != 0)
        return std::nullopt;
    static constexpr const char *CannotSwitch = "\1cannot switch users";
    const auto Result = RunInChild([&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(AGroup, AGroup, AGroup) != 0 ||
            ::setresuid(AUser, AUser, AUser) != 0)
            return std::string(CannotSwitch);
        return AJob();
    });
    if (!Result || *Result == CannotSwitch)
        return std::nullopt;
    return Result;
}
