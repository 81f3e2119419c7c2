// SPDX-License-Identifier: MIT
#pragma once

#include "core/printing.h"

#include <QPageLayout>
#include <QPrinter>

#include <cstdint>

// The printable area of ALayout's paper in device pixels of ADpi (> 0), named as the user
// knows it ("A4", "Letter"; a custom size by its measures).
TPrintPage PrintPageOf(const QPageLayout &ALayout, std::int32_t ADpi);

// ADevice's page with the printable area the paper really has. For a landscape page of a queue,
// Qt keeps the queue's portrait margins unturned, while CUPS turns the page onto the paper a
// quarter turn: clockwise where the queue's PPD says "LandscapeOrientation: Minus90" or says
// nothing (as libcups reads it), anticlockwise for "Plus90" or a queue without a PPD. Margins
// chosen wider than the queue's own stay, as far as the paper allows.
QPageLayout PrintableLayout(const QPrinter &ADevice);
