/*
 * Registers the program's compiled-in resources once. For theme 13 it applies the Fusion style
 * together with the program's style sheet from those resources; any other number changes nothing.
 */
#include "gui/theme.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitTervalaResources()
{
    Q_INIT_RESOURCE(tervala);
}

namespace app::qt {

namespace {
constexpr int OwnTheme = 13;
}

void LoadResources()
{
    // A function-local static is initialised exactly once, even under concurrent calls, so
    // repeated calls register the resources only once.
    static bool const loaded = [] {
        InitTervalaResources();
        return true;
    }();
    (void)loaded;
}

void AttachSkin(int number)
{
    if (number != OwnTheme) return;
    LoadResources();
    QFile sheet(QStringLiteral(":/tervala/tervala.qss"));
    // If the sheet cannot be opened, the current style stays as it is: Fusion is set only together
    // with the sheet.
    if (!sheet.open(QIODevice::ReadOnly)) return;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

}  // namespace app::qt
