/*
 * Turns picture bytes or a picture file into a QImage fitted to a box, or into a drawn placeholder
 * with a problem text when the picture cannot be opened, is too large or fails to decode.
 * decodePictureFile checks the file size before reading and hands the bytes to decodePicture.
 * decodePicture reads only the size from the header first, and decodes pixels only when that size
 * passes the side and pixel limits.
 */
#include "gui/picture_decoding.hpp"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace quillary::gui {

namespace {
// Pictures of the library are small; a file larger than this is not read whole.
constexpr qint64 kMaxPictureFileBytes = 64 * 1024 * 1024;
// Given to QImageReader::setAllocationLimit, which counts in megabytes; a decode needing more
// memory fails and gives the placeholder.
constexpr int kAllocationLimitMb = 256;
}  // namespace

QImage placeholderPicture(QSize box) {
  // expandedTo keeps each side at least 8 pixels, so an empty or invalid box still gives an image
  // that can be drawn on.
  QImage image(box.expandedTo(QSize(8, 8)), QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0xde, 0xdd, 0xda));
  QPainter painter(&image);
  painter.setPen(QColor(0x9a, 0x99, 0x96));
  // The rectangle is trimmed by one pixel on the right and bottom so the frame and both diagonals
  // land inside the image.
  const QRect frame = image.rect().adjusted(0, 0, -1, -1);
  painter.drawRect(frame);
  painter.drawLine(frame.topLeft(), frame.bottomRight());
  painter.drawLine(frame.topRight(), frame.bottomLeft());
  return image;
}

DecodedPicture decodePicture(const QByteArray& bytes, QSize box) {
  DecodedPicture result;
  // QBuffer takes a non-const QByteArray, so the bytes are copied first.
  QByteArray data = bytes;
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kAllocationLimitMb);
  // Only the header is read here; the size is invalid when no plugin recognises the format.
  const QSize size = reader.size();
  if (!size.isValid() || size.isEmpty()) {
    result.problem = QStringLiteral("无法识别的图片");
  } else if (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide ||
             qint64(size.width()) * size.height() > kMaxPicturePixels) {
    // Each limit applies on its own: 20000x100 fails the side limit, and 8000x6000 = 48,000,000
    // pixels fails the pixel limit though both sides fit.
    result.problem = QStringLiteral("图片过大");
  } else {
    // Only shrinks, keeping the aspect: 400x200 in a 100x100 box decodes at 100x50, while a
    // smaller picture keeps its own size.
    if (box.isValid() && (size.width() > box.width() || size.height() > box.height())) {
      reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    }
    QImage image;
    if (reader.read(&image) && !image.isNull()) {
      result.image = std::move(image);
      result.ok = true;
      return result;
    }
    result.problem = QStringLiteral("图片已损坏");
  }
  result.image = placeholderPicture(box.isValid() ? box : QSize(64, 64));
  return result;
}

DecodedPicture decodePictureFile(const QString& path, QSize box) {
  QFile file(path);
  // When the open succeeded, isOpen is true, so the problem text below tells an oversized file
  // apart from one that could not be opened.
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPictureFileBytes) {
    DecodedPicture result;
    result.problem = file.isOpen() ? QStringLiteral("图片过大") : QStringLiteral("无法打开图片");
    result.image = placeholderPicture(box.isValid() ? box : QSize(64, 64));
    return result;
  }
  return decodePicture(file.readAll(), box);
}

}  // namespace quillary::gui
