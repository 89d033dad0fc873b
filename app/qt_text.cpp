/*
 * Converts text one character at a time between a QString and single bytes, the codec passed in
 * deciding each mapping. Text typed for a file goes another way, as UTF-8 through TypedToBytes.
 */
#include "app/qt_text.h"

#include "gamefolder/codepage.h"
#include "servercfg/setting_check.h"

namespace vosk {

QString ToQString(std::string_view bytes, const Codec& codec) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    // Goes through unsigned char, so that a byte such as 0xE9 reaches the codec as 233 and not as
    // a negative number.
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

std::string ToFileBytes(const QString& text, const Codec& codec, std::string_view what,
                        bool secret) {
  const QByteArray utf8 = text.toUtf8();
  return servercfg::TypedToBytes(what, std::string_view(utf8.constData(), utf8.size()), codec,
                                 secret);
}

}  // namespace vosk
