#pragma once
// Pictures of the library and of articles decoded for showing, through Qt's image
// plugins (GIF, JPEG, PNG, WebP). A picture that cannot be decoded, or whose size
// would take too much memory, gives a placeholder instead: a damaged or hostile
// file never stalls or crashes the window. Safe on any thread (QImage only).
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace quillary::gui {

// Larger pictures are not decoded (pixels per side, and all together).
inline constexpr int kMaxPictureSide = 16384;
inline constexpr qint64 kMaxPicturePixels = 40'000'000;

struct DecodedPicture {
  QImage image;  // the first frame, scaled to fit the box; a placeholder when !ok
  bool ok = false;
  QString problem;  // why it is a placeholder
};

// Decodes the first frame of the bytes (a library item may carry its trailer after
// the picture; the decoders stop at the picture's end) and fits it into `box`.
DecodedPicture decodePicture(const QByteArray& bytes, QSize box);
DecodedPicture decodePictureFile(const QString& path, QSize box);
// A grey box with a crossed frame.
QImage placeholderPicture(QSize box);

}  // namespace quillary::gui
