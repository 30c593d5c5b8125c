#include <QApplication>
#include <QIcon>

#include "app/qt/main-window.h"
#include "app/qt/theme.h"

int main(int argc, char** argv)
{
    // The embedded browser shares GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tervala"));
    // Ties the window to the installed menu entry (its icon, its name in
    // the task switcher).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.tervala.Tervala"));
    app::qt::LoadResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/tervala/icon.png")));
    app::qt::MainWindow window;
    window.show();
    return QApplication::exec();
}
