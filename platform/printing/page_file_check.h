// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <string>

// Whether the PDF page in AFile was written whole, trailer and cross-reference table included;
// if not, ideally why not in AReason (the PDF writer keeps its write errors to itself).
bool PageIsWhole(const QString &AFile, std::string &AReason);
