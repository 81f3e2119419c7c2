// SPDX-License-Identifier: MIT
#include "platform/printing/temporary_file.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString TemporaryFolder() {
    const QString Chosen = qEnvironmentVariable("TMPDIR");
    // cleanPath normalises the path, for example by dropping a trailing slash from $TMPDIR.
    return QDir::cleanPath(Chosen.isEmpty() ? QStringLiteral("/tmp") : Chosen);
}

QString CreateJobFile(const QString &AFolder, TFileDescriptor &ALock) {
    RemoveAbandonedTemporaries(QFile::encodeName(AFolder).toStdString());
    // The name is a random number in base 36. O_EXCL makes open fail with EEXIST when that name is
    // taken, which leads to another try, up to 100. Any other error returns at once, with errno as
    // open set it.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const QString Name = QDir(AFolder).filePath(
            JobFilePrefix + QString::number(QRandomGenerator::global()->generate(), 36));
        const int File = ::open(QFile::encodeName(Name).constData(),
                                O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
        if (File >= 0) {
            ::flock(File, LOCK_EX | LOCK_NB);
            ALock = TFileDescriptor(File);
            return Name;
        }
        if (errno != EEXIST)
            return QString();
    }
    errno = EEXIST;
    return QString();
}
