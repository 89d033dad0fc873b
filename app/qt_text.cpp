#include "app/qt_text.h"

#include "gamefolder/codepage.h"

namespace vosk {

QString ToQString(std::string_view bytes, const Codec& codec) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    text += QChar(static_cast<char16_t>(codec.ToUnicode(static_cast<unsigned char>(c))));
  }
  return text;
}

std::string ToBytes(const QString& text, const Codec& codec) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(text.size()));
  for (QChar ch : text) {
    const int byte = codec.FromUnicode(ch.unicode());
    bytes += byte < 0 ? '?' : static_cast<char>(byte);
  }
  return bytes;
}

}  // namespace vosk
