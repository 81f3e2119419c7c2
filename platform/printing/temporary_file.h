// SPDX-License-Identifier: MIT
#pragma once

#include "core/file_writer.h"

#include <QString>

// $TMPDIR, or /tmp. Not QDir::tempPath(), which is empty for a folder that does not exist, so
// that the page would go to the current folder.
QString TemporaryFolder();

// A new empty file for a queue's page in AFolder, locked while ALock stays open (see
// RemoveAbandonedTemporaries); its name is empty and errno set on failure.
QString CreateJobFile(const QString &AFolder, TFileDescriptor &ALock);
