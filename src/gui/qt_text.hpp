#pragma once
// The window's edge between program text (UTF-8, line breaks "\r\n") and Qt's QString
// (line breaks "\n" in widgets).
#include <QString>
#include <string>
#include <string_view>

namespace quillary::gui {

inline QString toQString(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string toStdString(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// Program text -> widget text: "\r\n" (and a stray "\r") become "\n".
inline QString toWidgetText(std::string_view utf8) {
  QString text = toQString(utf8);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Widget text -> program text: every line break becomes "\r\n".
inline std::string fromWidgetText(QString text) {
  text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return toStdString(text);
}

}  // namespace quillary::gui
