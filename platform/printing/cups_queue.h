// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <cups/cups.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What Tavrel asks the print server about its queues and jobs, over IPP through libcups.

inline constexpr const char *ServerNotRunning = "The print server is not running";

// Whether the print server answers at all: a queue it cannot list is not gone.
bool PrintServerRunning();

// Whether the print server says that it has no queue AQueue.
bool QueueIsGone(const char *AQueue);

// What keeps a queue that took a job from printing it soon, as the end of "Sent to X, but X ...":
// the queue paused, or its printer stopping; "" when it prints or cannot be asked.
std::string QueueHold(const char *AQueue);

// Why the server ended job AJob without printing it (cancelled, aborted, or stopped), or "" when
// it did not or cannot say.
std::string WhyNotPrinted(int AJob);

// A job sent in pieces, so that a stop asked for between them ends the upload.
struct TUpload {
    int Job = 0;          // 0: no job was made
    bool Stopped = false; // ACancelled said so
    std::string Failure;  // the server's reason when the job was refused or not sent whole
};

// Makes a job of AFile on AQueue and sends the file in pieces, asking ACancelled before each.
// The upload has a connection of its own, so that a stop can drop it mid-request.
TUpload SendJob(const char *AQueue, const char *AFile, const char *ATitle,
                std::vector<cups_option_t> &AOptions, const std::function<bool()> &ACancelled);

// Cancels a job the user no longer wants; one the server has ended unprinted needs nothing.
// Throws "The job sent to <AName> could not be cancelled: <reason>".
void CancelJob(const char *AQueue, const std::string &AName, int AJob);

// The resolution the queue AQueue rasterises at by default, as its PPD's DefaultResolution
// says ("600dpi", or across by along, "1200x600dpi", of which the first); nothing where CUPS
// does not tell it.
std::optional<std::int32_t> QueueResolution(const QString &AQueue);

// Whether CUPS turns a landscape page of AQueue clockwise onto the paper: its PPD says
// "LandscapeOrientation: Minus90" or nothing, as libcups reads it; false for "Plus90" or a
// queue without a PPD.
bool QueueTurnsLandscapeClockwise(const QString &AQueue);
