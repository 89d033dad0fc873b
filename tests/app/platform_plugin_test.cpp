// The check made before the QApplication: a platform that Qt could load passes, one that it
// could not is named with the folders searched.
#include "app/platform_plugin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace vosk {
namespace {

TEST(PlatformPlugin, FindsTheOffscreenPlatformInEveryFormOfItsName) {
  const QString folder = QCoreApplication::applicationDirPath();
  for (const char* platform : {"offscreen", "offscreen:fontengine=freetype",
                               "no-such-platform;offscreen", " offscreen ", ""}) {
    EXPECT_EQ(MissingPlatformPlugin(QString::fromLatin1(platform), folder), QString()) << platform;
  }
}

TEST(PlatformPlugin, NamesAPlatformThatCannotLoadAndWhereItWasLooked) {
  const QString folder = QCoreApplication::applicationDirPath();
  const QString message = MissingPlatformPlugin(QStringLiteral("no-such-platform"), folder);
  EXPECT_TRUE(message.contains(QStringLiteral("\"no-such-platform\""))) << message.toStdString();
  EXPECT_TRUE(message.contains(QStringLiteral("platforms"))) << message.toStdString();
}

}  // namespace
}  // namespace vosk
