#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "gui/main-window.h"
#include "gui/theme.h"
#include "shell/program-folder.h"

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
    if (!app::ProgramFolderKnown()) {
        QMessageBox::critical(nullptr, QStringLiteral("信息："),
                              QStringLiteral("找不到存放设置和下载记录的文件夹：XDG_DATA_HOME 与 HOME 都没有设置，"
                                             "系统用户数据库中也没有当前用户的主文件夹。请设置 HOME 后重新启动。"));
        return 1;
    }
    app::qt::MainWindow window;
    window.show();
    return QApplication::exec();
}
