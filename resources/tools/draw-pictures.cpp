// Draws the window's pictures into the given folder:
//   default-cover.jpg, toolbar-login.png, toolbar-albums.png,
//   toolbar-settings.png, toolbar-feedback.png, contact-picture.png,
//   and the program's icon for the desktop's menus in desktop/:
//   io.github.tervala.Tervala.svg, -48.png, -256.png
// Build and run: see resources/tools/draw-pictures.sh
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <vector>

namespace {

// Each picture is painted with QPainter on an offscreen canvas and saved under the folder in
// g_out, which main sets before any drawing runs. The four toolbar badges share one template: it
// paints the coloured tile, then hands a white round-capped pen to a lambda that draws the symbol.
// The icon is kept as a single ordered list of shapes on a 256 grid. The SVG writer turns each
// shape into an element, and the PNG painter draws the same list scaled to the target size.
QString g_out;

// The format is passed explicitly rather than taken from the file name. A quality of -1 leaves
// Qt's default, which only the JPEG cover overrides.
void save(QImage const& image, QString const& name, char const* format, int quality = -1)
{
    image.save(g_out + "/" + name, format, quality);
}

QImage canvas(int w, int h, QColor fill)
{
    // Premultiplied ARGB lets transparent fills and antialiased edges keep their alpha in the
    // PNGs. The cover drops the alpha by converting to RGB32, because JPEG cannot store it.
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

void drawCover()
{
    QImage image = canvas(158, 105, QColor(236, 236, 236));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 150, 150), 3));
    // The cross ends 11 px from the centre on each axis, about 15.6 px along the diagonal, so it
    // stays inside the circle of radius 20.
    p.drawEllipse(QPointF(79, 40), 20, 20);
    p.drawLine(QPointF(68, 29), QPointF(90, 51));
    p.drawLine(QPointF(90, 29), QPointF(68, 51));
    // If this family is not installed, Qt substitutes another one, which may lack glyphs for the
    // caption.
    QFont font("WenQuanYi Micro Hei");
    font.setPixelSize(14);
    p.setFont(font);
    p.setPen(QColor(128, 128, 128));
    // The caption box spans y 68 to 92, starting below the circle's lowest point at y 60.
    p.drawText(QRect(0, 68, 158, 24), Qt::AlignCenter, QString::fromUtf8("暂无照片"));
    p.end();
    save(image.convertToFormat(QImage::Format_RGB32), "default-cover.jpg", "JPEG", 80);
}

// A 40 x 40 round badge with a white symbol drawn by `symbol`.
template <typename Symbol>
void drawBadge(QString const& name, QColor color, Symbol symbol)
{
    QImage image = canvas(40, 40, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // The 2 px inset leaves a transparent margin around the 36 px tile.
    p.drawRoundedRect(QRectF(2, 2, 36, 36), 9, 9);
    p.setPen(QPen(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    symbol(p);
    p.end();
    save(image, name, "PNG");
}

void drawToolbar()
{
    drawBadge("toolbar-login.png", QColor(46, 125, 90), [](QPainter& p) {
        p.drawEllipse(QPointF(20, 15), 5.5, 5.5);
        QPainterPath body;
        body.moveTo(10, 31);
        body.cubicTo(10, 22, 30, 22, 30, 31);
        p.drawPath(body);
    });
    drawBadge("toolbar-albums.png", QColor(52, 106, 170), [](QPainter& p) {
        p.drawRoundedRect(QRectF(9, 11, 22, 18), 2, 2);
        p.drawEllipse(QPointF(15.5, 17), 2, 2);
        QPainterPath hill;
        hill.moveTo(11, 27);
        hill.lineTo(19, 20);
        hill.lineTo(24, 24);
        hill.lineTo(27, 21);
        hill.lineTo(30, 25);
        p.drawPath(hill);
    });
    drawBadge("toolbar-settings.png", QColor(110, 96, 160), [](QPainter& p) {
        p.drawEllipse(QPointF(20, 20), 4, 4);
        // Each tick is drawn in a frame translated to the centre and rotated by 45 degrees times
        // i. The save and restore reset the frame each time, so the rotations do not add up across
        // ticks.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(20, 20);
            p.rotate(45.0 * i);
            p.drawLine(QPointF(0, -8), QPointF(0, -11));
            p.restore();
        }
        p.drawEllipse(QPointF(20, 20), 8, 8);
    });
    drawBadge("toolbar-feedback.png", QColor(196, 110, 44), [](QPainter& p) {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(9, 10, 22, 15), 4, 4);
        p.drawPath(bubble);
        p.drawLine(QPointF(15, 25), QPointF(13, 31));
        p.drawLine(QPointF(13, 31), QPointF(20, 25));
        p.drawLine(QPointF(14, 17.5), QPointF(26, 17.5));
    });
}

// The support group's picture: a framed pattern of squares with a caption.
void drawContactPicture()
{
    QImage image = canvas(150, 150, Qt::white);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 60, 80));
    // With a fixed seed the pattern comes out identical on every run. Bit 16 of each step decides
    // whether a module is filled.
    unsigned seed = 20240611u;
    // A 21 by 21 grid of 6 px modules starting at 12 ends at 138, leaving a 12 px white margin on
    // the 150 px image.
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 21; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The seed advances before this test, so the skipped corner cells still consume a
            // step. Changing the corners therefore leaves the rest of the pattern unchanged.
            bool const finder = (x < 7 && y < 7) || (x > 13 && y < 7) || (x < 7 && y > 13);
            if (finder) continue;
            if ((seed >> 16) & 1) p.drawRect(12 + x * 6, 12 + y * 6, 6, 6);
        }
    }
    // Each corner mark is 7 modules (42 px) square, with a 6 px white ring around a 3-module
    // centre. The offset 96 is 12 plus 14 modules.
    auto finder = [&p](int x, int y) {
        p.setBrush(QColor(40, 60, 80));
        p.drawRect(x, y, 42, 42);
        p.setBrush(Qt::white);
        p.drawRect(x + 6, y + 6, 30, 30);
        p.setBrush(QColor(40, 60, 80));
        p.drawRect(x + 12, y + 12, 18, 18);
    };
    finder(12, 12);
    finder(96, 12);
    finder(12, 96);
    p.end();
    save(image, "contact-picture.png", "PNG");
}

// The program's icon on a 256 x 256 grid: a blue tile, a photo with a sun
// and hills, and an orange download badge. One list of shapes gives both
// the scalable SVG and the PNGs, so they cannot drift apart.
struct IconShape {
    // The kind decides which of the following fields each renderer reads.
    enum class Kind { RoundedRect, Circle, Polygon } kind;
    QColor fill;
    QRectF box;            // RoundedRect; Circle: centre = box.center(), radius = box.width() / 2
    double radius = 0;     // RoundedRect corners
    QPolygonF points;      // Polygon
    // The stroke is used only when strokeWidth is above zero, in both the SVG and the PNG path.
    QColor stroke = Qt::transparent;
    double strokeWidth = 0;
};

std::vector<IconShape> iconShapes()
{
    using K = IconShape::Kind;
    // The list order is the paint order, so later shapes cover earlier ones. The orange badge,
    // centred at (188,188) with radius 44, sits over the tile's corner with an 8 px white rim.
    return {
        {K::RoundedRect, QColor(52, 106, 170), QRectF(16, 16, 224, 224), 48, {}},
        {K::RoundedRect, Qt::white, QRectF(44, 60, 160, 128), 12, {}},
        {K::RoundedRect, QColor(214, 232, 247), QRectF(56, 72, 136, 104), 4, {}},
        {K::Circle, QColor(242, 180, 65), QRectF(76, 84, 32, 32), 0, {}},
        {K::Polygon, QColor(46, 125, 90), QRectF(), 0,
         QPolygonF({{56, 176}, {56, 164}, {100, 118}, {132, 148}, {152, 130}, {192, 166}, {192, 176}})},
        {K::Circle, QColor(196, 110, 44), QRectF(144, 144, 88, 88), 0, {}, Qt::white, 8},
        {K::Polygon, Qt::white, QRectF(), 0,
         QPolygonF({{180, 160}, {196, 160}, {196, 186}, {210, 186}, {188, 212}, {166, 186}, {180, 186}})},
    };
}

QString svgColor(QColor const& color)
{
    // HexRgb gives "#rrggbb" with no alpha, so a transparent stroke would come out opaque. That is
    // harmless here because a zero width never emits the stroke.
    return color.name(QColor::HexRgb);
}

void writeIconSvg(QString const& path)
{
    QString svg = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
                                 "viewBox=\"0 0 256 256\">\n");
    for (IconShape const& shape : iconShapes()) {
        // The stroke is an empty string when there is none, so it can always fill the last
        // placeholder.
        QString const stroke = shape.strokeWidth > 0 ? QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                                                           .arg(svgColor(shape.stroke))
                                                           .arg(shape.strokeWidth)
                                                     : QString();
        switch (shape.kind) {
        case IconShape::Kind::RoundedRect:
            svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"%6\"%7/>\n")
                       .arg(shape.box.x())
                       .arg(shape.box.y())
                       .arg(shape.box.width())
                       .arg(shape.box.height())
                       .arg(shape.radius)
                       .arg(svgColor(shape.fill), stroke);
            break;
        case IconShape::Kind::Circle:
            svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"%5/>\n")
                       .arg(shape.box.center().x())
                       .arg(shape.box.center().y())
                       .arg(shape.box.width() / 2)
                       .arg(svgColor(shape.fill), stroke);
            break;
        case IconShape::Kind::Polygon: {
            QStringList points;
            for (QPointF const& point : shape.points) points << QStringLiteral("%1,%2").arg(point.x()).arg(point.y());
            svg += QStringLiteral("  <polygon points=\"%1\" fill=\"%2\"%3/>\n")
                       .arg(points.join(QLatin1Char(' ')), svgColor(shape.fill), stroke);
            break;
        }
        }
    }
    svg += QStringLiteral("</svg>\n");
    QFile file(path);
    // The file is written only if it opens. Truncate drops any longer earlier content.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(svg.toUtf8());
}

void drawIconPng(int size, QString const& path)
{
    QImage image = canvas(size, size, Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The scale maps the 256 grid to the target size, so stroke widths scale too. At 48 px the
    // factor is 0.1875 and the 224-wide tile becomes 42 px.
    p.scale(size / 256.0, size / 256.0);
    for (IconShape const& shape : iconShapes()) {
        p.setBrush(shape.fill);
        p.setPen(shape.strokeWidth > 0 ? QPen(shape.stroke, shape.strokeWidth) : QPen(Qt::NoPen));
        switch (shape.kind) {
        case IconShape::Kind::RoundedRect:
            p.drawRoundedRect(shape.box, shape.radius, shape.radius);
            break;
        case IconShape::Kind::Circle:
            p.drawEllipse(shape.box);
            break;
        case IconShape::Kind::Polygon:
            p.drawPolygon(shape.points);
            break;
        }
    }
    p.end();
    image.save(path, "PNG");
}

void drawIcon()
{
    QString const folder = g_out + "/desktop";
    // Only this subfolder is created; the output folder itself is used as given.
    QDir().mkpath(folder);
    QString const base = folder + "/io.github.tervala.Tervala";
    writeIconSvg(base + ".svg");
    drawIconPng(48, base + "-48.png");
    drawIconPng(256, base + "-256.png");
}

}  // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run without a display. It has to be set before
    // QGuiApplication is constructed, since the platform is chosen there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // With no argument, the pictures are written to the current folder.
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString(".");
    drawCover();
    drawToolbar();
    drawContactPicture();
    drawIcon();
    return 0;
}
