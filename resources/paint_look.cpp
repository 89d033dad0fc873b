// Paints the editor's background images and icon: worn olive diamond-plate steel with a
// bevelled frame and rivets, and a stencilled shield badge. The outputs are committed beside
// this file; run it again after changing it:
//   cmake --build BUILD --target vosk_paint_look && BUILD/resources/vosk_paint_look resources
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>

namespace {

const QColor kSteelDark(0x1c, 0x1f, 0x15);
const QColor kSteel(0x2c, 0x31, 0x21);
const QColor kOlive(0x4b, 0x53, 0x33);
const QColor kKhaki(0xc8, 0xb9, 0x7a);

// Blotches of a darker and a browner shade, like worn camouflage paint on the plate.
void PaintCamouflage(QPainter& painter, const QSize& size, QRandomGenerator& random) {
  const QColor shades[] = {QColor(0x24, 0x28, 0x1a), QColor(0x33, 0x2d, 0x1f),
                           QColor(0x2f, 0x36, 0x22)};
  // The count grows with the area: a 175 by 100 plate gets 17500 / 900 = 19, plus 4, so 23
  // blotches.
  const int blobs = size.width() * size.height() / 900 + 4;
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < blobs; ++i) {
    QPainterPath blob;
    const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
    const double radius = 10 + random.bounded(22);
    const int corners = 7;
    for (int k = 0; k <= corners; ++k) {
      // The last step wraps round to the first angle but draws a new radius, so the outline comes
      // back near its start and the fill closes the rest.
      const double angle = 2 * M_PI * (k % corners) / corners;
      const double r = radius * (0.6 + 0.5 * random.generateDouble());
      // The 0.7 flattens the blotch, making it wider than it is high.
      const QPointF point = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r * 0.7);
      if (k == 0) {
        blob.moveTo(point);
      } else {
        // The control point lies 15 percent further out than the corner, which bulges the edge
        // into a curve.
        blob.quadTo(centre + (point - centre) * 1.15, point);
      }
    }
    // The bound must match the number of shades above.
    QColor shade = shades[random.bounded(3)];
    shade.setAlpha(150);
    painter.setBrush(shade);
    painter.drawPath(blob);
  }
}

// Raised diamond treads in rows, offset every other row.
void PaintTreads(QPainter& painter, const QSize& size) {
  const int stepX = 12;
  const int stepY = 8;
  for (int row = 0; row * stepY < size.height() + stepY; ++row) {
    // Odd rows shift right by half a step. Starting at column -1 gives them a tread from x -3 to
    // 3, which fills the gap at the left edge.
    for (int col = -1; col * stepX < size.width() + stepX; ++col) {
      const double x = col * stepX + (row % 2 ? stepX / 2.0 : 0) + 3;
      const double y = row * stepY + 3;
      // Neighbours lean opposite ways: in row 0 the tread at column 0 rises from 3, 6 to 9, 3, and
      // the next one falls from 15, 3 to 21, 6.
      const bool leaning = (row + col) % 2 == 0;
      const QPointF a = leaning ? QPointF(x, y + 3) : QPointF(x, y);
      const QPointF b = leaning ? QPointF(x + 6, y) : QPointF(x + 6, y + 3);
      painter.setPen(QPen(QColor(0x59, 0x61, 0x44, 150), 1.6, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(a, b);
      painter.setPen(QPen(QColor(0x0c, 0x0e, 0x08, 170), 1.0, Qt::SolidLine, Qt::RoundCap));
      // The dark stroke is shifted down and to the right of the light one, so the tread looks
      // raised and lit from the top left.
      painter.drawLine(a + QPointF(0.6, 1.2), b + QPointF(0.6, 1.2));
    }
  }
}

// Scatters faint single points and then a few thin scratches, both in numbers that follow the
// area: 2916 points and 9 scratches on a 175 by 100 plate. The low alpha values let the layers
// below show through.
void PaintWear(QPainter& painter, const QSize& size, QRandomGenerator& random) {
  // Grain.
  for (int i = 0; i < size.width() * size.height() / 6; ++i) {
    const int light = random.bounded(2);
    painter.setPen(light ? QColor(0x80, 0x86, 0x66, 26) : QColor(0, 0, 0, 40));
    painter.drawPoint(random.bounded(size.width()), random.bounded(size.height()));
  }
  // Scratches.
  for (int i = 0; i < size.width() * size.height() / 2500 + 2; ++i) {
    const QPointF from(random.bounded(size.width()), random.bounded(size.height()));
    // The end lies -20 to 19 pixels across but just -7 to 6 down, so scratches tend to run
    // sideways.
    const QPointF to = from + QPointF(random.bounded(40) - 20, random.bounded(14) - 7);
    painter.setPen(QPen(QColor(0x9a, 0x98, 0x80, 45), 0.8));
    painter.drawLine(from, to);
  }
}

void PaintRivet(QPainter& painter, const QPointF& centre) {
  // The gradient's centre sits up and left of the rivet's, which puts the highlight on the same
  // side as the light edges of the frame.
  QRadialGradient head(centre - QPointF(0.8, 0.8), 3.2);
  head.setColorAt(0, QColor(0xb4, 0xb0, 0x90));
  head.setColorAt(0.5, QColor(0x5e, 0x62, 0x48));
  head.setColorAt(1, QColor(0x18, 0x1a, 0x10));
  painter.setPen(QPen(QColor(0x0a, 0x0b, 0x06), 0.8));
  painter.setBrush(head);
  painter.drawEllipse(centre, 2.4, 2.4);
}

// Paints from the bottom layer up: base gradient, blotches, treads, wear, frame, rivets. The order
// matters because each layer is drawn over the earlier ones, and the frame and rivets must stay
// free of grain and scratches.
QImage PaintPlate(const QSize& size, quint32 seed) {
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient base(0, 0, size.width() * 0.3, size.height());
  base.setColorAt(0, kSteel);
  base.setColorAt(1, kSteelDark);
  // A new QImage holds undefined pixels, so this fill must cover the whole plate before anything
  // translucent is laid on it.
  painter.fillRect(image.rect(), base);
  // One generator serves both the blotches and the wear, so changing how many numbers the blotches
  // draw also moves the grain and scratches.
  QRandomGenerator random(seed);
  PaintCamouflage(painter, size, random);
  PaintTreads(painter, size);
  PaintWear(painter, size, random);
  // Bevelled frame: light top and left, dark bottom and right.
  const QRectF outer = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // PaintCamouflage leaves its last brush set; without this reset drawRect would fill the whole
  // plate with that shade.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QColor(0x0a, 0x0b, 0x06), 1));
  painter.drawRect(outer);
  painter.setPen(QPen(QColor(0x7d, 0x84, 0x5c, 200), 1));
  painter.drawLine(outer.topLeft() + QPointF(1, 1), outer.topRight() + QPointF(-1, 1));
  painter.drawLine(outer.topLeft() + QPointF(1, 1), outer.bottomLeft() + QPointF(1, -1));
  painter.setPen(QPen(QColor(0x10, 0x12, 0x0b, 220), 1));
  painter.drawLine(outer.bottomLeft() + QPointF(1, -1), outer.bottomRight() + QPointF(-1, -1));
  painter.drawLine(outer.topRight() + QPointF(-1, 1), outer.bottomRight() + QPointF(-1, -1));
  // With a radius of 2.4, the rivets start about 2 pixels in from the edges, just inside the bevel
  // lines.
  const double inset = 4.5;
  PaintRivet(painter, {inset, inset});
  PaintRivet(painter, {size.width() - inset, inset});
  PaintRivet(painter, {inset, size.height() - inset});
  PaintRivet(painter, {size.width() - inset, size.height() - inset});
  return image;
}

// A shield in olive with a khaki rim, a crosshair ring and a stencilled V.
QImage PaintIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  // The pixels start undefined, and the area outside the shield must stay see-through.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The drawing below uses a 64 by 64 grid whatever the real size, so one unit is a quarter of a
  // pixel in the 16-pixel icon.
  painter.scale(size / 64.0, size / 64.0);
  QPainterPath shield;
  shield.moveTo(32, 2);
  shield.lineTo(59, 10);
  shield.cubicTo(59, 38, 48, 53, 32, 62);
  shield.cubicTo(16, 53, 5, 38, 5, 10);
  shield.closeSubpath();
  QLinearGradient body(0, 0, 0, 64);
  body.setColorAt(0, QColor(0x6a, 0x74, 0x48));
  body.setColorAt(1, QColor(0x2e, 0x34, 0x1f));
  // Small icons get a thicker rim in grid units so that it survives scaling: 5 units are 1.25
  // pixels at size 16, and 4 units are 2 pixels at size 32.
  const double rim = size <= 16 ? 5.0 : (size <= 32 ? 4.0 : 3.0);
  painter.setPen(QPen(kSteelDark, rim + 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  // Drawn first and 2 units wider than the rim, so that after the shield is painted over it, 1
  // unit of dark edge still shows outside.
  painter.drawPath(shield);
  painter.setPen(QPen(kKhaki, rim, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(body);
  painter.drawPath(shield);
  if (size >= 32) {
    painter.setPen(QPen(QColor(0x1a, 0x1d, 0x12, 200), 2.0));
    painter.setBrush(Qt::NoBrush);
    // The ring reaches from 15 to 49 across and from 12 to 46 down, so each of the four 6-unit
    // ticks below crosses it.
    painter.drawEllipse(QPointF(32, 29), 17, 17);
    painter.drawLine(QPointF(32, 8), QPointF(32, 14));
    painter.drawLine(QPointF(32, 44), QPointF(32, 50));
    painter.drawLine(QPointF(11, 29), QPointF(17, 29));
    painter.drawLine(QPointF(47, 29), QPointF(53, 29));
  }
  // The V, cut in two by a stencil bridge.
  // Bolder where it has only a few pixels.
  const double spread = size <= 16 ? 3.0 : 0.0;
  QPainterPath v;
  v.moveTo(19 - spread, 15 - spread);
  v.lineTo(26 + spread * 0.3, 15 - spread);
  v.lineTo(32, 35 - spread);
  v.lineTo(38 - spread * 0.3, 15 - spread);
  v.lineTo(45 + spread, 15 - spread);
  v.lineTo(35.5 + spread * 0.6, 45 + spread);
  v.lineTo(28.5 - spread * 0.6, 45 + spread);
  v.closeSubpath();
  QPainterPath bridge;
  bridge.addRect(QRectF(16, 27, 32, 2.6));
  // The bar spans the full width of the letter from 27 to 29.6, leaving two upper arms and a lower
  // point. At size 32 the gap would be just 1.3 pixels, so smaller icons keep the letter whole.
  if (size >= 48) v = v.subtracted(bridge);
  // At size 16 this outline would be 0.3 pixels wide, so it is left out.
  painter.setPen(size <= 16 ? QPen(Qt::NoPen) : QPen(kSteelDark, 1.2));
  painter.setBrush(kKhaki);
  painter.drawPath(v);
  return image;
}

bool Save(const QImage& image, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!image.save(path, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QGuiApplication is built, since the platform plugin is chosen there. The
  // offscreen one lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
  // QImage::save does not create folders, so both must exist before the first image is written.
  // mkpath also succeeds when they are already there.
  if (!out.mkpath(QStringLiteral("images")) || !out.mkpath(QStringLiteral("icon"))) {
    std::fprintf(stderr, "cannot create the output folders\n");
    return 1;
  }
  // The chain stops at the first image that cannot be written. Each plate has its own seed, so the
  // four wear patterns differ.
  bool ok = Save(PaintPlate({175, 100}, 11), out, QStringLiteral("images/form1.png")) &&
            Save(PaintPlate({172, 113}, 23), out, QStringLiteral("images/picture1.png")) &&
            Save(PaintPlate({348, 113}, 37), out, QStringLiteral("images/picture2.png")) &&
            Save(PaintPlate({172, 345}, 41), out, QStringLiteral("images/picture3.png"));
  for (int size : {16, 32, 48, 64, 128, 256}) {
    // Testing ok first means that after a failure no further icon is painted or saved, and the
    // program returns 1.
    ok = ok && Save(PaintIcon(size), out, QStringLiteral("icon/voskedit-%1.png").arg(size));
  }
  return ok ? 0 : 1;
}
