#pragma once

#include <QImage>
#include <QString>

// Opens a picture file as the open button does: a file that begins with the PNG signature as a
// PNG, whatever its name; every other file as a Windows BMP, with LoadBitmapFile's messages.
// Throws the errors of LoadBitmapFile and DecodePng.
QImage LoadPictureFile(const QString &AFileName);
